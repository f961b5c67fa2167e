#pragma once
// "门店上传.下载数据": a shop's upload of its audited documents to the head office and the
// download of base data from it (main menu button 7, shop account sets only). What it does lives
// in admin/headoffice/HeadOfficeExchange.h.
// The window's class TFormZT_Up_DownData keeps the form's code, the name the back office knows it by.

#include "admin/headoffice/HeadOfficeExchange.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace till::ui {
class DataGrid;
}

namespace till::admin {

class TFormZT_Up_DownData : public QDialog {
  Q_OBJECT
 public:
  explicit TFormZT_Up_DownData(QWidget* owner = nullptr);
  ~TFormZT_Up_DownData() override;

  void done(int r) override;

 private:
  void PageChange(int index);
  void btUploadClick();
  void btDownloadClick();
  void btConfigClick();
  void loadPage();

  ExchangeTables tables_;
  QTabWidget* PageControl1;
  QDateEdit* DateEdit1;
  QDateEdit* DateEdit2;
  QCheckBox* CheckBox_WLDW;
  QPushButton* btUpload;
  QPlainTextEdit* Memo_Up;
  QCheckBox* CheckBox_TJD;
  QPushButton* btDownload;
  QPlainTextEdit* Memo_Down;
  QLabel* Label_Tables;
  ui::DataGrid* DBGridEh1;
  QCheckBox* CheckBox_All;
  QPushButton* btConfig;
  QPushButton* btExit;
  bool closed_ = false;
};

// Shows the exchange dialog modally over `owner`; a database error is shown.
void ShowUpDownData(QWidget* owner);

}  // namespace till::admin
