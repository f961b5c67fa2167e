/*
 * Splits the print-format chooser into PrintFormatChoice, which holds the values without widgets,
 * and the dialog TFormPrintFormat_ALL, which shows them. open() reads the kind's GG_PZ row and,
 * for anybody but the administrator, lets PrintFormat.ini override it. The dialog copies choice_
 * into its boxes, and its buttons act on files through resolve() and take(). done() writes the
 * boxes back into choice_ and calls save() once, guarded by kept_, so every way of closing keeps
 * the values.
 */
#include "core/print/PrintFormatForm.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/IniFile.h"
#include "core/keys/KeyFilter.h"
#include "core/print/PrintFormats.h"
#include "core/print/ReceiptFormatForm.h"
#include "core/print/ReportDesignForm.h"
#include "core/rules/Numbers.h"
#include "core/rules/Rights.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace till {
namespace {

const QString kFileName = QStringLiteral("FileName");
const QString kPreview = QStringLiteral("Preview");
const QString kAllRows = QStringLiteral("AllRows");
const QString kAllCopies = QStringLiteral("AllCopies");

// A number column of the row as the boxes show it; `whenNull` for a null value.
QString numberBox(const db::Rows& row, const QString& col, const QString& whenNull) {
  // whenNull covers three cases: no row at all, a row without the column, or a null value. With no
  // GG_PZ row, AllCopies shows "1".
  if (row.empty() || !row.hasColumn(col) || row.value(0, col).isNull()) return whenNull;
  return QString::number(row.integer(0, col));
}

}  // namespace

// ---------------------------------------------------------------- the choice

void PrintFormatChoice::open(const QString& k) {
  kind = k;
  admin = IsAdministrator();
  // SQL_1 is a shared query: later calls that reuse it, such as PrintFormatMode, replace these
  // rows, so every value needed is copied out in this method.
  Query& q = FormDM->SQL_1;
  q.open(QStringLiteral("select * from GG_PZ where ShortName=?"), {kind});
  const db::Rows& row = q.rows();
  hasRow = !row.empty();
  fullName = hasRow ? row.text(0, QStringLiteral("FullName")) : QString();
  id = hasRow ? row.integer(0, QStringLiteral("ID")) : 0;
  // root is empty when FullName reduces to no file name. mkpath is skipped then, and take()
  // refuses to keep anything.
  root = CustomFormatFolder(fullName);
  if (!root.isEmpty()) QDir().mkpath(root);
  // Puts the shipped formats into the kind's default folder, so browseFolder() and resolve() can
  // find them.
  if (hasRow) InstallDefaultFormat(kind, fullName);
  showRows = KindHasLinesPerPage(kind);
  showCopies = KindHasCopies(kind);

  const QString rowFile = hasRow ? row.text(0, kFileName) : QString();
  const bool rowPreview = hasRow && row.flag(0, kPreview);
  const IniFile& ini = *app().PrintFormatIni;
  // The administrator sees the row's name. Anybody else sees the ini value, with the row's name as
  // the fallback when the ini has none for this kind.
  storedFileName_ = admin ? rowFile : ini.readString(kind, kFileName, rowFile);
  // fileName is the bare name the box shows; storedFileName_ keeps the exact stored text so
  // storedName() can write it back unchanged.
  fileName = safeFileName(storedFileName_);
  preview = admin ? rowPreview : ini.readBool(kind, kPreview, rowPreview);
  // An ini value that exists wins even when it is empty. Only a missing ini value falls back to
  // the row's number.
  allRows = ini.valueExists(kind, kAllRows) ? ini.readString(kind, kAllRows) : numberBox(row, kAllRows, QStringLiteral("0"));
  allCopies =
      ini.valueExists(kind, kAllCopies) ? ini.readString(kind, kAllCopies) : numberBox(row, kAllCopies, QStringLiteral("1"));
}

QString PrintFormatChoice::caption() const {
  return QStringLiteral("<<") + fullName + QStringLiteral(">>打印格式设置") +
         (admin ? QStringLiteral(" ( 全局打印格式 )") : QStringLiteral(" ( 自定义打印格式 )"));
}

QString PrintFormatChoice::resolve(const QString& name) const { return ResolveFormatFile(name, fullName); }

QString PrintFormatChoice::browseFolder() const {
  const QString shipped = DefaultFormatFolder(fullName);
  // A fresh install with an empty custom folder starts browsing among the shipped formats. Once
  // root holds any file, or when either folder is unknown, browsing starts in root.
  if (root.isEmpty() || shipped.isEmpty() || !QDir(root).isEmpty(QDir::Files)) return root;
  return shipped;
}

