/*
 * Shows a row set in an editable table. DataGrid owns a model (GridModel) that maps its columns
 * onto a RowSetModel, a main view, and a frozen view over the left columns that shares the model
 * and the selection, plus a footer row of texts, counts and sums. The entries of columns_ drive
 * captions, formats, editors, widths (stored unscaled, shown times scale_) and which visible
 * columns are frozen. Editors register with the grid, and both views route commit and close back
 * to it, so a refused edit's message waits until its editor is gone. syncing_ keeps the current
 * row in step both ways between the view and the row set, and closing_ stops all of this while the
 * destructor removes the views.
 */
#include "core/ui/DataGrid.h"

#include "core/db/RowSetModel.h"
#include "core/keys/KeyFilter.h"
#include "core/ui/GroupedHeader.h"
#include "core/ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace till::ui {

// The title colour gridColumn gives every editable column.
QColor editableTitleColor() { return QColor(Qt::blue); }

// The width a cell needs to show `sample`: the text's advance in the widget's font, the focus
// frame margin on both sides, and 8 more pixels.
int textCellWidth(const QWidget* w, const QString& sample) {
  return w->fontMetrics().horizontalAdvance(sample) + 2 * w->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 8;
}

// Builds a column for one field. Only an editable column gets a title colour here; a read-only one
// keeps whatever colour GridColumn starts with.
GridColumn gridColumn(const QString& field, const QString& caption, int width, bool editable, CellEditor editor) {
  GridColumn c;
  c.fieldName = field;
  c.caption = caption;
  c.width = width;
  c.readOnly = !editable;
  if (editable) c.titleColor = editableTitleColor();
  c.editor = editor;
  return c;
}

namespace {

// Runs `moved` whenever the watched widget is moved or resized.
class GeometryWatch : public QObject {
 public:
  // Parented to the watched widget, so it is destroyed along with that widget and needs no other
  // owner.
  GeometryWatch(QWidget* watched, std::function<void()> moved) : QObject(watched), moved_(std::move(moved)) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // Returns false, so the watched widget still handles its own resize and move.
    if (e->type() == QEvent::Resize || e->type() == QEvent::Move) moved_();
    return false;
  }

 private:
  std::function<void()> moved_;
};

// Decimals of a number format: "0.00" 2, "0." 0, "#,##0.000" 3.
int decimalsOf(const QString& fmt) {
  // Counts the run of '0' and '#' after the last dot and stops at the first other character:
  // "0.00%" gives 2, and a format without a dot gives 0.
  const int dot = fmt.lastIndexOf(u'.');
  if (dot < 0) return 0;
  const auto digits = std::find_if(fmt.cbegin() + dot + 1, fmt.cend(), [](QChar c) { return c != u'0' && c != u'#'; });
  return int(digits - (fmt.cbegin() + dot + 1));
}

