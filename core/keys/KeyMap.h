#pragma once
// Keys as the account set stores them: Windows virtual-key codes (the hot-key table is shared
// with the back-office product), and the modifier sum Alt 1 + Ctrl 2 + Shift 4. One table maps
// them to and from Qt keys, the numeric keypad included.

#include <QString>
#include <Qt>

class QKeyEvent;

namespace till::ui {

// The virtual-key codes the program names itself.
namespace vk {
inline constexpr int Back = 0x08, Tab = 0x09, Clear = 0x0C, Return = 0x0D, Shift = 0x10, Control = 0x11,
                     Menu = 0x12, Escape = 0x1B, Space = 0x20, Prior = 0x21, Next = 0x22, End = 0x23,
                     Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28, Insert = 0x2D,
                     Delete = 0x2E, Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B, Subtract = 0x6D,
                     Decimal = 0x6E, Divide = 0x6F, F1 = 0x70;
}

// The virtual-key code of a Qt key; 0 when the key has none. Keys of the keypad (Qt's
// KeypadModifier) give the keypad codes; a shifted symbol gives the code of its key ("!" is the
// key "1", which the shift state tells apart from "1").
int virtualKey(int qtKey, Qt::KeyboardModifiers modifiers);
int virtualKey(const QKeyEvent* e);

// The Qt key that produces a virtual-key code, with Qt::KeypadModifier for keypad keys;
// Qt::Key_unknown for a code without a key.
struct QtKey {
  Qt::Key key = Qt::Key_unknown;
  Qt::KeyboardModifiers modifiers;
};
QtKey qtKey(int virtualKeyCode);

// Alt 1 + Ctrl 2 + Shift 4; other modifiers (keypad, meta) count nothing.
int modifierSum(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers modifiersOfSum(int sum);

// The key's name as the list of bindable keys shows it ("F1", "A", "Num 0"); empty when unknown.
QString virtualKeyName(int virtualKeyCode);
// A binding as shown to the user: "Ctrl+", "Alt+", "Shift+" in this order, then the key's name.
QString bindingText(bool ctrl, bool alt, bool shift, const QString& keyName);

}  // namespace till::ui
