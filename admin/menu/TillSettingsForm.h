#pragma once
// The front-desk settings "参数配置" of the main menu's button 9: this computer's cash drawer,
// customer display, card reader, input method, default payment method and ticket flags. Closing,
// saved or not, reloads the settings. The decisions live in admin/menu/TillSettings.h.
// The window's class TFormSetupPosCS keeps the form's code, the name the back office knows it by.

#include "admin/menu/TillSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace till::db {
class RowSet;
}
namespace till::ui {
class LookupCombo;
}

namespace till::admin {

class TFormSetupPosCS : public QDialog {
  Q_OBJECT
 public:
  explicit TFormSetupPosCS(QWidget* parent = nullptr);
  ~TFormSetupPosCS() override;

  // The values as the boxes show them.
  PosSetup onScreen() const;

  void done(int r) override;

 private:
  void showSetup(const PosSetup& p);
  void paymentChosen();
  void btSaveClick();
  void btTestClick();

  db::RowSet* paymentMethods_;

  QComboBox* ComboBox_srf;
  ui::LookupCombo* DBLookupComboboxEh_JSFS;
  QLineEdit* st_jsfsmc;
  QComboBox* ComboBox_QX_FS;
  QComboBox* ComboBox_QX_BTL;
  QComboBox* ComboBox_QX_KZF;
  QComboBox* ComboBox_GX_XH;
  QComboBox* ComboBox_GX_DK;
  QComboBox* ComboBox_Card_XH;
  QComboBox* ComboBox_Card_DK;
  QLineEdit* Edit_Card_Lib;    // CardLibrary/<kind>
  QLineEdit* Edit_Card_Clock;  // Public/CardClockValue
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QCheckBox* CheckBox4;
  QCheckBox* CheckBox5;
  QPushButton* btSave;
  QPushButton* btTest;
  QPushButton* btSms;  // opens "短信帐户设置"
};

// Shows the settings dialog modally over `owner`.
void SetupPos(QWidget* owner);

}  // namespace till::admin
