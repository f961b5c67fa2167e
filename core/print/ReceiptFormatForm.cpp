/*
 * Dialog that edits one receipt-format file. CreateForFile builds it and calls ShowFile, which
 * creates file_ on first use and reloads it on later calls. When the file is too large, ShowFile
 * leaves file_ null and disables Save. On save, btSaveClick gathers the widgets into a fresh
 * ReceiptFormat, checks it with editProblem, and writes it through the same IniFile in GBK.
 */
#include "core/print/ReceiptFormatForm.h"

#include "core/IniFile.h"
#include "core/print/ReceiptFormat.h"
#include "core/text/InputMethod.h"
#include "core/text/TextGuard.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {
namespace {

// Tab moves focus rather than inserting a tab, and lines do not wrap, so each visible line is one
// receipt line; the placeholder names the area while it is empty.
QPlainTextEdit* textArea(QWidget* parent, const QString& hint) {
  auto* area = new QPlainTextEdit(parent);
  area->setToolTip(hint);
  area->setPlaceholderText(hint);
  area->setTabChangesFocus(true);
  area->setLineWrapMode(QPlainTextEdit::NoWrap);
  area->setProperty("tag", 8);  // Enter starts a new line here
  ui::UseInputMethod(area);
  return area;
}

}  // namespace

TFormSetupXPFormat* TFormSetupXPFormat::CreateForFile(QWidget* owner, const QString& filePath) {
  auto* form = new TFormSetupXPFormat(owner, filePath);
  // The constructor is private, so every dialog is loaded through this path.
  form->ShowFile();
  return form;
}

