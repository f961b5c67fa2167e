#pragma once
// The front-desk settings "参数配置" of the main menu's button 9: this computer's cash drawer,
// customer display, card reader, input method, default payment method and ticket flags, with the
// device files behind the ports, the devices' write time-out, the payment program, the card
// reader's library and folder, the USB devices' folder and the web-service lines. Closing, saved
// or not, reloads the settings. The decisions live in admin/menu/TillSettings.h. The window fits a
// screen of 800×600.
// The window's class TFormSetupPosCS keeps the form's code, the name the back office knows it by.

#include "admin/menu/TillSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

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
  // The device box of a port box: the device file stored for the port shown, the usual one as
  // the hint; disabled for a route that is no port.
  static void showPortDevice(QLineEdit* device, const QString& port);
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
  QLineEdit* Edit_Card_Folder;  // CardReader/CardFolder
  QLineEdit* Edit_QX_Device;    // Devices/<drawer port>
  QLineEdit* Edit_GX_Device;    // Devices/<display port>
  QSpinBox* Spin_WriteTimeout;  // Devices/WriteTimeout
  QLineEdit* Edit_PayProgram;   // Public/PayProgram
  QSpinBox* Spin_PayTimeout;    // Public/PayTimeout
  QLineEdit* Edit_USB_Dir;      // Devices/USBDir
  QList<QLineEdit*> Edit_ServiceLines;  // Public/ServiceLineURL1…5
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
