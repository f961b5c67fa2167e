#pragma once
// The column layout editor "表栏设置": an operator's captions, widths and shown columns of one
// grid (GG_TB_GS) and its number of frozen columns (GG_TB_LS), saved under the right SetupBL.
// The window's class TFormSetDisplayStyle keeps the form's code, the name the back office knows it by.

#include "core/db/RowSet.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QSpinBox;

namespace till {

namespace ui {
class DataGrid;
}

// What the editor decides, without widgets.
class DisplayStyleEditor {
 public:
  DisplayStyleEditor(ui::DataGrid* grid, const QString& layoutName, const QString& extraCostFields);

  // The operator's rows of the layout; without any, one per column (tag not 1) from the grid.
  // Existing rows take the grid's current widths. Then the frozen-columns row.
  void load();
  db::RowSet& columns() { return columns_; }
  db::RowSet& frozen() { return frozen_; }
  int frozenCount() const;
  void setFrozenCount(int count);

  // "保存[&S]": both tables in one transaction, after the right SetupBL (asked once per dialog).
  bool save(QWidget* window);
  // "清空[&D]": every column row of the layout is marked for deletion (same right).
  bool clear(QWidget* window);
  // Closing: captions to the grid; refused ("显示列不能少于" n "！") while no more columns are
  // shown than frozen; otherwise the grid freezes the count and, with the right, takes the rows'
  // widths and visibility. False keeps the dialog open.
  bool close(QWidget* window);

 private:
  bool rightPassed(QWidget* window);
  bool costColumn(int gridColumn) const;

  QPointer<ui::DataGrid> grid_;
  QString layoutName_;
  QString extraCost_;
  db::RowSet columns_;
  db::RowSet frozen_;
  bool rightPassed_ = false;
};

class TFormSetDisplayStyle : public QDialog {
  Q_OBJECT
 public:
  // CreateForGrid: the editor of one grid's layout.
  TFormSetDisplayStyle(QWidget* owner, ui::DataGrid* grid, const QString& layoutName, const QString& extraCostFields);
  ~TFormSetDisplayStyle() override;

  DisplayStyleEditor& editor() { return editor_; }
  ui::DataGrid* grid() const { return rowsGrid_; }
  QSpinBox* frozenBox() const { return frozenBox_; }

  void reject() override;  // Esc and "退出[&E]" close through the editor's checks

 private:
  DisplayStyleEditor editor_;
  ui::DataGrid* rowsGrid_ = nullptr;
  QSpinBox* frozenBox_ = nullptr;
};

}  // namespace till
