#pragma once
// The shift handover form TFormXS_JBD ("交接班单"): the counted documents, the cash and the
// settlement by payment method of the cashier's shift, the successor with his password, the
// confirmation, the handover sheet, the reports and the deletion of held tickets. What it decides
// lives in frontdesk/shift/Handover.h. Esc closes it, F8 opens the cash drawer, Enter moves on.

#include "core/print/PrintFormats.h"
#include "frontdesk/shift/Handover.h"

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class DataGrid;
class FieldEdit;
class LookupCombo;
}  // namespace ui

class TFormXS_JBD : public QDialog {
  Q_OBJECT
 public:
  // The form for the place named in its log rows (the main menu passes "前台"); null (after the
  // message) when it cannot open: no free number, or the database failed.
  static TFormXS_JBD* CreateForPlace(QWidget* owner, const QString& place);
  ~TFormXS_JBD() override;

  Handover& handover() { return *logic_; }

  QLineEdit* Edit_ID;
  ui::FieldEdit* DBEdit_RQ;
  ui::FieldEdit* DBEdit_BZ;
  ui::LookupCombo* DBLookupComboboxEh_GBR;
  QLineEdit* Edit_Password;
  ui::FieldEdit* DBEdit_GBR;
  ui::FieldEdit* DBEdit_CSJE;
  ui::FieldEdit* DBEdit_YYJE;
  ui::FieldEdit* DBEdit_QXJE;
  ui::FieldEdit* DBEdit_LCXJ;
  ui::DataGrid* DBGridEh_KD;  // "开单情况"
  ui::DataGrid* DBGridEh_JS;  // "结算情况"
  QCheckBox* CheckBox1;
  QPushButton* btJB;
  QPushButton* btPrint;
  QPushButton* btJBJL;
  QPushButton* btDJMX;
  QPushButton* btSPMX;
  QPushButton* btSCGD;
  QPushButton* btGS;
  QPushButton* btTC;
  QLabel* Label_F8;

  void btJBClick();
  void btPrintClick();
  void btJBJLClick();
  void btDJMXClick();
  void btSPMXClick();
  void btSCGDClick();
  void btGSClick();

  // FormClose: after a confirmation the login state passes to the successor; the result is OK
  // exactly then.
  void done(int r) override;

 private:
  TFormXS_JBD(QWidget* owner, const QString& place, std::unique_ptr<Handover> logic);
  void loadPrintFormat();
  void showNumber();

  std::unique_ptr<Handover> logic_;
  QString place_;
  DocumentPrintFormat format_;
  bool closed_ = false;
};

// The main menu's "3.前台交班": the form for the place, shown modally and freed. True when a
// handover was confirmed (the login state is the successor's then).
bool ShowHandover(QWidget* owner, const QString& place);

}  // namespace till
