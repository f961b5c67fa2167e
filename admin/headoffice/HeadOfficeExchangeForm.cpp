/*
 * Builds and runs the shop's two-tab head-office exchange dialog: an upload tab with a
 * business-date range, a download tab, and a shared grid below them listing the tables of the
 * current tab, whose rows and ticks tables_ holds. Switching tabs runs loadPage, which saves
 * pending tick edits before loading the other tab's rows. Each start button also saves pending
 * edits, then hands the ticked tables to a short-lived HeadOfficeExchange that writes its log
 * lines into that tab's log box; download also drives a progress window per table. Closing through
 * done saves the two option check boxes and any pending edits once, then closes the row set. Every
 * db::DbError from tables_ or the exchange is caught in the slot and shown as a warning.
 */
#include "admin/headoffice/HeadOfficeExchangeForm.h"

#include "admin/headoffice/HeadOfficeConnectionForm.h"
#include "core/AppState.h"
#include "core/keys/KeyFilter.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"
#include "core/ui/Progress.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace till::admin {

namespace {

// Auto-default is off so that Enter inside the dialog does not press this button as the dialog's
// default.
QPushButton* transferButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  b->setAutoDefault(false);
  return b;
}

// Each date box starts at the business date in app() and shows year-month-day with a calendar
// popup.
QDateEdit* dateBox(QWidget* parent, const char* name) {
  auto* d = new QDateEdit(app().BusinessDate, parent);
  d->setObjectName(QLatin1String(name));
  d->setDisplayFormat(u"yyyy-MM-dd"_s);
  d->setCalendarPopup(true);
  return d;
}

// What a page holds below its own boxes: a check box, the start button and the log.
struct PageSpec {
  const char* checkName;
  QString checkCaption;
  bool checked;
  const char* startName;
  QString startCaption;
  const char* logName;
  QString logCaption;
};
// The widgets buildPage made, handed back so the constructor can store them in its members; each
// is created with the page as parent, so the page owns them.
struct PageParts {
  QCheckBox* check;
  QPushButton* start;
  QPlainTextEdit* log;
};

// Appends to `lay` after whatever it already holds (the upload tab's date row goes in first): a
// row with the check box on the left and the start button pushed right by a stretch, then the
// caption label and the read-only log.
PageParts buildPage(QWidget* page, QVBoxLayout* lay, const PageSpec& spec) {
  PageParts parts;
  parts.check = new QCheckBox(spec.checkCaption, page);
  parts.check->setObjectName(QLatin1String(spec.checkName));
  parts.check->setChecked(spec.checked);
  parts.start = transferButton(page, spec.startName, spec.startCaption);
  parts.log = new QPlainTextEdit(page);
  parts.log->setObjectName(QLatin1String(spec.logName));
  parts.log->setReadOnly(true);
  auto* row = new QHBoxLayout;
  row->addWidget(parts.check);
  row->addStretch();
  row->addWidget(parts.start);
  lay->addLayout(row);
  lay->addWidget(new QLabel(spec.logCaption, page));
  lay->addWidget(parts.log);
  return parts;
}

// Every db::DbError in this form goes through here, including those from upload and download,
// always prefixed with "读取数据失败！原因：".
void showError(const db::DbError& e, QWidget* parent) {
  ui::warning(u"读取数据失败！原因："_s + e.text(), u"提示："_s, parent);
}

}  // namespace

