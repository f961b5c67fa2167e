/*
 * Builds the upgrade dialog, fills its memo with the built-in script for the main connection's
 * engine, and runs whatever the memo holds through UpgradeAccountSet on the account set's database
 * and the local file, then reports the outcome. Showing or hiding the script resizes the dialog
 * around the memo while keeping it centred. A chosen script file replaces the memo's text, and the
 * last run's result stays in result_ for lastResult().
 */
#include "admin/accountsets/AccountSetUpgradeForm.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/keys/KeyFilter.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till::admin {

TFormZT_UpdateDB::~TFormZT_UpdateDB() { ui::DropChildWidgets(this); }

TFormZT_UpdateDB::TFormZT_UpdateDB(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FormZT_UpdateDB"));
  setWindowTitle(QStringLiteral("升级数据库(账套升级)"));
  auto* note = new QLabel(QStringLiteral("升级前请确认所有客户端已经退出，并做好数据备份。"), this);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setFixedHeight(235);
  ui::setTag(Memo1, ui::kTagKeepsEnter);
  // Falls back to SQLite when there is no data module or the main connection is closed, so the
  // memo still gets a script.
  const db::Engine engine = FormDM && FormDM->MainConnection.isOpen() ? FormDM->MainConnection.engine() : db::Engine::SQLite;
  Memo1->setPlainText(builtInUpgradeScript(engine).join(u'\n'));
  CheckBox_Show = new QCheckBox(QStringLiteral("显示脚本"), this);
  CheckBox_Show->setObjectName(QStringLiteral("CheckBox_Show"));
  btStart = new QPushButton(QStringLiteral("开始升级[&S]"), this);
  btStart->setObjectName(QStringLiteral("btStart"));
  btOpen = new QPushButton(QStringLiteral("打开脚本[&O]"), this);
  btOpen->setObjectName(QStringLiteral("btOpen"));
  btExit = new QPushButton(QStringLiteral("退出[&E]"), this);
  btExit->setObjectName(QStringLiteral("btExit"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CheckBox_Show);
  buttons->addStretch();
  for (QPushButton* b : {btStart, btOpen, btExit}) {
    // Without auto-default, a focused button does not become the default, so Enter is left to
    // installEnterToNext rather than pressing it.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(note);
  lay->addWidget(Memo1);
  lay->addLayout(buttons);
  connect(btStart, &QPushButton::clicked, this, &TFormZT_UpdateDB::btStartClick);
  connect(btOpen, &QPushButton::clicked, this, &TFormZT_UpdateDB::btOpenClick);
  connect(btExit, &QPushButton::clicked, this, &TFormZT_UpdateDB::reject);
  connect(CheckBox_Show, &QCheckBox::toggled, this, &TFormZT_UpdateDB::showScript);
  ui::installEnterToNext(this);
  Memo1->hide();  // the dialog opens with the script hidden
  // Activating the layout first makes minimumSizeHint reflect the hidden memo, so the dialog opens
  // only as tall as its visible parts need.
  layout()->activate();
  resize(560, std::max(minimumSizeHint().height(), minimumHeight()));
}

void TFormZT_UpdateDB::showScript(bool show) {
  if (show == Memo1->isVisible()) return;
  // The memo's height is remembered on the first toggle; 235, the fixed height it was given,
  // stands in when it reports none.
  if (memoHeight_ <= 0) memoHeight_ = Memo1->height() > 0 ? Memo1->height() : 235;
  // The dialog grows by the memo's height (and the space above it) and moves up by half of it,
  // so it stays centred; hiding the memo takes back the same.
  const int delta = (memoHeight_ + layout()->spacing()) * (show ? 1 : -1);
  // Taken before the memo changes visibility, because activating the layout can already resize the
  // dialog.
  const QRect g = geometry();
  Memo1->setVisible(show);
  layout()->activate();  // the dialog's minimum follows the memo at once
  // With a memo of 235 and spacing 6, showing gives delta 241: the top moves up by 120 and the
  // height grows by 241.
  setGeometry(g.x(), g.y() - delta / 2, g.width(), g.height() + delta);
}

void TFormZT_UpdateDB::btStartClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  db::Database* zt = FormDM ? &FormDM->ZTConnection : nullptr;
  // Splitting on newlines keeps one script line per memo line, so the line numbers in failures
  // match the memo.
  result_ = UpgradeAccountSet(mainDb(), zt, Memo1->toPlainText().split(u'\n'));
  QApplication::restoreOverrideCursor();
  // Only real failures choose the warning; statements already done still count as success.
  if (result_.failures.isEmpty()) ui::info(upgradeReport(result_), QStringLiteral("提示："), this);
  else ui::warning(upgradeReport(result_), QStringLiteral("提示："), this);
}

void TFormZT_UpdateDB::btOpenClick() {
  ui::FileDialog d;
  d.title = QStringLiteral("选择升级脚本文件");
  d.directory = app().AppPath;
  d.defaultSuffix = QStringLiteral("txt");
  d.filter = QStringLiteral("文本文件 (*.txt)");
  const QString path = ui::messages().chooseFile(d, this);
  // An empty path means the choice was cancelled, and the memo stays as it was.
  if (path.isEmpty()) return;
  QStringList lines;
  QString err;
  if (!readScriptFile(path, &lines, &err)) {
    ui::warning(QStringLiteral("打开脚本失败！原因：") + err, QStringLiteral("提示："), this);
    return;
  }
  Memo1->setPlainText(lines.join(u'\n'));
}

}  // namespace till::admin
