#pragma once
// The receipt-format editor: the port, the blank lines before and after, the paper cut and the
// three text areas of a receipt-format file (ReceiptFormat.h), with a help text of the codes.

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace till {

class IniFile;

class TFormSetupXPFormat : public QDialog {
  Q_OBJECT
 public:
  // Opens the file (created when it is saved) and loads it into the dialog; the caller shows it
  // modally and frees it.
  static TFormSetupXPFormat* CreateForFile(QWidget* owner, const QString& filePath);
  ~TFormSetupXPFormat() override;

  // Loads the file into the dialog.
  void ShowFile();

  const QString& filePath() const { return path_; }

  QComboBox* ComboBox_Port;
  QLineEdit* Edit_KH_BT;
  QLineEdit* Edit_KH_BW;
  QCheckBox* CheckBox_QZ_Auto;
  QPlainTextEdit* Memo_Title;
  QPlainTextEdit* Memo_Data;
  QPlainTextEdit* Memo_Footer;
  QPlainTextEdit* Memo_Help;
  QPushButton* btSave;
  QPushButton* btExit;

 private:
  TFormSetupXPFormat(QWidget* owner, const QString& filePath);
  void btSaveClick();

  QString path_;
  std::unique_ptr<IniFile> file_;
};

}  // namespace till