QString PrintFormatChoice::take(const QString& chosen, QWidget* parent) {
  const QFileInfo fi(chosen);
  const QString bare = safeFileName(fi.fileName());
  // An empty result tells btBrowseClick to leave the box as it is.
  if (bare.isEmpty() || root.isEmpty()) return {};
  const QString dir = QDir::cleanPath(fi.absolutePath());
  // Files already in root or in the default folder need no copy: resolve() finds them by their
  // bare name.
  if (dir == QDir::cleanPath(root) || dir == QDir::cleanPath(DefaultFormatFolder(fullName))) return bare;
  const QString target = root + bare;
  // When the operator declines to replace the file, the bare name is still returned, so the box
  // names the file already in root.
  if (QFileInfo::exists(target) &&
      !ui::askYesNo(QStringLiteral("打印格式文件(") + target + QStringLiteral(")已存在，是否替换？"), QStringLiteral("提示："), false,
                    parent))
    return bare;
  QFile in(chosen);
  QString error;
  if (!in.open(QIODevice::ReadOnly)) error = in.errorString();
  else if (!writeFileAtomically(target, in.readAll(), &error)) error = error.isEmpty() ? QStringLiteral("不能写入") : error;
  if (!error.isEmpty()) {
    ui::error(QStringLiteral("复制打印格式文件失败！原因：") + error, QStringLiteral("提示："), parent);
    return {};
  }
  return bare;
}

// Example: stored "X/A.rtpl" with box "A.rtpl" reduces to the same bare name, so "X/A.rtpl" is
// written back. Box "B.rtpl" writes "B.rtpl".
QString PrintFormatChoice::storedName() const {
  const QString bare = safeFileName(fileName);
  return bare == safeFileName(storedFileName_) ? storedFileName_ : bare;
}

bool PrintFormatChoice::save(QString* error) {
  // The lambda returns false, so `ok || failed(...)` yields true on success and false, with the
  // reason set, on failure.
  auto failed = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (!admin) {
    IniFile& ini = *app().PrintFormatIni;
    bool ok = ini.writeString(kind, kFileName, storedName()) && ini.writeBool(kind, kPreview, preview);
    // Lines per page and copies are written only for kinds that show these boxes.
    if (showRows) ok = ok && ini.writeString(kind, kAllRows, allRows.trimmed());
    if (showCopies) ok = ok && ini.writeString(kind, kAllCopies, allCopies.trimmed());
    return ok || failed(ini.lastError());
  }
  // An administrator with no row or no positive ID has nothing to update, and this counts as
  // success.
  if (!hasRow || id <= 0) return true;
  db::Database& db = mainDb();
  QString sql = QStringLiteral("update GG_PZ set Preview=?,AllRows=?,AllCopies=?");
  QVariantList args{preview ? 1 : 0, StrToIntSafe(allRows.trimmed()), StrToIntSafe(allCopies.trimmed())};
  const QString path = resolve(fileName);
  const auto extension = [](const QString& name) { return QFileInfo(safeFileName(name)).suffix().toLower(); };
  // When the resolved file exists, its bytes are uploaded together with the name and the server's
  // date.
  if (!path.isEmpty() && QFileInfo(path).isFile()) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return failed(f.errorString());
    const QByteArray bytes = f.readAll();
    sql += QStringLiteral(",FileName=?,AddDate=?,FileData=?");
    args << storedName() << GetServerDate() << bytes;
  } else if (extension(fileName) == extension(storedFileName_)) {
    // The tills name their copy of the uploaded bytes by this file's extension: a name of another
    // kind waits for its file, so the bytes already uploaded keep the name they belong to.
    sql += QStringLiteral(",FileName=?");
    args << storedName();
  }
  sql += QStringLiteral(" where ID=?");
  args << id;
  try {
    // This throws db::DbError, which is caught below and turned into the false result with its
    // text.
    db.execOne(sql, args, QStringLiteral("打印格式[") + kind + QStringLiteral("]已不存在"));
  } catch (const db::DbError& e) {
    return failed(e.text());
  }
  return true;
}

// ---------------------------------------------------------------- the form

