/*
 * Converts between Qt key events and the stored virtual-key codes and modifier sums, and names
 * keys for display. Letters, digits, keypad digits and F1 to F24 are mapped by arithmetic on
 * contiguous ranges. Every other key is looked up in kKeys, which serves both directions. kAliases
 * serves only the Qt-to-code direction, for Qt keys that share a physical key with a table row. As
 * a result an alias maps back to the unshifted key: "!" becomes the code of "1" and returns as
 * Key_1, with the shift state kept apart in the modifier sum.
 */
#include "core/keys/KeyMap.h"

#include <QKeyEvent>


namespace till::ui {
namespace {

// One key: its virtual-key code, the Qt key that produces it (on the keypad or not) and its name.
struct KeyRow {
  int vk;
  Qt::Key key;
  // In virtualKey's first pass, a true row is matched only by events that carry
  // Qt::KeypadModifier. The second pass matches only false rows. qtKey adds the keypad modifier
  // back when it turns a true row's code into a key.
  bool keypad;
  const char* name;
};

// Both directions. Letters, digits and F-keys are added by rule in the functions below.
constexpr KeyRow kKeys[] = {
    {vk::Back, Qt::Key_Backspace, false, "BackSpace"},
    {vk::Tab, Qt::Key_Tab, false, "Tab"},
    {vk::Clear, Qt::Key_Clear, true, "Clear"},
    {vk::Return, Qt::Key_Return, false, "Enter"},
    {vk::Shift, Qt::Key_Shift, false, "Shift"},
    {vk::Control, Qt::Key_Control, false, "Ctrl"},
    {vk::Menu, Qt::Key_Alt, false, "Alt"},
    {0x13, Qt::Key_Pause, false, "Pause"},
    {0x14, Qt::Key_CapsLock, false, "CapsLock"},
    {vk::Escape, Qt::Key_Escape, false, "Esc"},
    {vk::Space, Qt::Key_Space, false, "Space"},
    {vk::Prior, Qt::Key_PageUp, false, "PageUp"},
    {vk::Next, Qt::Key_PageDown, false, "PageDown"},
    {vk::End, Qt::Key_End, false, "End"},
    {vk::Home, Qt::Key_Home, false, "Home"},
    {vk::Left, Qt::Key_Left, false, "Left"},
    {vk::Up, Qt::Key_Up, false, "Up"},
    {vk::Right, Qt::Key_Right, false, "Right"},
    {vk::Down, Qt::Key_Down, false, "Down"},
    {0x2C, Qt::Key_Print, false, "PrintScreen"},
    {vk::Insert, Qt::Key_Insert, false, "Insert"},
    {vk::Delete, Qt::Key_Delete, false, "Delete"},
    {0x2F, Qt::Key_Help, false, "Help"},
    {0x5D, Qt::Key_Menu, false, "Apps"},
    {vk::Multiply, Qt::Key_Asterisk, true, "Num *"},
    {vk::Add, Qt::Key_Plus, true, "Num +"},
    {0x6C, Qt::Key_Comma, true, "Num ,"},
    {vk::Subtract, Qt::Key_Minus, true, "Num -"},
    {vk::Decimal, Qt::Key_Period, true, "Num ."},
    {vk::Divide, Qt::Key_Slash, true, "Num /"},
    {0x90, Qt::Key_NumLock, false, "NumLock"},
    {0x91, Qt::Key_ScrollLock, false, "ScrollLock"},
    {0xBA, Qt::Key_Semicolon, false, ";"},
    {0xBB, Qt::Key_Equal, false, "="},
    {0xBC, Qt::Key_Comma, false, ","},
    {0xBD, Qt::Key_Minus, false, "-"},
    {0xBE, Qt::Key_Period, false, "."},
    {0xBF, Qt::Key_Slash, false, "/"},
    {0xC0, Qt::Key_QuoteLeft, false, "`"},
    {0xDB, Qt::Key_BracketLeft, false, "["},
    {0xDC, Qt::Key_Backslash, false, "\\"},
    {0xDD, Qt::Key_BracketRight, false, "]"},
    {0xDE, Qt::Key_Apostrophe, false, "'"},
};

// Qt keys that reach the same virtual key another way: shifted symbols of the main keyboard
// (US layout), Shift+Tab, the keypad's Enter.
struct Alias {
  Qt::Key key;
  int vk;
};
// Only virtualKey reads this table, after the non-keypad rows. A Qt key listed both here and as a
// keypad row takes the alias only without the keypad flag: Key_Asterisk without KeypadModifier
// gives '8', with it vk::Multiply. qtKey never returns an alias key.
constexpr Alias kAliases[] = {
    {Qt::Key_Exclam, '1'},       {Qt::Key_At, '2'},          {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},       {Qt::Key_Percent, '5'},     {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},    {Qt::Key_Asterisk, '8'},    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},   {Qt::Key_Colon, 0xBA},      {Qt::Key_Plus, 0xBB},
    {Qt::Key_Less, 0xBC},        {Qt::Key_Underscore, 0xBD}, {Qt::Key_Greater, 0xBE},
    {Qt::Key_Question, 0xBF},    {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Bar, 0xDC},         {Qt::Key_BraceRight, 0xDD}, {Qt::Key_QuoteDbl, 0xDE},
    {Qt::Key_Backtab, vk::Tab},  {Qt::Key_Enter, vk::Return},
};

// The Qt keys from Key_F1 and the codes from vk::F1 both run contiguously. One offset therefore
// serves both directions and the display name.
constexpr int kFKeys = 24;

}  // namespace

