#pragma once
// The data grid of every list and document form: a table view over a row set with its own list
// of columns (field, caption, width, visibility, read-only flag, title colour, tag, display
// format, editor), a footer row of sums, counts and captions that follows the rows, leading
// columns that stay in place when the grid scrolls sideways, and the grid's current row kept in
// step with the row set's. Enter stays in the grid (it moves to the next cell by default). A text
// the row set refuses leaves its cell as it was: the reason shows once the editor is gone and the
// cursor stays on (or comes back to) the cell; typing into a selected cell starts its edit with the
// first key.

#include "core/db/RowSet.h"
#include "core/db/RowSetModel.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLineEdit;

namespace till::ui {

// Editable columns have blue titles; the tickets fix some columns with black ones.
QColor editableTitleColor();

// What a column's footer shows: nothing, the column's sum, a fixed text, or a text with the
// number of rows between `text` and `suffix` ("合计(记录:" 12 ")"). A text of several lines
// ("合计\n余款") gives the footer as many rows.
enum class FooterKind { None, Sum, Text, Count };
struct FooterCell {
  FooterKind kind = FooterKind::None;
  QString text;
  QString suffix;
};

// How a cell is edited: typed text, a check box over two stored values, or a drop-down list.
enum class CellEditor { Text, Check, Pick };

struct GridColumn {
  QString fieldName;
  QString caption;
  int width = 64;
  bool visible = true;
  bool readOnly = false;
  QColor titleColor;  // invalid: the header's own colour
  int tag = 0;        // 1 no layout row, 2 keeps its own number format, 99 never locked by the audit
  QString displayFormat;  // numbers "0.00" / "0."; dates "yyyy-MM-dd"; empty: the field's own text
  Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  FooterCell footer;
  CellEditor editor = CellEditor::Text;
  QString checkedValue = QStringLiteral("T");
  QString uncheckedValue = QStringLiteral("F");
  std::vector<std::pair<QVariant, QString>> pickList;  // stored value, shown text
  int pickRows = 20;  // rows the drop-down shows
  // The ellipsis button of a text cell's editor: the editor closes, then this runs for the row.
  std::function<void(int row)> ellipsis;
  // The up and down buttons of a number cell's editor (above 0): each adds or takes `upDownStep`
  // from the editor's number and sends the result through the cell's typed-text path, where
  // `upDownAllowed` lets the row take that value (always without it); else they do nothing.
  double upDownStep = 0;
  std::function<bool(int row, double value)> upDownAllowed;
};

// The width of a cell that shows `sample` in the widget's font (codes, barcodes, dates: the
// width follows the text the column holds, not a count of average characters).
int textCellWidth(const QWidget* w, const QString& sample);

// A column of a field; an editable one has the blue title.
GridColumn gridColumn(const QString& field, const QString& caption, int width, bool editable = false,
                      CellEditor editor = CellEditor::Text);

class DataGrid;

// The grid's columns over the row set's model: one model column per grid column.
class GridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit GridModel(DataGrid* grid);
  void setSource(db::RowSetModel* source);
  db::RowSetModel* source() const { return source_; }
  void columnsChanged();          // the column list changed: a new layout
  void columnChanged(int column); // one column's caption, colour, format or flags changed
  int sourceColumn(int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QModelIndex sourceIndex(const QModelIndex& index) const;
  void remap();

  DataGrid* grid_;
  QPointer<db::RowSetModel> source_;
  std::vector<int> map_;
};

class GridTableView;

// Editors of the cells: a line edit for text, a drop-down for pick lists. Enter typed into an
// editor ends the edit through the grid (the editor is not closed a second time later).
class GridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  GridDelegate(DataGrid* grid, GridTableView* view);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:

  DataGrid* grid_;
  GridTableView* view_;
};

