#include "core/ui/TextGuard.h"

#include "core/TypedText.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>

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

class TextBoxGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A box is guarded before it is first shown, and at the latest when it takes the focus.
    if (event->type() == QEvent::Polish || event->type() == QEvent::FocusIn)
      if (auto* box = qobject_cast<QLineEdit*>(watched)) guard(box);
    return false;
  }
};

}  // namespace

void GuardTextBoxes() {
  static QPointer<TextBoxGuard> installed;
  if (installed || !qApp) return;
  installed = new TextBoxGuard(qApp);
  qApp->installEventFilter(installed);
}

}  // namespace till::ui
