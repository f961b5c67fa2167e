#pragma once
// "结算金额分配": the return's settlement (frontdesk/returns/ReturnSettlement.h) over its settlement lines. The
// amount column is typed; the grid's two footer rows "合计" and "余款" follow. "确定(F1或+)" (button, F1 or "+")
// confirms, "重置(F2)" makes the lines again, Esc or the close button leave no settlement on a
// return that is not audited. Enter in the grid moves to the next line, after the last the first.
// The window's class TFormAssignJE1 keeps the form's code, the name the back office knows it by.

#include "frontdesk/returns/ReturnSettlement.h"

#include <QDialog>

class QKeyEvent;
class QPushButton;

namespace till::ui {
class DataGrid;
}

namespace till::frontdesk {

class TFormAssignJE1 : public QDialog {
  Q_OBJECT
 public:
  TFormAssignJE1(ReturnSettlement& settlement, QWidget* owner = nullptr);
  ~TFormAssignJE1() override;

  // CreateForSettlement: shown modally over the caller's header and lines; true on OK.
  static bool CreateForSettlement(QWidget* owner, ReturnSettlement& settlement);

  ui::DataGrid* grid = nullptr;
  QPushButton* btOK = nullptr;        // "确定(F1或+)"
  QPushButton* btReset = nullptr;     // "重置(F2)"

 private:
  bool ownKey(QKeyEvent* k);
  void confirm();
  void reset();
  void showSums();

  ReturnSettlement& s_;
};

}  // namespace till::frontdesk