// Only integer and floating types count. A number held as text is not numeric here, so data()
// shows it unformatted.
bool isNumeric(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Long: case QMetaType::Short:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The row of sums and captions under the grid, drawn cell by cell under the columns.
class GridFooter : public QWidget {
 public:
  // A fixed 9-point font until setFooterFont sets another.
  explicit GridFooter(DataGrid* grid) : QWidget(grid), grid_(grid) {
    QFont f(QStringLiteral("宋体"), 9);
    setFont(f);
  }
  // One footer row, or as many as the texts have lines ("合计\n余款").
  QSize sizeHint() const override { return {100, rowHeight() * rows_}; }
  // Drops the cached texts and counts the footer rows again. Only Text and Count cells can span
  // lines: a text with one line break gives 2 rows. The layout is told only when the count
  // changes.
  void invalidate() {
    cache_.clear();
    int rows = 1;
    for (int c = 0; c < grid_->columnCount(); ++c) {
      const FooterCell& f = grid_->column(c).footer;
      if (f.kind == FooterKind::Text || f.kind == FooterKind::Count) rows = std::max(rows, int((f.text + f.suffix).count(u'\n')) + 1);
    }
    if (rows != rows_) {
      rows_ = rows;
      updateGeometry();
    }
    update();
  }
  // The whole cache is rebuilt once its size differs from the column count, which is the case
  // after invalidate() has cleared it.
  const QString& text(int c) {
    if (cache_.size() != size_t(grid_->columnCount())) {
      cache_.clear();
      for (int i = 0; i < grid_->columnCount(); ++i) cache_.push_back(compute(i));
    }
    return cache_[size_t(c)];
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    const GridView* v = grid_->view_;
    // The footer is a sibling of the view inside the grid, so its cells start after the view's
    // frame and, when shown, the view's row titles.
    const int x0 = v->x() + v->frameWidth() + (v->verticalHeader()->isVisible() ? v->verticalHeader()->width() : 0);
    const int fw = grid_->frozenWidth();
    const int right = x0 + v->viewport()->width();
    p.setPen(palette().color(QPalette::ButtonText));
    // Scrolled columns first, clipped to the right of the frozen ones, then the frozen ones.
    for (int pass = 0; pass < 2; ++pass) {
      const bool frozenPass = pass == 1;
      // The scrolled columns are clipped to begin after the frozen width, so a column scrolled to
      // the left leaves no text under the frozen cells drawn in the second pass.
      p.setClipRect(QRect(QPoint(frozenPass ? x0 : x0 + fw, 0), QPoint(frozenPass ? x0 + fw : right, height())));
      for (int c = 0; c < grid_->columnCount(); ++c) {
        if (v->isColumnHidden(c) || grid_->isFrozen(c) != frozenPass) continue;
        // Frozen columns take their place from the frozen view, which never scrolls sideways; the
        // others take it from the main view, whose positions follow the horizontal scroll.
        const int x = x0 + (frozenPass ? grid_->frozenView_->columnViewportPosition(c) : v->columnViewportPosition(c));
        const QRect cell(x, 0, v->columnWidth(c), height());
        p.drawLine(cell.topRight(), cell.bottomRight());
        // Sums are right-aligned like numbers; texts and counts are left-aligned.
        const bool sum = grid_->column(c).footer.kind == FooterKind::Sum;
        const QStringList lines = text(c).split(u'\n');
        for (int i = 0; i < lines.size(); ++i)
          p.drawText(QRect(cell.x() + 3, i * rowHeight(), cell.width() - 6, rowHeight()),
                     Qt::AlignVCenter | (sum ? Qt::AlignRight : Qt::AlignLeft), lines[i]);
      }
    }
    p.setClipping(false);
    // The lines between footer rows are drawn without a clip, across the full width.
    for (int i = 1; i < rows_; ++i) p.drawLine(x0, i * rowHeight(), right, i * rowHeight());
  }

 private:
  // Count gives the text, the row count and the suffix. Sum adds db::toNumber of every row's value
  // in the column's field and formats it with the column's decimals: rows 1.5 and 2 with format
  // "0.0" give "3.5". With no row set or no such field, the sum is 0.
  QString compute(int c) const {
    const FooterCell& f = grid_->column(c).footer;
    db::RowSet* rs = grid_->rowSet();
    switch (f.kind) {
      case FooterKind::None: return {};
      case FooterKind::Text: return f.text;
      case FooterKind::Count: return f.text + QString::number(rs ? rs->rowCount() : 0) + f.suffix;
      case FooterKind::Sum: {
        double sum = 0;
        const int field = rs ? rs->fieldIndex(grid_->column(c).fieldName) : -1;
        if (field >= 0)
          for (int r = 0; r < rs->rowCount(); ++r) sum += db::toNumber(rs->value(r, field));
        return grid_->formatNumber(sum, c);
      }
    }
    return {};
  }

  // The same padding as the grid's rows: the font height plus 8.
  int rowHeight() const { return fontMetrics().height() + 8; }

  DataGrid* grid_;
  // Holds one text per grid column, indexed by column.
  std::vector<QString> cache_;
  int rows_ = 1;
};

// ---------------------------------------------------------------- GridModel

GridModel::GridModel(DataGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

// A full reset. The previous source is disconnected, and each reset, insert and remove of the new
// source is relayed with the same row numbers, because rows map one to one and only columns are
// remapped.
void GridModel::setSource(db::RowSetModel* s) {
  beginResetModel();
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = s;
  if (s) {
    connect(s, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    // A source reset may change its columns, so the mapping is rebuilt before the reset ends.
    connect(s, &QAbstractItemModel::modelReset, this, [this] {
      remap();
      endResetModel();
    });
    connect(s, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(s, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(s, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    connect(s, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    // A source column may be shown by several grid columns or by none. Each grid column whose
    // source lies in the changed range gets its own signal: if grid columns 0 and 3 both show
    // source column 2, both are told.
    connect(s, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& tl, const QModelIndex& br) {
      for (size_t c = 0; c < map_.size(); ++c)
        if (map_[c] >= tl.column() && map_[c] <= br.column())
          emit dataChanged(index(tl.row(), int(c)), index(br.row(), int(c)));
    });
  }
  remap();
  endResetModel();
}

// map_[grid column] is the source column of its fieldName, or -1 with no source or no such field.
// Such a column has no valid cells, so it shows nothing and takes no edits.
void GridModel::remap() {
  map_.clear();
  for (const GridColumn& c : grid_->columns_) map_.push_back(source_ ? source_->columnOf(c.fieldName) : -1);
}

// A full reset, because the number of columns may have changed.
void GridModel::columnsChanged() {
  beginResetModel();
  remap();
  endResetModel();
}

// Refreshes one column's title and all its cells. The cells are skipped when there are no rows,
// where index(0, column) would be invalid.
void GridModel::columnChanged(int column) {
  emit headerDataChanged(Qt::Horizontal, column, column);
  if (rowCount() > 0) emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

// Out-of-range grid columns map to -1, like unmapped ones.
int GridModel::sourceColumn(int column) const {
  return column >= 0 && size_t(column) < map_.size() ? map_[size_t(column)] : -1;
}

QModelIndex GridModel::sourceIndex(const QModelIndex& index) const {
  if (!source_ || !index.isValid()) return {};
  const int sc = sourceColumn(index.column());
  return sc < 0 ? QModelIndex() : source_->index(index.row(), sc);
}

int GridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !source_ ? 0 : source_->rowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(map_.size()); }

// For display, a Check column shows no text (its box comes from CheckStateRole), and a Pick column
// shows the pick-list text whose value matches. A display format applies only when one is set and
// the value isn't null: formatNumber for numbers, or the Qt date pattern for Date and DateTime
// fields.
QVariant GridModel::data(const QModelIndex& index, int role) const {
  const QModelIndex si = sourceIndex(index);
  if (!si.isValid()) return {};
  const GridColumn& col = grid_->columns_.at(index.column());
  switch (role) {
    case Qt::DisplayRole: {
      if (col.editor == CellEditor::Check) return {};
      const QVariant v = source_->data(si, Qt::EditRole);
      if (col.editor == CellEditor::Pick) {
        for (const auto& [value, text] : col.pickList)
          if (db::sameValue(value, v)) return text;
        return source_->data(si, Qt::DisplayRole);
      }
      if (!col.displayFormat.isEmpty() && !v.isNull()) {
        const db::FieldInfo* f = grid_->fieldOf(index.column());
        if (grid_->isNumberColumn(index.column()) && isNumeric(v)) return grid_->formatNumber(v.toDouble(), index.column());
        if (f && f->type == db::FieldType::Date) return db::toDate(v).toString(col.displayFormat);
        if (f && f->type == db::FieldType::DateTime) return db::toDateTime(v).toString(col.displayFormat);
      }
      return source_->data(si, Qt::DisplayRole);
    }
    case Qt::CheckStateRole:
      if (col.editor != CellEditor::Check) return {};
      // Checked only when the value's text equals checkedValue; any other value, null included, is
      // unchecked.
      return source_->data(si, Qt::EditRole).toString() == col.checkedValue ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
      // The rowForeground_ hook can colour a whole row; an invalid colour falls back to the
      // source's.
      if (grid_->rowForeground_) {
        const QColor c = grid_->rowForeground_(index.row());
        if (c.isValid()) return QBrush(c);
      }
      return source_->data(si, role);
    default:
      return source_->data(si, role);
  }
}

// Nothing is written unless flags() allows editing or checking. A check toggle writes checkedValue
// or uncheckedValue, never the check state itself.
bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const QModelIndex si = sourceIndex(index);
  if (!si.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) return false;
  const GridColumn& col = grid_->columns_.at(index.column());
  if (role == Qt::CheckStateRole && col.editor == CellEditor::Check) {
    const bool on = value.toInt() == Qt::Checked;
    return source_->setData(si, on ? col.checkedValue : col.uncheckedValue, Qt::EditRole);
  }
  if (role == Qt::EditRole && col.editor != CellEditor::Check) return source_->setData(si, value, Qt::EditRole);
  return false;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Row titles come from the source; column titles come from columns_.
  if (orientation == Qt::Vertical) return source_ ? source_->headerData(section, orientation, role) : QVariant();
  if (section < 0 || section >= grid_->columnCount()) return {};
  const GridColumn& col = grid_->columns_.at(section);
  switch (role) {
    case Qt::DisplayRole: return QString(col.caption).replace(u'|', u'\n');  // "栏名|默认": GroupedHeader
    case Qt::ForegroundRole: return col.titleColor.isValid() ? QVariant(QBrush(col.titleColor)) : QVariant();
    case Qt::TextAlignmentRole: return QVariant::fromValue(col.titleAlignment);
    // UserRole gives the field name behind a column title.
    case Qt::UserRole: return col.fieldName;
    default: return {};
  }
}

// Takes the source's flags and removes editing for a read-only column or grid. A Check column
// trades editing for user-checkable, so a click toggles it and no editor opens; a read-only Check
// column gets neither.
Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  const QModelIndex si = sourceIndex(index);
  if (!si.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = source_->flags(si);
  const GridColumn& col = grid_->columns_.at(index.column());
  if (col.readOnly || grid_->readOnly_) f &= ~Qt::ItemIsEditable;
  if (col.editor == CellEditor::Check) {
    if (f & Qt::ItemIsEditable) f |= Qt::ItemIsUserCheckable;
    f &= ~Qt::ItemIsEditable;
  }
  return f;
}

// ---------------------------------------------------------------- GridDelegate

GridDelegate::GridDelegate(DataGrid* grid, GridTableView* view) : QStyledItemDelegate(view), grid_(grid), view_(view) {}

// A Pick column gets a combo box filled from its pick list; any other column gets a frameless line
// edit, right-aligned for numbers. Either way the editor is registered through editorOpened, so
// the grid's commit, close and Enter handling can find it later.
QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  const GridColumn& col = grid_->column(index.column());
  if (col.editor == CellEditor::Pick) {
    auto* box = new QComboBox(parent);
    for (const auto& [value, text] : col.pickList) box->addItem(text, value);
    box->setMaxVisibleItems(col.pickRows);
    grid_->editorOpened(view_, box, index);
    return box;
  }
  auto* edit = new QLineEdit(parent);
  edit->setFrame(false);
  if (grid_->isNumberColumn(index.column())) edit->setAlignment(Qt::AlignRight);
  // Two arrow actions step the value. Each click runs stepEditor from the event loop, not inside
  // the action's signal; the editor is held through a QPointer, and stepEditor checks that it is
  // still open.
  if (col.upDownStep > 0) {
    const QPersistentModelIndex at(index);
    const double step = col.upDownStep;
    for (const double sign : {-1.0, 1.0}) {
      QAction* a = edit->addAction(edit->style()->standardIcon(sign > 0 ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown),
                                   QLineEdit::TrailingPosition);
      a->setObjectName(sign > 0 ? QStringLiteral("stepUp") : QStringLiteral("stepDown"));
      connect(a, &QAction::triggered, this, [grid = grid_, edit = QPointer<QLineEdit>(edit), at, step, sign] {
        QTimer::singleShot(0, grid, [grid, edit, at, step, sign] { grid->stepEditor(edit, at, sign * step); });
      });
    }
  }
  // The ellipsis action closes the editor first and then runs the column's handler with the row,
  // so the handler runs with no editor open. closeEditor is a signal, and createEditor is const,
  // hence the const_cast.
  if (col.ellipsis) {
    QAction* more = edit->addAction(edit->style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    more->setText(QStringLiteral("..."));
    const int row = index.row();
    const auto run = col.ellipsis;
    connect(more, &QAction::triggered, this, [this, edit, row, run] {
      emit const_cast<GridDelegate*>(this)->closeEditor(edit, QAbstractItemDelegate::NoHint);
      run(row);
    });
  }
  grid_->editorOpened(view_, edit, index);
  return edit;
}

// The loop keeps the last item whose value matches; -1 when none does. "initial" records that
// choice for setModelData.
void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* box = qobject_cast<QComboBox*>(editor)) {
    const QVariant v = index.data(Qt::EditRole);
    int found = -1;
    for (int i = 0; i < box->count(); ++i)
      if (db::sameValue(box->itemData(i), v)) found = i;
    box->setCurrentIndex(found);
    box->setProperty("initial", found);
    return;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    // The shown text; a key that opened the editor replaces it as it arrives.
    edit->setText(index.data(Qt::DisplayRole).toString());
    // Marked unmodified, so a shown text that nobody typed over is never written back.
    edit->setModified(false);
  }
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* box = qobject_cast<QComboBox*>(editor)) {
    // Writes only a real choice that differs from the one the editor opened with.
    if (box->currentIndex() >= 0 && box->currentIndex() != box->property("initial").toInt())
      model->setData(index, box->currentData(), Qt::EditRole);
    return;
  }
  // Only what was typed is written: the shown text of a number may have fewer decimals than
  // the value, and writing it back unasked would change the value.
  if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && edit->isModified())
    model->setData(index, edit->text(), Qt::EditRole);
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event) {
  // Enter ends the edit through the grid at once; the delegate's own handling would close the
  // editor once more later, after the grid had moved on and closed it.
  if (event->type() == QEvent::KeyPress && isEnterKey(static_cast<QKeyEvent*>(event))) {
    auto* editor = qobject_cast<QWidget*>(object);
    // Only an editor the grid has registered, and that still sits in its cell, is ended here; any
    // other goes to the default handling.
    if (editor && grid_->openEditor(editor)) {
      grid_->editorEnter(editor);
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

// ---------------------------------------------------------------- views

GridTableView::GridTableView(DataGrid* grid, QWidget* parent) : QTableView(parent), grid_(grid) {
  // GroupedHeader draws the two-level titles whose parts are separated by '|'.
  setHorizontalHeader(new GroupedHeader(this));
}

// Commits go through the grid, which lets only a registered editor's data through and only once
// per ending.
void GridTableView::commitData(QWidget* editor) { grid_->commitEditor(this, editor); }

void GridTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  grid_->closeEditor(this, editor, hint);
}

// A child of the main view with no focus and no visible scroll bars. The grid moves its rows with
// the main view's vertical scroll bar, and per-pixel scrolling makes the row offsets of both views
// the same.
FrozenView::FrozenView(GridView* main, DataGrid* grid) : GridTableView(grid, main), main_(main) {
  setFocusPolicy(Qt::NoFocus);
  verticalHeader()->hide();
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollMode(ScrollPerPixel);
  setVerticalScrollMode(ScrollPerPixel);
}

// A cell of a column that isn't frozen is edited by the main view instead.
bool FrozenView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (index.isValid() && !grid_->isFrozen(index.column())) return main_->baseEdit(index, trigger, event);
  return QTableView::edit(index, trigger, event);
}

QModelIndex FrozenView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  return main_->baseMoveCursor(action, modifiers);  // through every column, not only the frozen ones
}

// One current cell at a time, and any typed key starts an edit. The rows are as tall as the font
// plus 8, like the footer rows.
GridView::GridView(DataGrid* grid) : GridTableView(grid, grid) {
  setHorizontalScrollMode(ScrollPerPixel);
  setVerticalScrollMode(ScrollPerPixel);
  setSelectionMode(SingleSelection);
  setSelectionBehavior(SelectItems);
  setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed | SelectedClicked);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
}

