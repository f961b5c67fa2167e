#pragma once
// Every single-line box of the program drops the control characters that reach it (pasted, or
// sent by a scanner or a card reader) and, unless it was given a width of its own, holds no more
// than the widest column a box fills (kWidestBoxText, core/TypedText.h).

namespace till::ui {

// Guards every box of the application from now on (once; later calls do nothing). The shared
// key handling of the forms calls it.
void GuardTextBoxes();

}  // namespace till::ui
