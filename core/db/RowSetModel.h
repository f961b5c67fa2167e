#pragma once
// A Qt item model over a row set, for the grids: one column per field (hidden fields stay columns;
// the view hides them, see applyVisibility), one row per row that is not deleted.
//   DisplayRole   the field's display text;  EditRole  the value;
//   UserRole      on a header: the field name; on a cell: the row's state (int of RowState);
//   TextAlignmentRole  numbers to the right.
// Editing goes through RowSet::setText for text (so text-entry hooks apply) and RowSet::setValue
// for other values; a refused value leaves the cell and emits editRefused with the reason.

#include "core/db/RowSet.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

class QTableView;

namespace till::db {

class RowSetModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit RowSetModel(RowSet* rows, QObject* parent = nullptr);

  RowSet* rowSet() const { return rows_; }
  // A read-only model refuses every edit (an audited document, a list without the edit right).
  void setReadOnly(bool on) { readOnly_ = on; }
  bool readOnly() const { return readOnly_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Column of a field name, or -1.
  int columnOf(const QString& name) const;
  // A title of this model's own for a column's header, in place of the field's title.
  void setColumnTitle(int column, const QString& title);
  // Hides the columns of invisible fields in the view and shows the others.
  void applyVisibility(QTableView* view) const;

 signals:
  void editRefused(const QString& reason);

 private:
  QPointer<RowSet> rows_;
  bool readOnly_ = false;
  QHash<int, QString> titles_;
};

}  // namespace till::db