// A cell of a frozen column is edited in the frozen view, which is drawn over it.
bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (index.isValid() && grid_->isFrozen(index.column()) && grid_->frozenView_)
    return grid_->frozenView_->baseEdit(index, trigger, event);
  return QTableView::edit(index, trigger, event);
}

QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  return QTableView::moveCursor(action, modifiers);
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || grid_->frozen_ <= 0) {
    QTableView::scrollTo(index, hint);
    return;
  }
  if (grid_->isFrozen(index.column())) {
    // A frozen column is always in sight: only the rows scroll.
    const int h = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(h);
    return;
  }
  QTableView::scrollTo(index, hint);
  const int fw = grid_->frozenWidth();
  const QRect r = visualRect(index);
  // If the cell now starts under the frozen columns, the view scrolls back by the overlap: with fw
  // 120 and a cell left edge at 80, the scroll bar goes down by 40.
  if (r.left() < fw) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (fw - r.left()));
}

void GridView::keyPressEvent(QKeyEvent* e) {
  db::RowSet* rs = grid_->rowSet();
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  // Enter always goes to the grid's Enter handling, editing or not.
  if (isEnterKey(e)) {
    grid_->handleEnter();
    e->accept();
    return;
  }
  // A row is added only with no modifier, appending allowed and the grid editable. Insert puts a
  // new row at the current row (row 0 when there is none); Down on the last row appends one,
  // unless an edit is open.
  if (rs && grid_->allowAppend_ && !grid_->readOnly_ && mods == Qt::NoModifier) {
    const int row = grid_->currentRow();
    if ((e->key() == Qt::Key_Down && row == rs->rowCount() - 1 && state() != EditingState) ||
        e->key() == Qt::Key_Insert) {
      // With no current column, currentColumn() is -1, so the first visible column is used.
      const int col = std::max(grid_->currentColumn(), grid_->firstVisibleColumn());
      const int added = e->key() == Qt::Key_Insert ? rs->insertRow(std::max(row, 0)) : rs->appendRow();
      grid_->setCurrentCell(added, col);
      e->accept();
      return;
    }
  }
  // Ctrl+Delete deletes the current row when deleting is allowed and the grid is editable.
  if (rs && grid_->allowDelete_ && !grid_->readOnly_ && e->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
    grid_->deleteCurrentRow();
    e->accept();
    return;
  }
  const QModelIndex cur = currentIndex();
  if (cur.isValid() && state() != EditingState && !e->text().isEmpty()) {
    // A click on the current cell opens its editor only after the double-click time, and a key
    // typed meanwhile would be lost: the wait ends, and the key opens the editor as its first
    // character.
    baseEdit(cur, CurrentChanged, nullptr);
    grid_->frozenView_->baseEdit(cur, CurrentChanged, nullptr);
  }
  QTableView::keyPressEvent(e);
}