// What both views of the grid share: the text of an editor reaches the row set and the editor
// closes through the grid, once each, whoever asks for it (Enter, Tab, a click elsewhere, the
// focus leaving, a form taking pending edits in).
class GridTableView : public QTableView {
  Q_OBJECT
 public:
  GridTableView(DataGrid* grid, QWidget* parent);
  bool baseEdit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    return QTableView::edit(index, trigger, event);
  }
  void baseCommitData(QWidget* editor) { QTableView::commitData(editor); }
  void baseCloseEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
  }

 protected:
  void commitData(QWidget* editor) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

  DataGrid* grid_;
};

class GridView;

// The view of the frozen columns, laid over the main view's left edge.
class FrozenView : public GridTableView {
  Q_OBJECT
 public:
  FrozenView(GridView* main, DataGrid* grid);

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  GridView* main_;
};

// The main view: every column, scrolled; keeps Enter and the grid's keys.
class GridView : public GridTableView {
  Q_OBJECT
 public:
  explicit GridView(DataGrid* grid);
  QModelIndex baseMoveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    return moveCursor(action, modifiers);
  }
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void updateGeometries() override;
};

class GridFooter;

class DataGrid : public QWidget {
  Q_OBJECT
 public:
  enum class EnterMode { NextCell, NextRow, Stay };

  explicit DataGrid(QWidget* parent = nullptr);
  ~DataGrid() override;

  // Shows a row set; without columns, one column per field of the row set (its label, width,
  // visibility, read-only flag and tag).
  void setRowSet(db::RowSet* rows, const QList<GridColumn>& columns = {});
  db::RowSet* rowSet() const { return rows_; }
  db::RowSetModel* rowSetModel() const { return rowModel_; }
  GridModel* gridModel() const { return model_; }

  // ---- columns (index = place in the grid's column list, from 0)
  void setColumns(const QList<GridColumn>& columns);
  int columnCount() const { return int(columns_.size()); }
  const GridColumn& column(int c) const { return columns_[c]; }
  int columnOf(const QString& fieldName) const;  // -1 when the grid has no column of that field
  // The column's field in the row set, or null when the row set has no such field.
  const db::FieldInfo* fieldOf(int c) const;
  bool isNumberColumn(int c) const;  // a decimal or float field
  void setColumn(int c, const GridColumn& column);
  void setColumnVisible(int c, bool visible);
  void setColumnReadOnly(int c, bool readOnly);
  void setColumnCaption(int c, const QString& caption);
  void setColumnTitleColor(int c, const QColor& color);
  void setColumnDisplayFormat(int c, const QString& format);
  void setColumnFooter(int c, const FooterCell& footer);
  // Widths are those of the grid's design (the operator's layout keeps them so); the views show
  // them times the grid's scale (dragged widths included).
  void setColumnWidth(int c, int width);
  int columnWidth(int c) const;
  // A form grown for a wider screen grows its columns and footer font by the same factor. 1 by
  // default.
  void setScale(double factor);
  double scale() const { return scale_; }

  // ---- frozen columns: the leading columns that stay in place when scrolling sideways
  // The first `count` shown columns are frozen.
  void setFrozenColumns(int count);
  int frozenColumns() const { return frozen_; }
  bool isFrozen(int c) const;

  // ---- footer
  void setFooterVisible(bool on);
  bool footerVisible() const;
  void setFooterFont(const QFont& font);
  // The text the footer shows under a column now.
  QString footerText(int c) const;

  // ---- cells
  int currentRow() const;
  int currentColumn() const;
  void setCurrentCell(int row, int column);
  // The shown text of a cell.
  QString cellText(int row, int column) const;
  // Deletes the row set's current row, also when the cursor has not moved since the rows were
  // opened. False when there is no row.
  bool deleteCurrentRow();
  // Back to the cell before, or on to the next one (Shift+Tab / Tab done as calls).
  bool stepCell(bool back);