// The config is read once, only to give the two option check boxes their starting state.
TFormZT_Up_DownData::TFormZT_Up_DownData(QWidget* owner) : QDialog(owner), tables_(this) {
  setObjectName(u"FormZT_Up_DownData"_s);
  setWindowTitle(u"门店上传.下载数据"_s);
  const HeadOfficeConfig config = HeadOfficeConfig::load();

  // ---- page 1: upload
  auto* up = new QWidget(this);
  DateEdit1 = dateBox(up, "DateEdit1");
  DateEdit2 = dateBox(up, "DateEdit2");
  auto* upLay = new QVBoxLayout(up);
  auto* dates = new QHBoxLayout;
  dates->addWidget(new QLabel(u"业务日期范围："_s, up));
  dates->addWidget(DateEdit1);
  dates->addWidget(new QLabel(u"至"_s, up));
  dates->addWidget(DateEdit2);
  dates->addStretch();
  upLay->addLayout(dates);
  // The upload tab's option starts from config.wldw_upload; done writes its state back.
  const PageParts upParts = buildPage(up, upLay, {"CheckBox_WLDW", u"同时上传新增往来单位(会员)"_s, config.wldw_upload,
                                                  "btUpload", u"开始上传[&A]"_s, "Memo_Up", u"上传信息："_s});
  CheckBox_WLDW = upParts.check;
  btUpload = upParts.start;
  Memo_Up = upParts.log;

  // ---- page 2: download
  auto* down = new QWidget(this);
  // The download tab has no date row, so its layout is created inline and only holds what
  // buildPage adds.
  const PageParts downParts =
      buildPage(down, new QVBoxLayout(down), {"CheckBox_TJD", u"同时下载调价(促销)单"_s, config.tjd_download,
                                              "btDownload", u"开始下载[&A]"_s, "Memo_Down", u"下载信息："_s});
  CheckBox_TJD = downParts.check;
  btDownload = downParts.start;
  Memo_Down = downParts.log;

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(u"PageControl1"_s);
  PageControl1->addTab(up, u"1.门店上传业务数据"_s);
  PageControl1->addTab(down, u"2.门店下载基础数据"_s);

  // ---- the tables of the page
  Label_Tables = new QLabel(this);
  Label_Tables->setObjectName(u"Label_Tables"_s);
  CheckBox_All = new QCheckBox(u"选中"_s, this);
  CheckBox_All->setObjectName(u"CheckBox_All"_s);
  using ui::CellEditor;
  using ui::gridColumn;
  QList<ui::GridColumn> cols = {
      gridColumn(u"TableName"_s, u"表名"_s, 100),
      gridColumn(u"DisplayName"_s, u"说明"_s, 180),
      gridColumn(u"IsExecute"_s, u"选中"_s, 50, true, CellEditor::Check),
      gridColumn(u"IsType"_s, u"类别"_s, 50),
  };
  // When a row is ticked or unticked in the grid, the check column stores the string form of
  // tickValue(true) or tickValue(false), so the grid writes the same values that tables_ reads.
  cols[2].checkedValue = tickValue(true).toString();
  cols[2].uncheckedValue = tickValue(false).toString();
  DBGridEh1 = new ui::DataGrid(this);
  DBGridEh1->setObjectName(u"DBGridEh1"_s);
  DBGridEh1->setRowSet(&tables_.rows(), cols);
  auto* tableRow = new QHBoxLayout;
  tableRow->addWidget(Label_Tables);
  tableRow->addStretch();
  tableRow->addWidget(CheckBox_All);

  btConfig = transferButton(this, "btConfig", u"数据库配置[&S]"_s);
  btExit = transferButton(this, "btExit", u"退出[&E]"_s);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btConfig);
  buttons->addWidget(btExit);

  auto* top = new QVBoxLayout(this);
  top->addWidget(PageControl1);
  top->addLayout(tableRow);
  // Stretch factor 1 gives the grid any extra height of the dialog.
  top->addWidget(DBGridEh1, 1);
  top->addLayout(buttons);
  resize(640, 560);

  ui::installEnterToNext(this);
  // The tabs were added before this connection was made, so adding them ran no load; the first
  // load happens once, at the end of the constructor.
  connect(PageControl1, &QTabWidget::currentChanged, this, &TFormZT_Up_DownData::PageChange);
  connect(btUpload, &QPushButton::clicked, this, &TFormZT_Up_DownData::btUploadClick);
  connect(btDownload, &QPushButton::clicked, this, &TFormZT_Up_DownData::btDownloadClick);
  connect(btConfig, &QPushButton::clicked, this, &TFormZT_Up_DownData::btConfigClick);
  // Exit goes through reject, and from there through the done override, which does the saving.
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
  // Ticks or clears every row of the current tab. loadPage blocks this signal when it resets the
  // box, so switching tabs does not overwrite the rows' own ticks.
  connect(CheckBox_All, &QCheckBox::toggled, this, [this](bool on) {
    try {
      tables_.setAllTicked(on);
    } catch (const db::DbError& e) {
      showError(e, this);
    }
  });
  // Runs once every widget exists, loading the rows of tab 0.
  loadPage();
}