void GridView::resizeEvent(QResizeEvent* e) {
  // The frozen view is placed again after every change to the main view's size or layout.
  QTableView::resizeEvent(e);
  grid_->updateFrozenGeometry();
}

void GridView::updateGeometries() {
  QTableView::updateGeometries();
  grid_->updateFrozenGeometry();
}

// ---------------------------------------------------------------- DataGrid

DataGrid::DataGrid(QWidget* parent) : QWidget(parent) {
  // The frozen view shares the model and the selection model, so both views have one current cell
  // and one selection.
  model_ = new GridModel(this);
  view_ = new GridView(this);
  view_->setModel(model_);
  view_->setItemDelegate(new GridDelegate(this, view_));
  frozenView_ = new FrozenView(view_, this);
  frozenView_->setModel(model_);
  frozenView_->setSelectionModel(view_->selectionModel());
  frozenView_->setItemDelegate(new GridDelegate(this, frozenView_));
  frozenView_->setEditTriggers(view_->editTriggers());
  frozenView_->verticalHeader()->setDefaultSectionSize(view_->verticalHeader()->defaultSectionSize());
  // The rows' area goes under the frozen view, so the frozen columns are drawn on top of it.
  view_->viewport()->stackUnder(frozenView_);
  frozenView_->hide();
  footer_ = new GridFooter(this);
  footer_->hide();

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(view_);
  lay->addWidget(footer_);
  setFocusProxy(view_);

  QHeaderView* hh = view_->horizontalHeader();
  connect(hh, &QHeaderView::sectionResized, this, [this](int c, int, int size) {
    if (closing_) return;
    // A width that differs from the shown one comes from a drag; it is stored divided by the
    // scale, so a drag to 150 at scale 1.5 stores 100. Frozen columns copy the new width.
    if (c >= 0 && c < columnCount() && size > 0 && size != shownWidth(c)) columns_[c].width = int(std::lround(size / scale_));
    if (isFrozen(c)) frozenView_->setColumnWidth(c, size);
    updateFrozenGeometry();
    footer_->update();
  });
  connect(frozenView_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int size) {
    // A width dragged in the frozen view's titles; showing a column there gives it the default
    // width for a moment, which is not the column's.
    if (!closing_ && !syncingFrozen_ && size > 0 && view_->columnWidth(c) != size) view_->setColumnWidth(c, size);
  });
  // Row heights are copied to the frozen view, so its rows stay level with the main ones.
  connect(view_->verticalHeader(), &QHeaderView::sectionResized, this, [this](int r, int, int size) {
    if (!closing_) frozenView_->setRowHeight(r, size);
  });
  // The frozen columns stand over the scrolled ones exactly: whatever moves the titles or the
  // rows' area (a font that grew, a scroll bar that came) places them again.
  for (QWidget* w : {static_cast<QWidget*>(view_->horizontalHeader()), view_->viewport()})
    new GeometryWatch(w, [this] { updateFrozenGeometry(); });
  // The two vertical scroll bars follow each other. setValue emits nothing when the value is
  // unchanged, so the pair doesn't loop.
  connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, frozenView_->verticalScrollBar(), &QScrollBar::setValue);
  connect(frozenView_->verticalScrollBar(), &QScrollBar::valueChanged, view_->verticalScrollBar(), &QScrollBar::setValue);
  // Scrolling sideways moves the columns, so the footer is drawn again.
  connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& cur) { viewCurrentChanged(cur); });
  // The counts and sums are worked out again after every change to the data or the rows.
  const auto refreshFooter = [this] {
    if (!closing_) footer_->invalidate();
  };
  connect(model_, &QAbstractItemModel::dataChanged, this, refreshFooter);
  connect(model_, &QAbstractItemModel::rowsInserted, this, refreshFooter);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, refreshFooter);
  // After a reset, the views take the columns' widths and visibility again, and the current cell
  // goes to the row set's current row.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    if (closing_) return;
    footer_->invalidate();
    applyAllColumns();
    if (rows_) rowSetCurrentChanged(rows_->currentRow());
  });
}