QStringList PrintFormatHelpLines() {
  // The empty QString becomes a blank line between the two sections when the lines are joined with
  // '\n' in the constructor.
  return {
      QStringLiteral("一、按钮说明"),
      QStringLiteral("  1、[浏览]：选择打印格式文件。报表格式文件(*.rtpl)用报表打印，"
                     "其它文件(如*.xpf)是小票打印格式文件。"),
      QStringLiteral("  2、[设计]：打开所选的打印格式文件进行设计。报表格式用报表设计器，"
                     "小票打印格式用小票打印格式设计。"),
      QStringLiteral("  3、小票打印格式文件用于小票打印机，不需要安装打印机驱动程序(端口选“驱动”时除外)。"),
      QStringLiteral("  4、每页打印行数用于固定行数的打印格式(如套打的单据)，每页打印到该行数后换页。"),
      QStringLiteral("  5、管理员设置的是全局打印格式，退出时打印格式文件上传到数据库，各前台下次打印时自动使用。"),
      QString(),
      QStringLiteral("二、报表设计器"),
      QStringLiteral("  1、左边选择栏(标题栏、页头栏、列头栏、明细栏、汇总栏、页脚栏)，中间选择栏中的项目，"
                     "右边修改项目的内容、位置(毫米)、字体、对齐和边框。"),
      QStringLiteral("  2、项目内容中用[]标识打印变量，如[TITLE]、[SQL_ZB.[ID]]、[SQL_MX.[SPMC]]、第[PAGE#]页。"),
      QStringLiteral("  3、Tab键到下一个输入框，Enter键到下一个输入框，鼠标单击选择栏和项目；"
                     "[预览]查看效果，[保存]保存格式文件。"),
  };
}

// Any family other than "DJ" (case-insensitive) yields nullptr, so callers must check the family
// or the pointer.
TFormPrintFormat_ALL* TFormPrintFormat_ALL::CreateForFormat(QWidget* owner, const QString& family, const QString& kind) {
  if (family.compare(u"DJ", Qt::CaseInsensitive) != 0) return nullptr;
  return new TFormPrintFormat_ALL(owner, kind);
}

TFormPrintFormat_ALL::TFormPrintFormat_ALL(QWidget* owner, const QString& kind) : QDialog(owner) {
  setObjectName(QStringLiteral("FormPrintFormat_ALL"));
  // The choice is opened before any widget is built, because every box starts from its values. A
  // database error thrown here stops construction before any widget exists.
  choice_.open(kind);
  setWindowTitle(choice_.caption());
  ui::installEnterToNext(this);

  Label_Root = new QLabel(QDir::toNativeSeparators(choice_.root), this);
  Label_Root->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Edit_FileName = new QLineEdit(choice_.fileName, this);
  btBrowse = new QPushButton(QStringLiteral("浏览[&B]"), this);
  btDesign = new QPushButton(QStringLiteral("设计[&D]"), this);
  CheckBox_Preview = new QCheckBox(QStringLiteral("打印前预览"), this);
  CheckBox_Preview->setChecked(choice_.preview);
  Label_AllRows = new QLabel(QStringLiteral("每页打印行数："), this);
  Edit_AllRows = new QLineEdit(choice_.allRows, this);
  Label_AllCopies = new QLabel(QStringLiteral("打印份数："), this);
  Edit_AllCopies = new QLineEdit(choice_.allCopies, this);
  Memo_Help = new QPlainTextEdit(this);
  Memo_Help->setReadOnly(true);
  Memo_Help->setFocusPolicy(Qt::NoFocus);
  Memo_Help->setPlainText(PrintFormatHelpLines().join(u'\n'));
  btExit = new QPushButton(QStringLiteral("退出[&E]"), this);
  // With Enter moving to the next input, an auto-default button would catch Enter instead, so all
  // three buttons have auto-default turned off.
  for (QPushButton* b : {btBrowse, btDesign, btExit}) b->setAutoDefault(false);
  connect(btBrowse, &QPushButton::clicked, this, &TFormPrintFormat_ALL::btBrowseClick);
  connect(btDesign, &QPushButton::clicked, this, &TFormPrintFormat_ALL::btDesignClick);
  // Exit rejects the dialog, but done() still saves, so leaving by Exit, Escape or the close box
  // keeps the values.
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("系统默认的打印格式存放位置是："), this), 0, 0);
  grid->addWidget(Label_Root, 0, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("打印格式文件："), this), 1, 0);
  grid->addWidget(Edit_FileName, 1, 1);
  grid->addWidget(btBrowse, 1, 2);
  grid->addWidget(btDesign, 1, 3);
  grid->addWidget(CheckBox_Preview, 2, 1);
  grid->addWidget(Label_AllRows, 3, 0);
  grid->addWidget(Edit_AllRows, 3, 1);
  grid->addWidget(Label_AllCopies, 4, 0);
  grid->addWidget(Edit_AllCopies, 4, 1);
  // Hidden boxes still carry their text. save() skips them only on the ini path; the
  // administrator's update writes both numbers.
  Label_AllRows->setVisible(choice_.showRows);
  Edit_AllRows->setVisible(choice_.showRows);
  Label_AllCopies->setVisible(choice_.showCopies);
  Edit_AllCopies->setVisible(choice_.showCopies);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btExit);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(Memo_Help, 1);
  layout->addLayout(buttons);

  setTabOrder(Edit_FileName, btBrowse);
  setTabOrder(btBrowse, btDesign);
  setTabOrder(btDesign, CheckBox_Preview);
  setTabOrder(CheckBox_Preview, Edit_AllRows);
  setTabOrder(Edit_AllRows, Edit_AllCopies);
  setTabOrder(Edit_AllCopies, btExit);
  resize(640, 420);
  Edit_FileName->setFocus();
}