TFormSetupXPFormat::TFormSetupXPFormat(QWidget* owner, const QString& filePath) : QDialog(owner), path_(filePath) {
  setObjectName(QStringLiteral("FormSetupXPFormat"));
  ui::GuardTextBoxes();
  setWindowTitle(QStringLiteral("小票打印格式设计") + QStringLiteral(" - ") + filePath);

  ComboBox_Port = new QComboBox(this);
  // The combo box is editable so that a port outside the list can be typed, and setCurrentText can
  // show any stored value.
  ComboBox_Port->setEditable(true);
  ComboBox_Port->addItems({QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"), QStringLiteral("驱动")});
  Edit_KH_BT = new QLineEdit(this);
  Edit_KH_BW = new QLineEdit(this);
  CheckBox_QZ_Auto = new QCheckBox(QStringLiteral("自动切纸"), this);
  Memo_Title = textArea(this, QStringLiteral("表头区"));
  Memo_Data = textArea(this, QStringLiteral("表体区"));
  Memo_Footer = textArea(this, QStringLiteral("表尾区"));
  Memo_Help = new QPlainTextEdit(this);
  Memo_Help->setReadOnly(true);
  Memo_Help->setFocusPolicy(Qt::NoFocus);
  Memo_Help->setPlainText(ReceiptFormatHelpLines().join(u'\n'));
  btSave = new QPushButton(QStringLiteral("保存[&S]"), this);
  btExit = new QPushButton(QStringLiteral("退出[&E]"), this);
  // Neither button is a default button, so Enter in a field does not save or close the dialog.
  for (QPushButton* b : {btSave, btExit}) b->setAutoDefault(false);
  connect(btSave, &QPushButton::clicked, this, &TFormSetupXPFormat::btSaveClick);
  // Exit closes the dialog without writing anything.
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);

  auto* settings = new QHBoxLayout;
  settings->addWidget(new QLabel(QStringLiteral("打印机端口："), this));
  settings->addWidget(ComboBox_Port);
  settings->addWidget(new QLabel(QStringLiteral("表头空行："), this));
  settings->addWidget(Edit_KH_BT);
  settings->addWidget(new QLabel(QStringLiteral("表尾空行："), this));
  settings->addWidget(Edit_KH_BW);
  settings->addWidget(CheckBox_QZ_Auto);
  settings->addStretch();

  auto* areas = new QVBoxLayout;
  areas->addWidget(Memo_Title);
  areas->addWidget(Memo_Data);
  areas->addWidget(Memo_Footer);
  auto* body = new QHBoxLayout;
  body->addLayout(areas, 3);
  body->addWidget(Memo_Help, 2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btSave);
  buttons->addWidget(btExit);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(settings);
  layout->addLayout(body);
  layout->addLayout(buttons);

  // Memo_Help has no focus and is left out of the tab chain.
  setTabOrder(ComboBox_Port, Edit_KH_BT);
  setTabOrder(Edit_KH_BT, Edit_KH_BW);
  setTabOrder(Edit_KH_BW, CheckBox_QZ_Auto);
  setTabOrder(CheckBox_QZ_Auto, Memo_Title);
  setTabOrder(Memo_Title, Memo_Data);
  setTabOrder(Memo_Data, Memo_Footer);
  setTabOrder(Memo_Footer, btSave);
  setTabOrder(btSave, btExit);

  resize(760, 520);
  setFixedSize(size());  // a single border: not resizable
  Memo_Title->setFocus();
}

TFormSetupXPFormat::~TFormSetupXPFormat() { ui::DropChildWidgets(this); }

void TFormSetupXPFormat::ShowFile() {
  // The areas are cleared first, so a refused file leaves them empty instead of showing earlier
  // content.
  Memo_Title->clear();
  Memo_Data->clear();
  Memo_Footer->clear();
  // A file larger than any receipt format is neither read nor written over.
  if (const QString problem = ReceiptFormatFileProblem(path_); !problem.isEmpty()) {
    file_.reset();
    btSave->setEnabled(false);
    ui::warning(problem, QStringLiteral("提示："), this);
    return;
  }
  btSave->setEnabled(true);
  // reload re-reads the file from disk into the existing IniFile, which keeps its GBK write
  // encoding.
  if (file_) {
    file_->reload();
  } else {
    file_ = std::make_unique<IniFile>(path_);
    file_->setWriteEncoding(IniFile::Encoding::Gbk);
  }
  const ReceiptFormat f = ReceiptFormat::read(*file_);
  ComboBox_Port->setCurrentText(f.XPPort);
  Edit_KH_BT->setText(f.KH_BT);
  Edit_KH_BW->setText(f.KH_BW);
  CheckBox_QZ_Auto->setChecked(f.QZ_Auto);
  Memo_Title->setPlainText(areaText(f.Title));
  Memo_Data->setPlainText(areaText(f.Data));
  Memo_Footer->setPlainText(areaText(f.Footer));
  // The warning comes after loading: an area read only up to 200 lines is shown, and saving writes
  // just those lines.
  if (const QString problem = f.problem(); !problem.isEmpty()) ui::warning(problem, QStringLiteral("提示："), this);
}

void TFormSetupXPFormat::btSaveClick() {
  // XPPrinter stays empty here, because the dialog has no field for it.
  ReceiptFormat f;
  f.XPPort = ComboBox_Port->currentText();
  f.KH_BT = Edit_KH_BT->text();
  f.KH_BW = Edit_KH_BW->text();
  f.QZ_Auto = CheckBox_QZ_Auto->isChecked();
  f.Title = areaLines(Memo_Title->toPlainText());
  f.Data = areaLines(Memo_Data->toPlainText());
  f.Footer = areaLines(Memo_Footer->toPlainText());
  // file_ is null only after a file that was too large; Save is disabled then.
  if (!file_) return;
  // f was built fresh, so readProblem is empty; blank-line text and area sizes are checked, and
  // for example 201 lines in 表体区 are refused before anything is written.
  if (const QString problem = f.editProblem(); !problem.isEmpty()) {
    ui::warning(QStringLiteral("保存失败！原因：") + problem, QStringLiteral("提示："), this);
    return;
  }
  QString error;
  // On failure the first IniFile error, or the file name, is shown, and writing may have stopped
  // partway.
  if (!f.write(*file_, &error)) {
    ui::error(QStringLiteral("保存失败！原因：") + error, QStringLiteral("提示："), this);
    return;
  }
  ui::info(QStringLiteral("保存成功！"), QStringLiteral("提示："), this);
}

}  // namespace till
