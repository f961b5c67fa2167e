/*
 * Implements the message service twice: QtMessages shows real QMessageBox and QFileDialog windows,
 * and RecordingMessages keeps each message and file request and answers from queues. messages()
 * returns the installed service, or the Qt one when none is set. ScopedRecordingMessages installs
 * itself and puts back the previous service when destroyed. The shorthands info, warning, error
 * and askYesNo only build a Message and go through messages(), so a test sees exactly what a form
 * would show.
 */
#include "core/ui/Messages.h"

#include "core/ui/ScreenFit.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include <cmath>

namespace till::ui {
namespace {

// On a wide screen the box grows as the windows do: its texts, its buttons and its icon.
void growWithScreen(QMessageBox* box, Icon icon) {
  // A factor of 1 or less leaves the box as it is. A factor of 1.5 with a 32-pixel icon size gives
  // a 48-pixel icon.
  const double factor = FormScale(ScreenFor(box->parentWidget()));
  if (factor <= 1.0) return;
  ScaleForm(box, factor);
  QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
  switch (icon) {
    case Icon::Information: break;
    case Icon::Warning: pixmap = QStyle::SP_MessageBoxWarning; break;
    case Icon::Error: pixmap = QStyle::SP_MessageBoxCritical; break;
    case Icon::Question: pixmap = QStyle::SP_MessageBoxQuestion; break;
    // The texts and buttons are scaled, but a box with no icon gets none.
    case Icon::None: return;
  }
  QStyle* style = box->style();
  const int side = int(std::lround(style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box) * factor));
  box->setIconPixmap(style->standardIcon(pixmap, nullptr, box).pixmap(side, side));
}

class QtMessages final : public MessageService {
 public:
  Answer show(const Message& m, QWidget* parent) override {
    // Over the window named, else over the one the cashier works in; its owner may close under
    // it, so the box is held by a guarded pointer.
    QPointer<QMessageBox> box = new QMessageBox(parent ? parent : QApplication::activeWindow());
    box->setWindowTitle(m.title);
    // Each '\r' becomes a line break, so "a\r\nb" shows an empty line between a and b.
    box->setText(QString(m.text).replace(u'\r', u'\n'));
    switch (m.icon) {
      case Icon::Information: box->setIcon(QMessageBox::Information); break;
      case Icon::Warning: box->setIcon(QMessageBox::Warning); break;
      case Icon::Error: box->setIcon(QMessageBox::Critical); break;
      case Icon::Question: box->setIcon(QMessageBox::Question); break;
      case Icon::None: break;
    }
    struct B { Answer a; QMessageBox::StandardButton b; };
    std::vector<B> bs;
    switch (m.buttons) {
      case Buttons::Ok: bs = {{Answer::Ok, QMessageBox::Ok}}; break;
      case Buttons::OkCancel: bs = {{Answer::Ok, QMessageBox::Ok}, {Answer::Cancel, QMessageBox::Cancel}}; break;
      case Buttons::YesNo: bs = {{Answer::Yes, QMessageBox::Yes}, {Answer::No, QMessageBox::No}}; break;
      case Buttons::YesNoCancel:
        bs = {{Answer::Yes, QMessageBox::Yes}, {Answer::No, QMessageBox::No}, {Answer::Cancel, QMessageBox::Cancel}};
        break;
    }
    QMessageBox::StandardButtons all;
    for (const B& b : bs) all |= b.b;
    box->setStandardButtons(all);
    // A default answer that is not among the box's buttons sets no default button here.
    for (const B& b : bs)
      if (b.a == m.defaultAnswer) box->setDefaultButton(b.b);
    growWithScreen(box, m.icon);
    const int r = box->exec();
    // If the owner deleted the box during exec, the guarded pointer is null and this delete does
    // nothing.
    delete box;
    // exec returns the pressed StandardButton, which is mapped back to its Answer.
    for (const B& b : bs)
      if (r == b.b) return b.a;
    // Closed with Esc or the window's close: the answer that does nothing.
    if (m.buttons == Buttons::YesNo) return Answer::No;
    // An Esc on Ok gives Ok; on OkCancel or YesNoCancel it gives Cancel.
    return m.buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
  }

  QString chooseFile(const FileDialog& d, QWidget* parent) override {
    QFileDialog dlg(parent, d.title, d.directory, d.filter);
    dlg.setAcceptMode(d.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts any name, while opening requires an existing file. A cancel or an empty
    // selection returns an empty path.
    dlg.setFileMode(d.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!d.defaultSuffix.isEmpty()) dlg.setDefaultSuffix(d.defaultSuffix);
    if (!d.fileName.isEmpty()) dlg.selectFile(d.fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first();
  }
};

QtMessages g_qt;
// Null means the Qt service is used; the installed service is not owned here.
MessageService* g_service = nullptr;

Answer showSimple(const QString& text, const QString& title, Icon icon, QWidget* parent) {
  return messages().show(Message{text, title, icon, Buttons::Ok, Answer::Ok}, parent);
}

}  // namespace

MessageService& messages() { return g_service ? *g_service : g_qt; }

void setMessageService(MessageService* service) { g_service = service; }

void info(const QString& text, const QString& title, QWidget* parent) { showSimple(text, title, Icon::Information, parent); }
void warning(const QString& text, const QString& title, QWidget* parent) { showSimple(text, title, Icon::Warning, parent); }
void error(const QString& text, const QString& title, QWidget* parent) { showSimple(text, title, Icon::Error, parent); }

bool askYesNo(const QString& text, const QString& title, bool defaultYes, QWidget* parent, Icon icon) {
  return messages().show(Message{text, title, icon, Buttons::YesNo, defaultYes ? Answer::Yes : Answer::No}, parent) ==
         Answer::Yes;
}

Answer RecordingMessages::show(const Message& m, QWidget*) {
  shown.push_back(m);
  // With no scripted answer left, the message's default is returned, so an unscripted askYesNo
  // with defaultYes false answers No.
  if (answers.empty()) return m.defaultAnswer;
  const Answer a = answers.front();
  answers.pop_front();
  return a;
}

QString RecordingMessages::chooseFile(const FileDialog& d, QWidget*) {
  fileDialogs.push_back(d);
  // With no scripted file left, the empty path reads as a cancelled dialog.
  if (files.empty()) return {};
  const QString f = files.front();
  files.pop_front();
  return f;
}

QStringList RecordingMessages::texts() const {
  QStringList out;
  for (const Message& m : shown) out << m.text;
  return out;
}

// Each scope keeps the service it replaced. Scopes must end in the reverse order they began for
// each to restore the one before it.
ScopedRecordingMessages::ScopedRecordingMessages() : previous_(g_service) { setMessageService(this); }
ScopedRecordingMessages::~ScopedRecordingMessages() { setMessageService(previous_); }

}  // namespace till::ui
