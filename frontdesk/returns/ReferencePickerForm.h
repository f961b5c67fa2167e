#pragma once
// "参考单据": the reference picker (frontdesk/returns/ReferencePicker.h). The number box "单据编号：" finds
// documents by number prefix when it is left; the list "汇总[&H]" shows the audited documents of
// the dates, department and (with "限制往来单位") partner. "选中[&O]", a double click or
// Ctrl+Enter choose; Esc and "退出[&E]" close without a number. Mode 1 hides the number panel,
// mode 2 the dates, period, department, partner limit and tool buttons.
// The window's class TFormCX_CKDJ keeps the form's code, the name the back office knows it by.

#include "frontdesk/returns/ReferencePicker.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QWidget;

namespace till::ui {
class DataGrid;
}

namespace till::frontdesk {

class TFormCX_CKDJ : public QDialog {
  Q_OBJECT
 public:
  TFormCX_CKDJ(const QString& deptCode, const QString& partnerCode, const QString& table, const QString& kindCaption,
               int mode, QWidget* owner = nullptr);
  ~TFormCX_CKDJ() override;

  // CreateForReference: shown modally; the chosen number, empty when none.
  static QString CreateForReference(QWidget* owner, const QString& deptCode, const QString& partnerCode,
                                    const QString& table, const QString& kindCaption, int mode);

  ReferencePicker& picker() { return picker_; }
  const QString& chosenNumber() const { return picker_.Result; }

  QWidget* panelNumber = nullptr;
  QLineEdit* Edit_ID = nullptr;         // "单据编号："
  QWidget* panelRange = nullptr;
  QComboBox* cbPeriod = nullptr;
  QDateEdit* edFrom = nullptr;
  QDateEdit* edTo = nullptr;
  QComboBox* cbDept = nullptr;
  QCheckBox* ckLimitPartner = nullptr;  // "限制往来单位"
  QPushButton* btSummary = nullptr;     // "汇总[&H]"
  ui::DataGrid* grid = nullptr;
  QPushButton* btChoose = nullptr;      // "选中[&O]"
  QPushButton* btExit = nullptr;        // "退出[&E]"

  void done(int result) override;

 private:
  bool ownKey(QKeyEvent* k);
  void reload();
  void choose();
  void guarded(const std::function<void()>& work);

  ReferencePicker picker_;
};

}  // namespace till::frontdesk