  // ---- behaviour
  void setEnterMode(EnterMode m) { enterMode_ = m; }
  EnterMode enterMode() const { return enterMode_; }
  // Called first on Enter; true when it handled the key.
  void setEnterHandler(std::function<bool()> handler) { enterHandler_ = std::move(handler); }
  // The text colour of a row (an invalid colour: the view's own), e.g. grey for inactive rows.
  void setRowForeground(std::function<QColor(int row)> colour) { rowForeground_ = std::move(colour); }
  // Down on the last row and Insert add a row; Ctrl+Delete deletes the current row. Off by default.
  void setAllowAppend(bool on) { allowAppend_ = on; }
  bool allowAppend() const { return allowAppend_; }
  void setAllowDelete(bool on) { allowDelete_ = on; }
  bool allowDelete() const { return allowDelete_; }
  void setReadOnly(bool on);
  bool isReadOnly() const { return readOnly_; }
  // The grid asks for room for at least this many rows (with its titles, footer and scroll bar),
  // so the window it fills never cuts its rows short. 0 by default.
  void setMinimumRows(int rows);
  int minimumRows() const { return minimumRows_; }
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

  GridView* view() const { return view_; }
  FrozenView* frozenView() const { return frozenView_; }

 signals:
  void currentCellChanged(int row, int column);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  friend class GridModel;
  friend class GridView;
  friend class FrozenView;
  friend class GridTableView;
  friend class GridDelegate;
  friend class GridFooter;

  // An open cell editor, the view it lies in and the cell it edits; `refusal` holds the reason
  // the row set gave when it refused the editor's text.
  struct OpenEditor {
    QPointer<QWidget> editor;
    GridTableView* view = nullptr;
    QPersistentModelIndex index;
    QString refusal;
  };
  void editorOpened(GridTableView* view, QWidget* editor, const QModelIndex& index);
  // The entry of an editor its view still shows, or null (closed already, or dropped by a reset).
  OpenEditor* openEditor(const QWidget* editor);
  void commitEditor(GridTableView* view, QWidget* editor);
  void closeEditor(GridTableView* view, QWidget* editor, QAbstractItemDelegate::EndEditHint hint);
  // Enter typed into an editor: the grid's Enter (the move ends the edit), then the edit ends
  // where the move did not end it; a refused text puts the cursor back on its cell.
  void editorEnter(QWidget* editor);
  void editRefused(const QString& reason);

  void applyColumnToViews(int c);
  void applyAllColumns();
  void updateFrozenGeometry();
  void syncFrozenColumns();
  int frozenWidth() const;
  int shownWidth(int c) const;  // the column's width times the scale
  // Designed columns are never narrower than their titles.
  void fitTitles();
  bool handleEnter();
  // An up or down button of an open editor, run from the event loop: whatever the step shows
  // (a message of the row set's hooks) finds no editor in the middle of its click.
  void stepEditor(const QPointer<QLineEdit>& edit, const QPersistentModelIndex& index, double delta);
  void rowSetCurrentChanged(int row);
  void viewCurrentChanged(const QModelIndex& current);
  QString formatNumber(double v, int c) const;
  int firstVisibleColumn() const;

  QPointer<db::RowSet> rows_;
  db::RowSetModel* rowModel_ = nullptr;
  GridModel* model_ = nullptr;
  GridView* view_ = nullptr;
  FrozenView* frozenView_ = nullptr;
  GridFooter* footer_ = nullptr;
  QList<GridColumn> columns_;
  int frozen_ = 0;
  EnterMode enterMode_ = EnterMode::NextCell;
  std::function<bool()> enterHandler_;
  std::function<QColor(int row)> rowForeground_;
  bool allowAppend_ = false;
  bool allowDelete_ = false;
  bool readOnly_ = false;
  bool syncing_ = false;
  bool syncingFrozen_ = false;  // the frozen view's columns follow the main view's, not back
  bool closing_ = false;
  int minimumRows_ = 0;
  double scale_ = 1.0;
  std::optional<QFont> footerFont_;  // as set, before the scale
  std::vector<QMetaObject::Connection> rowConnections_;
  std::vector<OpenEditor> editors_;
  QWidget* committing_ = nullptr;  // the editor whose text is going to the row set
  QPersistentModelIndex refusedCell_;  // the cell of the last refused text
};

}  // namespace till::ui