DataGrid::~DataGrid() {
  // The views ask the columns while they go; they go first, and nothing is kept in step meanwhile.
  closing_ = true;
  delete view_;
  view_ = nullptr;
  // With these pointers null, updateFrozenGeometry and the other methods that test them do nothing
  // during the rest of the destruction.
  frozenView_ = nullptr;
  delete footer_;
  footer_ = nullptr;
}

// Signals from the previous row set are dropped, and a new RowSetModel owned by the grid wraps the
// new rows. The old model is deleted only after GridModel has switched to the new one.
void DataGrid::setRowSet(db::RowSet* rows, const QList<GridColumn>& columns) {
  for (const QMetaObject::Connection& c : rowConnections_) disconnect(c);
  rowConnections_.clear();
  db::RowSetModel* old = rowModel_;
  rows_ = rows;
  rowModel_ = rows ? new db::RowSetModel(rows, this) : nullptr;
  QList<GridColumn> cols = columns;
  // With no columns given, there is one column per field, taken from the field's title,
  // visibility, read-only flag and tag.
  if (cols.isEmpty() && rows) {
    for (int i = 0; i < rows->fieldCount(); ++i) {
      const db::FieldInfo& f = rows->field(i);
      GridColumn g;
      g.fieldName = f.name;
      g.caption = f.title();
      // Width from the field's width in characters: 10 characters at an average of 7 pixels give
      // 78.
      if (f.displayWidth > 0) g.width = f.displayWidth * fontMetrics().averageCharWidth() + 8;
      g.visible = f.visible;
      g.readOnly = f.readOnly;
      g.tag = f.tag;
      cols << g;
    }
  }
  columns_ = cols;
  fitTitles();
  model_->setSource(rowModel_);
  delete old;
  if (rows) {
    rowConnections_.push_back(connect(rows, &db::RowSet::currentRowChanged, this, &DataGrid::rowSetCurrentChanged));
    rowConnections_.push_back(connect(rowModel_, &db::RowSetModel::editRefused, this, &DataGrid::editRefused));
  }
}

void DataGrid::setColumns(const QList<GridColumn>& columns) {
  columns_ = columns;
  fitTitles();
  model_->columnsChanged();
}

// Widens each column until its own caption fits, never narrowing it. Only the text after the last
// '|' is measured ("A|B" measures "B"), with the header margin on both sides plus 6. The result is
// divided by the scale, because stored widths are unscaled.
void DataGrid::fitTitles() {
  const QHeaderView* h = view_->horizontalHeader();
  const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + 6;
  for (GridColumn& c : columns_) {
    // A two-level title needs room for its own line; the common one spreads over its group.
    const QString own = c.caption.mid(c.caption.lastIndexOf(u'|') + 1);
    c.width = std::max(c.width, int(std::ceil((h->fontMetrics().horizontalAdvance(own) + margin) / scale_)));
  }
}

