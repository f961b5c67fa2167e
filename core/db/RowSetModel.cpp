/*
 * Presents a row set to Qt views as a flat table. The constructor forwards each row-set signal to
 * the matching model notification, so views follow inserts, removals, resets and value changes.
 * Reads map roles onto the row set's display text, value and state. Edits go back through setText
 * or setValue, and a refused edit becomes editRefused. The row set is held through a QPointer, so
 * the reading methods give empty results once it is gone.
 */
#include "core/db/RowSetModel.h"

#include <QTableView>

namespace till::db {

RowSetModel::RowSetModel(RowSet* rows, QObject* parent) : QAbstractTableModel(parent), rows_(rows) {
  // Each about-to signal opens the Qt begin call that the matching done signal closes; an end call
  // without its begin would put the view out of step with the rows.
  connect(rows, &RowSet::aboutToReset, this, [this] { beginResetModel(); });
  connect(rows, &RowSet::reset, this, [this] { endResetModel(); });
  connect(rows, &RowSet::rowsAboutToBeInserted, this, [this](int first, int last) { beginInsertRows({}, first, last); });
  connect(rows, &RowSet::rowsInserted, this, [this](int, int) { endInsertRows(); });
  connect(rows, &RowSet::rowsAboutToBeRemoved, this, [this](int first, int last) { beginRemoveRows({}, first, last); });
  connect(rows, &RowSet::rowsRemoved, this, [this](int, int) { endRemoveRows(); });
  connect(rows, &RowSet::valueChanged, this, [this](int row, int col) {
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i);
  });
  connect(rows, &RowSet::fieldChanged, this, [this](int col) { emit headerDataChanged(Qt::Horizontal, col, col); });
}

int RowSetModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !rows_) return 0;
  return rows_->rowCount();
}

int RowSetModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || !rows_) return 0;
  return rows_->fieldCount();
}

QVariant RowSetModel::data(const QModelIndex& index, int role) const {
  // An index past the row set's current counts gives an empty value instead of reaching the row
  // set.
  if (!rows_ || !index.isValid() || index.row() >= rows_->rowCount() || index.column() >= rows_->fieldCount())
    return {};
  const int r = index.row(), c = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return rows_->displayText(r, c);
    case Qt::EditRole:
      return rows_->value(r, c);
    case Qt::UserRole:
      // The state's position in RowState: for example, Modified gives 2.
      return int(rows_->state(r));
    case Qt::TextAlignmentRole: {
      const FieldType t = rows_->field(c).type;
      const bool number = t == FieldType::Integer || t == FieldType::Decimal || t == FieldType::Float;
      return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    default:
      return {};
  }
}

bool RowSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  try {
    // Strings take the typed-text path, so text hooks and the empty-to-null rule apply; other
    // values are wrapped in the edit scope here.
    if (value.metaType().id() == QMetaType::QString) {
      rows_->setText(index.row(), index.column(), value.toString());  // in the row set's edit scope
    } else {
      const auto edit = [&] { rows_->setValue(index.row(), index.column(), value); };
      if (const RowSet::EditScope& scope = rows_->editScope())
        scope(edit);
      else
        edit();
    }
  } catch (const DbError& e) {
    // A DbError, such as a value that cannot be converted, leaves the cell unchanged and hands its
    // text to whoever shows it.
    emit editRefused(e.text());
    return false;
  }
  return true;
}

QVariant RowSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (!rows_) return {};
  // Rows are numbered from 1: section 0 shows 1.
  if (orientation == Qt::Vertical) return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
  if (section < 0 || section >= rows_->fieldCount()) return {};
  const FieldInfo& f = rows_->field(section);
  // A title from setColumnTitle wins over the field's title; titles are kept by column position,
  // not by field name.
  if (role == Qt::DisplayRole) return titles_.value(section, f.title());
  if (role == Qt::UserRole) return f.name;
  return {};
}

Qt::ItemFlags RowSetModel::flags(const QModelIndex& index) const {
  if (!rows_ || !index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // An edit needs all of these: the model is not read-only, the row exists and is not a client
  // row, and the field is neither read-only nor a Blob.
  if (!readOnly_ && index.row() < rows_->rowCount() && !rows_->isClientRow(index.row()) &&
      !rows_->field(index.column()).readOnly && rows_->field(index.column()).type != FieldType::Blob)
    f |= Qt::ItemIsEditable;
  return f;
}

int RowSetModel::columnOf(const QString& name) const { return rows_ ? rows_->fieldIndex(name) : -1; }

void RowSetModel::setColumnTitle(int column, const QString& title) {
  titles_.insert(column, title);
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void RowSetModel::applyVisibility(QTableView* view) const {
  if (!rows_ || !view) return;
  // Sets each column once from the fields as they are now, so call it again after the fields
  // change.
  for (int c = 0; c < rows_->fieldCount(); ++c) view->setColumnHidden(c, !rows_->field(c).visible);
}

}  // namespace till::db
