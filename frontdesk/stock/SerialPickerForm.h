#pragma once
// "[串号.卡号]选择窗口" (TFormInputCHKH2): the stock rows of one goods item in one department
// (frontdesk/stock/SerialPicker.h) with the filter "串号卡号过滤(F1)：", the tick column in mode 0 and the
// quantity footer. "确定(&O)", "+", a double click and Enter in a filter box that holds text
// confirm; Esc cancels. Callers read the picked rows through PickSerials.

#include "frontdesk/stock/SerialPicker.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace till::ui {
class DataGrid;
}

namespace till::frontdesk {

class TFormInputCHKH2 : public QDialog {
  Q_OBJECT
 public:
  ~TFormInputCHKH2() override;
  // CreateForLine: the line gives the goods code and colour; the stock department; the mode.
  TFormInputCHKH2(QWidget* owner, const db::RowSet& line, const QString& stockDept, int mode);
  TFormInputCHKH2(QWidget* owner, const QString& goodsCode, const QString& colour, const QString& stockDept, int mode);

  SerialPicker& picker() { return picker_; }

  QLineEdit* Edit_Filter = nullptr;
  ui::DataGrid* grid = nullptr;
  QPushButton* btOK = nullptr;
  QPushButton* btExit = nullptr;

  // Confirming: `tickCurrent` for "+", a double click and Enter in the filter box.
  void confirm(bool tickCurrent);

 private:
  void build();
  void applyFilter();

  SerialPicker picker_;
};

// Shows the picker of the line's current row modally; true with the picked rows (in the table's
// order) when it was confirmed with at least one.
bool PickSerials(QWidget* owner, const db::RowSet& line, const QString& stockDept, int mode,
                 std::vector<SerialPick>& picks);
// The same in single-choice mode (the split-off's item on its header): the row chosen.
bool PickOneSerial(QWidget* owner, const db::RowSet& line, const QString& stockDept, SerialPick& pick);

}  // namespace till::frontdesk