int DataGrid::columnOf(const QString& fieldName) const {
  // Case-insensitive; the first matching column wins.
  for (int c = 0; c < columnCount(); ++c)
    if (columns_[c].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return c;
  return -1;
}

// The field is looked up by the column's field name in the current row set, or null when there is
// none.
const db::FieldInfo* DataGrid::fieldOf(int c) const {
  if (!rows_ || c < 0 || c >= columnCount()) return nullptr;
  const int f = rows_->fieldIndex(columns_[c].fieldName);
  return f < 0 ? nullptr : &rows_->field(f);
}

// Only Decimal and Float fields count. Integer columns are neither right-aligned in their editor
// nor formatted by formatNumber.
bool DataGrid::isNumberColumn(int c) const {
  const db::FieldInfo* f = fieldOf(c);
  return f && (f->type == db::FieldType::Decimal || f->type == db::FieldType::Float);
}

// A column that now shows another field needs a new mapping, so the model is reset; otherwise only
// the views and the column's cells are refreshed.
void DataGrid::setColumn(int c, const GridColumn& column) {
  const bool fieldChanged = columns_[c].fieldName.compare(column.fieldName, Qt::CaseInsensitive) != 0;
  columns_[c] = column;
  if (fieldChanged) model_->columnsChanged();
  else applyColumnToViews(c);
}

void DataGrid::setColumnVisible(int c, bool visible) {
  columns_[c].visible = visible;
  applyColumnToViews(c);
}

// Sends no signal: flags() reads the flag each time it is asked.
void DataGrid::setColumnReadOnly(int c, bool readOnly) { columns_[c].readOnly = readOnly; }

void DataGrid::setColumnCaption(int c, const QString& caption) {
  columns_[c].caption = caption;
  model_->columnChanged(c);
}

void DataGrid::setColumnTitleColor(int c, const QColor& color) {
  columns_[c].titleColor = color;
  model_->columnChanged(c);
}

void DataGrid::setColumnDisplayFormat(int c, const QString& format) {
  columns_[c].displayFormat = format;
  model_->columnChanged(c);
  footer_->invalidate();
}

void DataGrid::setColumnFooter(int c, const FooterCell& footer) {
  columns_[c].footer = footer;
  footer_->invalidate();
}

// The width is in unscaled pixels; the views get it times the scale.
void DataGrid::setColumnWidth(int c, int width) {
  columns_[c].width = width;
  applyColumnToViews(c);
}

int DataGrid::columnWidth(int c) const { return columns_[c].width; }

// A stored width of 80 at scale 1.25 shows as 100.
int DataGrid::shownWidth(int c) const { return int(std::lround(columns_[c].width * scale_)); }

// A scale of zero or less, or the same scale again, is ignored. The footer font is scaled again
// from the unscaled font kept by setFooterFont.
void DataGrid::setScale(double factor) {
  if (factor <= 0 || factor == scale_) return;
  scale_ = factor;
  applyAllColumns();
  if (footerFont_) setFooterFont(*footerFont_);
}

void DataGrid::applyColumnToViews(int c) {
  view_->setColumnHidden(c, !columns_[c].visible);
  // Set only when it differs, so the header's resize handler doesn't store a width back.
  if (view_->columnWidth(c) != shownWidth(c)) view_->setColumnWidth(c, shownWidth(c));
  syncFrozenColumns();
  model_->columnChanged(c);
  footer_->update();
}

void DataGrid::applyAllColumns() {
  for (int c = 0; c < columnCount(); ++c) {
    view_->setColumnHidden(c, !columns_[c].visible);
    view_->setColumnWidth(c, shownWidth(c));
  }
  syncFrozenColumns();
}

// frozen_ counts visible columns from the left, and a hidden column is never frozen. With frozen_
// 2, column 0 visible, 1 hidden, 2 and 3 visible, columns 0 and 2 are frozen.
bool DataGrid::isFrozen(int c) const {
  if (frozen_ <= 0 || c < 0 || c >= columnCount() || !columns_[c].visible) return false;
  int rank = 0;
  for (int i = 0; i < c; ++i)
    if (columns_[i].visible) ++rank;
  return rank < frozen_;
}

void DataGrid::setFrozenColumns(int count) {
  frozen_ = std::max(0, count);
  syncFrozenColumns();
}

void DataGrid::syncFrozenColumns() {
  // While widths are copied, syncingFrozen_ keeps the frozen header's resize handler from passing
  // them back to the main view.
  syncingFrozen_ = true;
  for (int c = 0; c < columnCount(); ++c) {
    const bool frozen = isFrozen(c);
    // The frozen view shows only the frozen columns, each as wide as in the main view.
    frozenView_->setColumnHidden(c, !frozen);
    if (frozen) frozenView_->setColumnWidth(c, view_->columnWidth(c));
  }
  syncingFrozen_ = false;
  updateFrozenGeometry();
}

// The sum of the main view's widths of the frozen columns, which is how far the frozen view
// reaches.
int DataGrid::frozenWidth() const {
  int w = 0;
  for (int c = 0; c < columnCount(); ++c)
    if (isFrozen(c)) w += view_->columnWidth(c);
  return w;
}

void DataGrid::updateFrozenGeometry() {
  if (closing_ || !frozenView_) return;
  const int fw = frozenWidth();
  if (fw <= 0) {
    frozenView_->hide();
    return;
  }
  // From the rows' area as it is: its top is the titles' bottom, so the frozen rows start where
  // the scrolled ones do, and as many of them are in sight.
  const QRect rows = view_->viewport()->geometry();
  const int top = view_->frameWidth();
  const int titles = std::max(0, rows.top() - top);
  // The frozen view's titles are as tall as the main ones, so the first rows of both start at the
  // same height.
  frozenView_->horizontalHeader()->setFixedHeight(titles);
  // The frozen view is a child of the main view: it is placed from the left of the rows' area,
  // from the top inside the frame, over both the titles and the rows.
  frozenView_->setGeometry(rows.left(), top, fw, rows.height() + titles);
  frozenView_->show();
  if (frozenView_->verticalScrollBar()->value() != view_->verticalScrollBar()->value())
    frozenView_->verticalScrollBar()->setValue(view_->verticalScrollBar()->value());
  if (footer_) footer_->update();
}

void DataGrid::setFooterVisible(bool on) { footer_->setVisible(on); }
bool DataGrid::footerVisible() const { return !footer_->isHidden(); }
void DataGrid::setFooterFont(const QFont& font) {
  // The unscaled font is kept, so setScale can scale it again. A font sized in pixels (pointSizeF
  // not above 0) is shown unscaled.
  footerFont_ = font;
  QFont shown = font;
  if (shown.pointSizeF() > 0) shown.setPointSizeF(shown.pointSizeF() * scale_);
  footer_->setFont(shown);
  footer_->updateGeometry();
}

QString DataGrid::footerText(int c) const { return footer_->text(c); }

// Only the format's count of decimals is used, 2 when there is no format; grouping marks in it
// give no separators. -0.001 with 2 decimals gives "-0.00", whose digits are all zeros, so the
// sign is removed and "0.00" remains.
QString DataGrid::formatNumber(double v, int c) const {
  const QString& fmt = columns_[c].displayFormat;
  QString s = QString::number(v, 'f', fmt.isEmpty() ? 2 : decimalsOf(fmt));
  if (s.startsWith(u'-') && s.count(u'0') + s.count(u'.') == s.size() - 1) s.remove(0, 1);  // "-0.00"
  return s;
}

int DataGrid::firstVisibleColumn() const {
  for (int c = 0; c < columnCount(); ++c)
    if (columns_[c].visible) return c;
  return -1;
}

int DataGrid::currentRow() const {
  const QModelIndex i = view_->currentIndex();
  // With no current cell in the view, the row set's current row is used.
  return i.isValid() ? i.row() : (rows_ ? rows_->currentRow() : -1);
}

int DataGrid::currentColumn() const {
  const QModelIndex i = view_->currentIndex();
  return i.isValid() ? i.column() : -1;
}

void DataGrid::setCurrentCell(int row, int column) {
  const QModelIndex i = model_->index(row, column);
  // An invalid cell is ignored; a valid one also becomes the only selected cell.
  if (i.isValid()) view_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
}

QString DataGrid::cellText(int row, int column) const { return model_->index(row, column).data().toString(); }

// False with no row set or no current row in range; otherwise the row set deletes the row.
bool DataGrid::deleteCurrentRow() {
  if (!rows_) return false;
  const int row = currentRow();
  if (row < 0 || row >= rows_->rowCount()) return false;
  rows_->deleteRow(row);
  return true;
}

// Moves to the next or previous visible column and wraps across rows: past the last column of row
// 2 comes the first visible column of row 3. It stops with false at the grid's first or last cell.
// The loop tries at most one step more than there are columns.
bool DataGrid::stepCell(bool back) {
  const QModelIndex cur = view_->currentIndex();
  if (!cur.isValid()) return false;
  int row = cur.row(), col = cur.column();
  const int cols = columnCount();
  for (int guard = 0; guard <= cols; ++guard) {
    col += back ? -1 : 1;
    if (col < 0) {
      if (row == 0) return false;
      --row;
      col = cols - 1;
    } else if (col >= cols) {
      if (row + 1 >= model_->rowCount()) return false;
      ++row;
      col = 0;
    }
    if (columns_[col].visible) {
      setCurrentCell(row, col);
      return true;
    }
  }
  return false;
}

bool DataGrid::handleEnter() {
  // A handler that returns true has taken Enter, and no move is made.
  if (enterHandler_ && enterHandler_()) return true;
  const QModelIndex cur = view_->currentIndex();
  switch (enterMode_) {
    case EnterMode::NextCell:
      return stepCell(false);
    case EnterMode::NextRow:
      if (!cur.isValid() || model_->rowCount() == 0) return false;
      // From the last row, NextRow goes back to the first one.
      setCurrentCell(cur.row() + 1 < model_->rowCount() ? cur.row() + 1 : 0, cur.column());
      return true;
    case EnterMode::Stay:
      return false;
  }
  return false;
}

// ---------------------------------------------------------------- the edits in the cells

void DataGrid::editorOpened(GridTableView* view, QWidget* editor, const QModelIndex& index) {
  // Entries whose editor was deleted, whose cell is gone, or that no longer sit in their cell are
  // pruned before the new one is added.
  std::erase_if(editors_, [](const OpenEditor& e) {
    return !e.editor || !e.index.isValid() || e.view->indexWidget(e.index) != e.editor;
  });
  editors_.push_back({editor, view, QPersistentModelIndex(index), {}});
}

// An editor counts as open only while its view still shows it in its cell; a stale entry is
// removed when it is looked up.
DataGrid::OpenEditor* DataGrid::openEditor(const QWidget* editor) {
  if (!editor) return nullptr;
  for (auto it = editors_.begin(); it != editors_.end(); ++it) {
    if (it->editor.data() != editor) continue;
    if (it->index.isValid() && it->view->indexWidget(it->index) == editor) return &*it;
    editors_.erase(it);
    return nullptr;
  }
  return nullptr;
}

void DataGrid::commitEditor(GridTableView* view, QWidget* editor) {
  // Once per ending: a step the commit itself makes (a hook moving the cursor) commits nothing again.
  if (committing_ || !openEditor(editor)) return;
  // Marks the editor being committed, so editRefused can attach a refusal to it.
  committing_ = editor;
  view->baseCommitData(editor);
  committing_ = nullptr;
}

void DataGrid::editRefused(const QString& reason) {
  // The reason of an editor's text waits until the editor is gone, so the message takes the
  // focus from no open editor.
  if (OpenEditor* e = committing_ ? openEditor(committing_) : nullptr) {
    e->refusal = reason;
    return;
  }
  // A refusal with no commit in progress (one that didn't come from an editor's text) is shown at
  // once.
  ui::warning(reason, QStringLiteral("提示："), this);
}

void DataGrid::closeEditor(GridTableView* view, QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  OpenEditor* e = openEditor(editor);
  if (!e) return;  // closed already
  const QString refusal = e->refusal;
  const QPersistentModelIndex cell = e->index;
  // The entry is removed before the view closes the editor, so a second close request for it finds
  // nothing.
  editors_.erase(editors_.begin() + (e - editors_.data()));
  if (!refusal.isEmpty()) {
    // The cell keeps its value and the edit moves on to no other cell.
    hint = QAbstractItemDelegate::RevertModelCache;
    refusedCell_ = cell;
  }
  // The editor had the focus, or would have it again when its window is active (a message is
  // up): the grid takes it over, also from the frozen view, which takes no focus.
  const bool hadFocus = editor->hasFocus() || editor->window()->focusWidget() == editor;
  view->baseCloseEditor(editor, hint);
  // The focus goes back to the main view unless it is already somewhere inside it.
  if (hadFocus && !view_->isAncestorOf(QApplication::focusWidget())) view_->setFocus();
  if (!refusal.isEmpty()) ui::warning(refusal, QStringLiteral("提示："), this);
}

// The cursor is moved by Enter first. That move may already have ended the edit, so `alive` and
// openEditor tell whether the editor still needs committing and closing. If a commit was refused
// along the way, the cursor returns to the refused cell.
void DataGrid::editorEnter(QWidget* editor) {
  OpenEditor* e = openEditor(editor);
  if (!e) return;
  GridTableView* view = e->view;
  const QPointer<QWidget> alive(editor);
  refusedCell_ = QPersistentModelIndex();
  handleEnter();
  if (alive && openEditor(editor)) {
    commitEditor(view, editor);
    closeEditor(view, editor, QAbstractItemDelegate::NoHint);
  }
  const QPersistentModelIndex refused = refusedCell_;
  refusedCell_ = QPersistentModelIndex();
  if (refused.isValid()) setCurrentCell(refused.row(), refused.column());
}

void DataGrid::stepEditor(const QPointer<QLineEdit>& edit, const QPersistentModelIndex& index, double delta) {
  if (!edit || !index.isValid() || !openEditor(edit)) return;
  bool ok = true;
  // Starts from the typed text, read in the C locale, when the text was changed, otherwise from
  // the cell's value; text that isn't a number steps nothing.
  const double from = edit->isModified() ? QLocale::c().toDouble(edit->text().trimmed(), &ok) : db::toNumber(index.data(Qt::EditRole));
  if (!ok) return;
  const double value = from + delta;
  const GridColumn& col = columns_[index.column()];
  // The column's check can refuse the new value, and then the cell stays as it was.
  if (col.upDownAllowed && !col.upDownAllowed(index.row(), value)) return;
  // The value goes into the cell at once, formatted: 2.5 plus a step of 0.5 with format "0.00"
  // writes "3.00".
  model_->setData(model_->index(index.row(), index.column()), formatNumber(value, index.column()), Qt::EditRole);
  if (edit && openEditor(edit)) {
    // The editor then shows the cell's new text and is marked unmodified, so closing it writes
    // nothing again.
    edit->setText(index.data(Qt::DisplayRole).toString());
    edit->setModified(false);
  }
}

// Sends no signal: flags() and the key handling read it each time.
void DataGrid::setReadOnly(bool on) { readOnly_ = on; }

void DataGrid::setMinimumRows(int rows) {
  minimumRows_ = std::max(0, rows);
  updateGeometry();
}

QSize DataGrid::minimumSizeHint() const {
  QSize s = QWidget::minimumSizeHint();
  if (minimumRows_ <= 0 || !view_) return s;
  // Room for the frame, the titles, minimumRows_ rows and a horizontal scroll bar, plus the footer
  // when it is shown.
  int h = 2 * view_->frameWidth() + view_->horizontalHeader()->sizeHint().height() +
          minimumRows_ * view_->verticalHeader()->defaultSectionSize() + view_->horizontalScrollBar()->sizeHint().height();
  if (!footer_->isHidden()) h += footer_->sizeHint().height();
  s.setHeight(std::max(s.height(), h));
  return s;
}

QSize DataGrid::sizeHint() const { return QWidget::sizeHint().expandedTo(minimumSizeHint()); }

void DataGrid::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::FontChange || closing_ || !view_) return;
  // Rows as tall as the grid's font needs (a form that grows on a larger screen grows its rows).
  const int h = QFontMetrics(font()).height() + 8;
  view_->verticalHeader()->setDefaultSectionSize(h);
  frozenView_->verticalHeader()->setDefaultSectionSize(h);
  updateGeometry();
}

void DataGrid::rowSetCurrentChanged(int row) {
  // Ignored while syncing_ is set (the change came from the view), for a negative row, or when the
  // view is already on that row. The view keeps its column, or takes the first visible one.
  if (closing_ || syncing_ || row < 0) return;
  const QModelIndex cur = view_->currentIndex();
  if (cur.isValid() && cur.row() == row) return;
  const int col = cur.isValid() ? cur.column() : firstVisibleColumn();
  if (col < 0) return;
  syncing_ = true;
  setCurrentCell(row, col);
  syncing_ = false;
}

void DataGrid::viewCurrentChanged(const QModelIndex& current) {
  if (closing_) return;
  // The view's row goes to the row set unless the change came from the row set. currentCellChanged
  // is emitted in every case, with -1, -1 for no cell.
  if (!syncing_ && rows_ && current.isValid() && current.row() != rows_->currentRow()) {
    syncing_ = true;
    rows_->setCurrentRow(current.row());
    syncing_ = false;
  }
  emit currentCellChanged(current.row(), current.column());
}

}  // namespace till::ui
