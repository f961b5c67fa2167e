#pragma once
// Every single-line box of the program drops the control characters that reach it (pasted, or
// sent by a scanner or a card reader) and, unless it was given a width of its own, holds no more
// than the widest column a box fills (kWidestBoxText, core/text/TypedText.h). A box of several
// lines drops them too but keeps its tabs and line breaks (StoredText).

class QWidget;

namespace till::ui {

// Guards every box of the application from now on (once; later calls do nothing). The shared
// key handling of the forms calls it, and so does the login, the program's first window.
void GuardTextBoxes();

// Whether a box (single-line or of several lines) is under the guard.
bool IsTextGuarded(const QWidget* box);

// Boxes made from now on are no longer guarded until GuardTextBoxes() is called again: for tests
// that check that a form guards its own boxes.
void StopGuardingTextBoxes();

}  // namespace till::ui