// ui::DropChildWidgets runs on the child widgets while this object is being destroyed.
TFormPrintFormat_ALL::~TFormPrintFormat_ALL() { ui::DropChildWidgets(this); }

void TFormPrintFormat_ALL::btBrowseClick() {
  ui::FileDialog d;
  d.title = QStringLiteral("选择“") + choice_.fullName + QStringLiteral("”打印格式文件");
  d.directory = choice_.browseFolder();
  d.defaultSuffix = QStringLiteral("rtpl");
  d.filter = QStringLiteral("报表格式文件 (*.rtpl);;小票打印格式文件 (*.xpf);;所有文件 (*)");
  const QString chosen = ui::messages().chooseFile(d, this);
  // A cancelled file dialog returns an empty string and changes nothing.
  if (chosen.isEmpty()) return;
  const QString name = choice_.take(chosen, this);
  // An empty name from take() means nothing could be kept, so the box stays as it is.
  if (!name.isEmpty()) Edit_FileName->setText(name);
}

void TFormPrintFormat_ALL::btDesignClick() {
  // The design button uses the box's current, unsaved text, so a typed name is designed before it
  // is kept.
  const QString path = choice_.resolve(Edit_FileName->text());
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    ui::warning(choice_.fullName + QStringLiteral("格式文件(") + path + QStringLiteral(")不存在！"), QStringLiteral("提示："), this);
    return;
  }
  if (RefuseUnsupportedFormat(path, this)) return;
  // Files of the report type open in the report designer, and everything else that passed the
  // refusal opens in the receipt-format designer. The unique_ptr deletes each form after its modal
  // run.
  if (printFormatType(path) == PrintFormatType::Report) {
    std::unique_ptr<TFormReportDesign> form(TFormReportDesign::CreateForFile(this, path));
    form->exec();
  } else {
    std::unique_ptr<TFormSetupXPFormat> form(TFormSetupXPFormat::CreateForFile(this, path));
    form->exec();
  }
}

// kept_ makes the save happen once, even if done() is called again for the same dialog.
void TFormPrintFormat_ALL::done(int result) {
  if (!kept_) {
    kept_ = true;
    // Only the file name is trimmed here; save() trims the two numbers.
    choice_.fileName = Edit_FileName->text().trimmed();
    choice_.preview = CheckBox_Preview->isChecked();
    choice_.allRows = Edit_AllRows->text();
    choice_.allCopies = Edit_AllCopies->text();
    QString error;
    // A failed save is reported, but the dialog still closes with the given result.
    if (!choice_.save(&error)) ui::error(QStringLiteral("保存失败！原因：") + error, QStringLiteral("提示："), this);
  }
  QDialog::done(result);
}

bool SetupPrintFormat(const QString& family, const QString& kind, QWidget* parent) {
  if (family.compare(u"DJ", Qt::CaseInsensitive) != 0) return false;
  // PrintFormatMode() returns "2" for the administrator as well, so the !IsAdministrator() test is
  // what lets him through while other operators set to "2" are refused.
  if (!IsAdministrator() && PrintFormatMode() == u"2") {
    ui::warning(QStringLiteral("您在[基础资料->员工资料->") + QStringLiteral("单据打印格式") +
                    QStringLiteral("]中设置的是使用[全局打印格式]。") + QStringLiteral("\r") + QStringLiteral("\r") +
                    QStringLiteral("您无权进行[打印格式设置(即自定义格式)]操作！"),
                QStringLiteral("提示"), parent);
    return false;
  }
  // The family was checked above, so CreateForFormat does not return nullptr here.
  std::unique_ptr<TFormPrintFormat_ALL> form(TFormPrintFormat_ALL::CreateForFormat(parent, family, kind));
  form->exec();
  return true;
}

}  // namespace till
