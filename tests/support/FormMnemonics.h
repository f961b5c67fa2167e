#pragma once
// Pressing every button's Alt+letter of a window as a cashier would, whatever control has the
// focus: no letter is marked by two shown buttons of the window, and for each letter a shown button of the window marks with "&", a fresh window is made, the
// focus put on one of its controls (the next one for each letter, so every kind of control has it
// once), and Alt+letter pressed. The button is clicked once (the first made of several
// that share the letter, an enabled one before a disabled one; none when it is disabled), no
// other button is, and a focused text box keeps its text; any dialog or menu the button opened is
// closed again.

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace till::test {

// The letters of the window's shown buttons, in the order of their buttons ("&O" → "O").
QStringList MnemonicLetters(QWidget* window);

// Runs the presses on windows from `make` (shown and activated here). Returns the captions of the
// buttons that were clicked, for a table to check against.
QStringList PressEveryMnemonic(const std::function<std::unique_ptr<QDialog>()>& make);

// A window of such a table: its name, how it is made, and the buttons its letters press, in the
// order of the letters.
struct LetteredWindow {
  const char* name;
  std::function<std::unique_ptr<QDialog>()> make;
  QStringList pressed;
};
// How a window is made, from a function that returns a new one.
template <class F>
std::function<std::unique_ptr<QDialog>()> Made(F f) {
  return [f] { return std::unique_ptr<QDialog>(f()); };
}
// PressEveryMnemonic on every window of the table: each presses what the table says.
void ExpectLettersPress(const std::vector<LetteredWindow>& windows);

}  // namespace till::test
