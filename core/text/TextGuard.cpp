#include "core/text/TextGuard.h"

#include "core/text/TypedText.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>

namespace till::ui {

namespace {

constexpr const char* kGuarded = "tillTextGuarded";
// QLineEdit's own default: a box nobody gave a width.
constexpr int kQtDefaultMaxLength = 32767;

void guard(QLineEdit* box) {
  if (box->property(kGuarded).toBool()) return;
  box->setProperty(kGuarded, true);
  if (box->maxLength() == kQtDefaultMaxLength) {
    // Setting the width sets the text again, which drops a selection (a grid cell's editor
    // selects its text so that the first key typed replaces it).
    const int start = box->selectionStart();
    const int length = int(box->selectedText().size());
    const int cursor = box->cursorPosition();
    box->setMaxLength(kWidestBoxText);
    if (start < 0)
      box->setCursorPosition(cursor);
    else if (cursor == start)
      box->setSelection(start + length, -length);
    else
      box->setSelection(start, length);
  }
  QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString& text) {
    const QString clean = TypedText(text);
    if (clean.size() == text.size()) return;
    const int cursor = box->cursorPosition();
    box->setText(clean);
    box->setCursorPosition(std::min(cursor, int(clean.size())));
  });
  // What the box already holds.
  if (const QString clean = TypedText(box->text()); clean.size() != box->text().size()) box->setText(clean);
}

// A box of several lines (a script, a receipt format): what is typed or pasted into it.
void guard(QPlainTextEdit* memo) {
  if (memo->property(kGuarded).toBool()) return;
  memo->setProperty(kGuarded, true);
  const auto clean = [memo] {
    if (memo->isReadOnly()) return;  // the program's own text (a log)
    const QString text = memo->toPlainText();
    const QString kept = StoredText(text);
    if (kept.size() == text.size()) return;
    const int cursor = memo->textCursor().position();
    memo->setPlainText(kept);
    QTextCursor c = memo->textCursor();
    c.setPosition(std::min(cursor, int(kept.size())));
    memo->setTextCursor(c);
  };
  QObject::connect(memo, &QPlainTextEdit::textChanged, memo, clean);
  clean();
}

void guard(QObject* o) {
  if (auto* box = qobject_cast<QLineEdit*>(o))
    guard(box);
  else if (auto* memo = qobject_cast<QPlainTextEdit*>(o))
    guard(memo);
}

class TextBoxGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A box is guarded before it is first shown, and at the latest when it takes the focus.
    if (event->type() == QEvent::Polish || event->type() == QEvent::FocusIn) guard(watched);
    return false;
  }
};

QPointer<TextBoxGuard>& installed() {
  static QPointer<TextBoxGuard> guard;
  return guard;
}

}  // namespace

void GuardTextBoxes() {
  if (installed() || !qApp) return;
  installed() = new TextBoxGuard(qApp);
  qApp->installEventFilter(installed());
  // The boxes made before (a form that guards its boxes once it has built them).
  for (QWidget* w : QApplication::allWidgets()) guard(w);
}

bool IsTextGuarded(const QWidget* box) { return box && box->property(kGuarded).toBool(); }

void StopGuardingTextBoxes() { delete installed(); }

}  // namespace till::ui
