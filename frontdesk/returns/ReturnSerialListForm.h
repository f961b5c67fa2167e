#pragma once
// "[串号.卡号]输入窗口": the serial list of a returned goods line (frontdesk/returns/ReturnSerialList.h). In
// batch mode ("S") the top panel fills a range ("起始串号(F1)：", "截止串号(F2)：",
// "批量输入(&I)", "全部删除(&D)"). "确定(&O)" or "+" closes with OK; Esc closes without; F3
// focuses the grid.
// The window's class TFormInputCHKH1 keeps the form's code, the name the back office knows it by.

#include "frontdesk/returns/ReturnSerialList.h"

#include <QDialog>

#include <memory>

class QKeyEvent;
class QLineEdit;
class QPushButton;
class QWidget;

namespace till::ui {
class DataGrid;
}

namespace till {
class RecordNavigator;
}

namespace till::frontdesk {

class TFormInputCHKH1 : public QDialog {
  Q_OBJECT
 public:
  TFormInputCHKH1(const QString& firstSerial, const QString& mode, QWidget* owner = nullptr);
  ~TFormInputCHKH1() override;

  // CreateForSerials: shown modally; true on OK with the serials in their order.
  static bool CreateForSerials(QWidget* owner, const QString& firstSerial, const QString& mode, QStringList& serials);

  SerialEntryList& list() { return list_; }

  QWidget* panelRange = nullptr;
  QLineEdit* Edit_Start = nullptr;   // "起始串号(F1)："
  QLineEdit* Edit_End = nullptr;     // "截止串号(F2)："
  QPushButton* btFill = nullptr;     // "批量输入(&I)"
  QPushButton* btDeleteAll = nullptr;// "全部删除(&D)"
  ui::DataGrid* grid = nullptr;
  RecordNavigator* navigator = nullptr;  // first, prior, next, last, add, delete
  QPushButton* btOK = nullptr;       // "确定(&O)"

 private:
  bool ownKey(QKeyEvent* k);
  void confirm();

  SerialEntryList list_;
};

}  // namespace till::frontdesk