TFormZT_Up_DownData::~TFormZT_Up_DownData() { ui::DropChildWidgets(this); }

// Fills the caption with the current tab's title, e.g. "<<1.门店上传业务数据>>功能相关表：", then loads index 0
// as the upload page and any other index as the download page.
void TFormZT_Up_DownData::loadPage() {
  const int index = PageControl1->currentIndex();
  Label_Tables->setText(u"<<"_s + PageControl1->tabText(index) + u">>功能相关表："_s);
  {
    // The box shows ticked; the rows keep their own ticks.
    const QSignalBlocker block(CheckBox_All);
    CheckBox_All->setChecked(true);
  }
  try {
    // Pending tick edits belong to the rows currently shown, so they are written before load
    // replaces those rows.
    tables_.savePending();
    tables_.load(index == 0 ? ExchangePage::Upload : ExchangePage::Download);
  } catch (const db::DbError& e) {
    showError(e, this);
  }
}

// The index passed in is ignored; loadPage reads the current index from the tab widget itself.
void TFormZT_Up_DownData::PageChange(int) { loadPage(); }

// Clears the previous run's log and saves grid edits so that tickedTables reflects what is on
// screen. The date range and the member option go to Upload as they are; the exchange object and
// its logging lambda live only for this call.
void TFormZT_Up_DownData::btUploadClick() {
  Memo_Up->clear();
  try {
    tables_.savePending();
    HeadOfficeExchange exchange([this](const QString& line) { Memo_Up->appendPlainText(line); });
    exchange.Upload(tables_.tickedTables(), DateEdit1->date(), DateEdit2->date(), CheckBox_WLDW->isChecked());
  } catch (const db::DbError& e) {
    showError(e, this);
  }
}

// Same order as upload: clear the log, save pending ticks, then download the ticked tables, with
// the price-change option, through a local exchange object.
void TFormZT_Up_DownData::btDownloadClick() {
  Memo_Down->clear();
  try {
    tables_.savePending();
    HeadOfficeExchange exchange([this](const QString& line) { Memo_Down->appendPlainText(line); });
    // A progress window per table once it takes a moment, with "取消" to stop it.
    std::unique_ptr<ui::ProgressSteps> steps;
    QString shown;
    exchange.Download(tables_.tickedTables(), CheckBox_TJD->isChecked(),
                      [&](const QString& table, qint64 done, qint64 total) {
                        // Makes a new progress window for the first callback and whenever the
                        // table name changes. For example, calls (A,0,10), (A,5,10), (B,0,3)
                        // create a window for A, reuse it, then replace it with one for B, and
                        // assigning the new window destroys the old one.
                        if (!steps || table != shown) {
                          shown = table;
                          steps = std::make_unique<ui::ProgressSteps>(this, u"正在下载"_s + table + u"……"_s, total);
                        }
                        // The value step returns is handed back to Download as the callback's
                        // result.
                        return steps->step(done);
                      });
  } catch (const db::DbError& e) {
    showError(e, this);
  }
}

// Opens the head-office connection form modally on the stack and ignores its result.
void TFormZT_Up_DownData::btConfigClick() {
  TFormZT_JK_Database form(this);
  form.exec();
}

void TFormZT_Up_DownData::done(int r) {
  // closed_ makes the saving and closing run only on the first call, while QDialog::done runs on
  // every call.
  if (!closed_) {
    closed_ = true;
    // The config is loaded again so that only the two check fields change before saveChecks writes
    // them.
    HeadOfficeConfig config = HeadOfficeConfig::load();
    config.wldw_upload = CheckBox_WLDW->isChecked();
    config.tjd_download = CheckBox_TJD->isChecked();
    config.saveChecks();
    try {
      tables_.savePending();
    } catch (const db::DbError& e) {
      showError(e, this);
    }
    // The row set is closed after the last savePending, since the grid's rows are no longer needed
    // once the dialog ends.
    tables_.rows().close();
  }
  QDialog::done(r);
}

// The dialog lives on the stack for the modal run; its done override does the saving before exec
// returns.
void ShowUpDownData(QWidget* owner) {
  TFormZT_Up_DownData form(owner);
  form.exec();
}

}  // namespace till::admin
