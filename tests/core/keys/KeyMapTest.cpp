// The map between the stored virtual-key codes and Qt keys, and the modifier sums.

#include "core/keys/KeyMap.h"
#include "core/sheets/Csv.h"

#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace till;
using namespace till::ui;

namespace {

TEST(KeyMap, QtKeysToVirtualKeysAsATable) {
  const Qt::KeyboardModifiers none, kp = Qt::KeypadModifier;
  struct Case { int key; Qt::KeyboardModifiers mods; int vk; int sum; } cases[] = {
      {Qt::Key_A, none, 0x41, 0},
      {Qt::Key_Z, none, 0x5A, 0},
      {Qt::Key_X, Qt::ShiftModifier, 0x58, 4},  // Shift+X: the key of X with the sum 4
      {Qt::Key_0, none, 0x30, 0},
      {Qt::Key_9, none, 0x39, 0},
      {Qt::Key_Exclam, Qt::ShiftModifier, 0x31, 4},  // "!" is Shift+1
      {Qt::Key_F1, none, 0x70, 0},
      {Qt::Key_F12, none, 0x7B, 0},
      {Qt::Key_F24, none, 0x87, 0},
      {Qt::Key_0, kp, 0x60, 0},  // keypad digits are not the main keyboard's
      {Qt::Key_7, kp, 0x67, 0},
      {Qt::Key_9, kp, 0x69, 0},
      {Qt::Key_Asterisk, kp, 0x6A, 0},
      {Qt::Key_Asterisk, Qt::ShiftModifier, 0x38, 4},  // "*" of the main keyboard is Shift+8
      {Qt::Key_Plus, kp, 0x6B, 0},
      {Qt::Key_Plus, Qt::ShiftModifier, 0xBB, 4},  // Shift+"="
      {Qt::Key_Minus, kp, 0x6D, 0},
      {Qt::Key_Minus, none, 0xBD, 0},
      {Qt::Key_Period, kp, 0x6E, 0},
      {Qt::Key_Slash, kp, 0x6F, 0},
      {Qt::Key_Home, kp, 0x24, 0},  // keypad without NumLock: the navigation keys
      {Qt::Key_Escape, none, 0x1B, 0},
      {Qt::Key_Return, none, 0x0D, 0},
      {Qt::Key_Enter, kp, 0x0D, 0},  // the keypad's Enter is Enter
      {Qt::Key_Tab, none, 0x09, 0},
      {Qt::Key_Backtab, Qt::ShiftModifier, 0x09, 4},
      {Qt::Key_Delete, Qt::ControlModifier, 0x2E, 2},
      {Qt::Key_PageUp, Qt::ControlModifier, 0x21, 2},
      {Qt::Key_S, Qt::AltModifier, 0x53, 1},
      {Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, 0x53, 3},
      {Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, 0x53, 7},
      {Qt::Key_S, Qt::MetaModifier, 0x53, 0},   // meta counts nothing
      {Qt::Key_1, kp | Qt::ControlModifier, 0x61, 2},  // the keypad flag counts nothing
      {Qt::Key_unknown, none, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(virtualKey(c.key, c.mods), c.vk) << std::hex << c.key;
    EXPECT_EQ(modifierSum(c.mods), c.sum) << std::hex << c.key;
  }
  for (int sum = 0; sum < 8; ++sum) EXPECT_EQ(modifierSum(modifiersOfSum(sum)), sum);
}

TEST(KeyMap, VirtualKeysBackToQtKeysAndNames) {
  struct Case { int vk; int key; bool keypad; const char* name; } cases[] = {
      {0x41, Qt::Key_A, false, "A"},           {0x35, Qt::Key_5, false, "5"},
      {0x65, Qt::Key_5, true, "Num 5"},        {0x70, Qt::Key_F1, false, "F1"},
      {0x7B, Qt::Key_F12, false, "F12"},       {0x1B, Qt::Key_Escape, false, "Esc"},
      {0x0D, Qt::Key_Return, false, "Enter"},  {0x6B, Qt::Key_Plus, true, "Num +"},
      {0xBB, Qt::Key_Equal, false, "="},       {0x2E, Qt::Key_Delete, false, "Delete"},
      {0x07, Qt::Key_unknown, false, ""},
  };
  for (const Case& c : cases) {
    const QtKey k = qtKey(c.vk);
    EXPECT_EQ(int(k.key), c.key) << c.vk;
    EXPECT_EQ(k.modifiers.testFlag(Qt::KeypadModifier), c.keypad) << c.vk;
    EXPECT_EQ(virtualKeyName(c.vk), QString::fromUtf8(c.name)) << c.vk;
  }
  EXPECT_EQ(bindingText(true, true, true, "F5"), "Ctrl+Alt+Shift+F5");
  EXPECT_EQ(bindingText(false, true, false, "A"), "Alt+A");
}

// Every key the account set offers for binding can be pressed here and is named as listed.
TEST(KeyMap, EveryBindableKeyOfTheKeyListRoundTrips) {
  QFile f(":/ShareDATA/GG_KEY_LIST.csv");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const auto recs = parseCsv(QString::fromUtf8(f.readAll()));
  ASSERT_GT(recs.size(), 60u);
  ASSERT_EQ(recs[0], QStringList({"XH", "KEY_VALUE", "KEY_NAME"}));
  for (size_t i = 1; i < recs.size(); ++i) {
    const int code = recs[i][1].toInt();
    const QtKey k = qtKey(code);
    ASSERT_NE(k.key, Qt::Key_unknown) << code;
    EXPECT_EQ(virtualKey(k.key, k.modifiers), code);
    EXPECT_EQ(virtualKeyName(code), recs[i][2]) << code;
  }
}

// Real key events from the keyboard layer carry the keypad flag the map relies on.
TEST(KeyMap, RealKeyEventsOfTheKeypad) {
  struct Catch : QObject {
    int vk = -1, sum = -1;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress) {
        vk = virtualKey(static_cast<QKeyEvent*>(e));
        sum = modifierSum(static_cast<QKeyEvent*>(e)->modifiers());
      }
      return false;
    }
  } c;
  QLineEdit edit;
  edit.installEventFilter(&c);
  QTest::keyClick(&edit, Qt::Key_3, Qt::KeypadModifier);
  EXPECT_EQ(c.vk, 0x63);
  EXPECT_EQ(c.sum, 0);
  QTest::keyClick(&edit, Qt::Key_3);
  EXPECT_EQ(c.vk, 0x33);
  QTest::keyClick(&edit, Qt::Key_F7, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(c.vk, 0x76);
  EXPECT_EQ(c.sum, 6);
}

}  // namespace