// Letters ignore the modifiers. For digits the keypad flag picks the range: Key_5 gives '5', or
// vk::Numpad0 + 5 with KeypadModifier.
int virtualKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return (keypad ? vk::Numpad0 : '0') + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key < Qt::Key_F1 + kFKeys) return vk::F1 + (key - Qt::Key_F1);
  // A keypad key first (the keypad's "+" is not the main keyboard's), then any.
  for (const KeyRow& r : kKeys)
    if (r.key == key && r.keypad && keypad) return r.vk;
  // Key_Plus without the keypad flag skips the keypad-only "Num +" row here. It falls through to
  // its alias, the code the table names "=".
  for (const KeyRow& r : kKeys)
    if (r.key == key && !r.keypad) return r.vk;
  for (const Alias& a : kAliases)
    if (a.key == key) return a.vk;
  for (const KeyRow& r : kKeys)  // Clear comes from the keypad alone; take it without the flag too
    if (r.key == key) return r.vk;
  return 0;
}

int virtualKey(const QKeyEvent* e) { return virtualKey(e->key(), e->modifiers()); }

// This mirrors virtualKey: the Numpad0 range gives the same Qt digits as '0'..'9', plus
// KeypadModifier. Each code appears at most once in kKeys, so the first match is the only one. An
// unknown code leaves Key_unknown with no modifiers.
QtKey qtKey(int code) {
  QtKey k;
  if (code >= 'A' && code <= 'Z') {
    k.key = Qt::Key(Qt::Key_A + (code - 'A'));
  } else if (code >= '0' && code <= '9') {
    k.key = Qt::Key(Qt::Key_0 + (code - '0'));
  } else if (code >= vk::Numpad0 && code <= vk::Numpad0 + 9) {
    k.key = Qt::Key(Qt::Key_0 + (code - vk::Numpad0));
    k.modifiers = Qt::KeypadModifier;
  } else if (code >= vk::F1 && code < vk::F1 + kFKeys) {
    k.key = Qt::Key(Qt::Key_F1 + (code - vk::F1));
  } else {
    for (const KeyRow& r : kKeys)
      if (r.vk == code) {
        k.key = r.key;
        if (r.keypad) k.modifiers = Qt::KeypadModifier;
        break;
      }
  }
  return k;
}

// Ctrl+Shift gives 2 + 4 = 6, and Alt+Ctrl+Shift gives 7.
int modifierSum(Qt::KeyboardModifiers m) {
  return (m.testFlag(Qt::AltModifier) ? 1 : 0) + (m.testFlag(Qt::ControlModifier) ? 2 : 0) +
         (m.testFlag(Qt::ShiftModifier) ? 4 : 0);
}

// Only the three low bits count: 6 gives Ctrl|Shift, and 9 gives Alt alone.
Qt::KeyboardModifiers modifiersOfSum(int sum) {
  Qt::KeyboardModifiers m;
  if (sum & 1) m |= Qt::AltModifier;
  if (sum & 2) m |= Qt::ControlModifier;
  if (sum & 4) m |= Qt::ShiftModifier;
  return m;
}

// F-codes count from 1, so vk::F1 + 11 gives "F12". Table names follow, so vk::Return shows
// "Enter" for both Enter keys.
QString virtualKeyName(int code) {
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return QString(QChar(code));
  if (code >= vk::Numpad0 && code <= vk::Numpad0 + 9) return QStringLiteral("Num %1").arg(code - vk::Numpad0);
  if (code >= vk::F1 && code < vk::F1 + kFKeys) return QStringLiteral("F%1").arg(code - vk::F1 + 1);
  for (const KeyRow& r : kKeys)
    if (r.vk == code) return QString::fromLatin1(r.name);
  return {};
}

// The order differs from the modifier sum's Alt-first weights. For example, ctrl and shift with
// "F5" give "Ctrl+Shift+F5".
QString bindingText(bool ctrl, bool alt, bool shift, const QString& keyName) {
  QString s;
  if (ctrl) s += QStringLiteral("Ctrl+");
  if (alt) s += QStringLiteral("Alt+");
  if (shift) s += QStringLiteral("Shift+");
  return s + keyName;
}

}  // namespace till::ui
