// The customer pole display: the bytes of every model and request, sent through the serial port
// layer to a pseudo-terminal, the line speed of each model and a port that cannot be opened.

#include "core/AppState.h"
#include "core/devices/ComPort.h"
#include "frontdesk/checkout/CustomerDisplay.h"
#include "tests/support/Pty.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <termios.h>

using namespace till;
using namespace till::frontdesk;
using till::test::Pty;

namespace {

// Turns a string of hexadecimal digits into raw bytes, so the expected bytes of each model can be
// written as text.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }
// "1B5141" + the amount's characters + "0D"
QByteArray amountLine(const char* t) { return hex("1b5141") + QByteArray(t) + hex("0d"); }

// The text is the amount with two decimals, cut to its last eight characters: 1234567.89 becomes
// "1234567.89", ten characters, of which "34567.89" is kept, and -123456.7 becomes "-123456.70",
// so even the minus sign is lost.
TEST(CustomerDisplayText, AmountShowsTwoDecimalsAndTheLastEightCharacters) {
  struct Case { double amount; const char* text; } cases[] = {
      {0, "0.00"},
      {12.5, "12.50"},
      {-3.2, "-3.20"},
      {99999.99, "99999.99"},
      {1234567.89, "34567.89"},  // a million or more loses its leading digits
      {1000000, "00000.00"},
      {-123456.7, "23456.70"},
  };
  for (const Case& c : cases) EXPECT_EQ(CustomerDisplayAmountText(c.amount), c.text) << c.amount;
}

// An unknown model, and an empty name, give speed 0 rather than a default speed.
TEST(CustomerDisplayText, SpeedOfEveryModel) {
  struct Case { const char* model; int speed; } cases[] = {
      {"DIY PD-LED8", 2400}, {"VT-LED8CV", 2400}, {"HK-VC110", 9600}, {"LANPOS IC-851", 9600},
      {"OTHER-1", 0}, {"", 0},
      {"LED8", 2400},  // a part of a model's name picks its row
      {"hk-vc110", 0},  // the names are compared as written
  };
  for (const Case& c : cases) EXPECT_EQ(CustomerDisplaySpeed(c.model), c.speed) << c.model;
}

// For the first three models each kind sends the amount line followed by its own suffix, and clear
// sends a single byte. LANPOS IC-851 sends its lamp bytes before the amount line, for total and
// change only. A kind outside the four named ones (7, 9) still sends the bare amount line, and an
// unknown model sends nothing at all.
TEST(CustomerDisplayText, BytesOfEveryModelAndKind) {
  const QByteArray pairTotal = hex("1b0c1b7302011b0c1b730500");
  const QByteArray pairChange = hex("1b0c1b7305011b0c1b730200");
  struct Case { const char* model; int kind; double amount; QByteArray bytes; } cases[] = {
      {"DIY PD-LED8", kDisplayTotal, 128.5, amountLine("128.50") + hex("1b7332")},
      {"VT-LED8CV", kDisplayReceived, 200, amountLine("200.00") + hex("1b7333")},
      {"HK-VC110", kDisplayChange, 71.5, amountLine("71.50") + hex("1b7334")},
      {"HK-VC110", kDisplayClear, 0, hex("0c")},
      {"VT-LED8CV", 7, 5, amountLine("5.00")},
      {"LANPOS IC-851", kDisplayTotal, 128.5, pairTotal + amountLine("128.50")},
      {"LANPOS IC-851", kDisplayChange, 71.5, pairChange + amountLine("71.50")},
      {"LANPOS IC-851", kDisplayReceived, 200, amountLine("200.00")},
      {"LANPOS IC-851", kDisplayClear, 0, amountLine("0.00")},  // the lamps stay as they are
      {"LANPOS IC-851", 9, 1, amountLine("1.00")},
      {"OTHER-1", kDisplayTotal, 10, QByteArray()},
      {"LANPOS", kDisplayTotal, 10, QByteArray()},  // lamp pairs only for the full name
  };
  for (const Case& c : cases)
    EXPECT_EQ(CustomerDisplayBytes(c.model, c.kind, c.amount).toHex(), c.bytes.toHex()) << c.model << " " << c.kind;
}

// Each test gets a pseudo-terminal and an application state of its own; COM3 is mapped to the
// terminal's slave side and COM4 to a path that does not exist, so a port can be made to fail just
// by naming it.
class CustomerDisplayTest : public testing::Test {
 protected:
  // Failing when the pseudo-terminal has no path stops the test before the port map is written
  // with an empty entry.
  void SetUp() override {
    ASSERT_FALSE(pty_.path.isEmpty());
    app().DefaultIni->writeString(QStringLiteral("Devices"), QStringLiteral("COM3"), pty_.path);
    app().DefaultIni->writeString(QStringLiteral("Devices"), QStringLiteral("COM4"), scope_.appPath() + "no-such-tty");
  }
  // Closing every port after each test means the next test opens its port afresh and sets its own
  // line speed.
  void TearDown() override { devices::closeComPorts(); }

  // The display reads its model and port name from these settings when it is opened, so they have
  // to be set before OpenCustomerDisplay.
  void configure(const QString& model, const QString& port) {
    app().settings.GXType = model;
    app().settings.GXPort = port;
  }
  // Reads the output speed the display layer set on the terminal when it opened the port; a failed
  // tcgetattr is reported as a test failure.
  speed_t lineSpeed() {
    termios t{};
    EXPECT_EQ(tcgetattr(pty_.slave, &t), 0);
    return cfgetospeed(&t);
  }

  // Declared first, the scope is constructed before the recorded messages and the terminal and
  // destroyed after them; SetUp relies on its application path.
  test::AppStateScope scope_;
  ui::ScopedRecordingMessages msgs_;
  Pty pty_;
};

TEST_F(CustomerDisplayTest, EveryModelSpeaksItsBytesAtItsSpeed) {
  struct Case { const char* model; speed_t speed; QByteArray total, received, change, clear; } cases[] = {
      {"DIY PD-LED8", B2400, amountLine("1234.50") + hex("1b7332"), amountLine("1300.00") + hex("1b7333"),
       amountLine("65.50") + hex("1b7334"), hex("0c")},
      {"VT-LED8CV", B2400, amountLine("1234.50") + hex("1b7332"), amountLine("1300.00") + hex("1b7333"),
       amountLine("65.50") + hex("1b7334"), hex("0c")},
      {"HK-VC110", B9600, amountLine("1234.50") + hex("1b7332"), amountLine("1300.00") + hex("1b7333"),
       amountLine("65.50") + hex("1b7334"), hex("0c")},
      {"LANPOS IC-851", B9600, hex("1b0c1b7302011b0c1b730500") + amountLine("1234.50"), amountLine("1300.00"),
       hex("1b0c1b7305011b0c1b730200") + amountLine("65.50"), amountLine("0.00")},
  };
  // Each model opens the same COM3, so TearDown alone would not close the port between cases; the
  // close at the end of each case does, and the last check makes sure the port behind COM3 really
  // was closed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    configure(c.model, QStringLiteral("COM3"));
    CustomerDisplay display;
    display.OpenCustomerDisplay();
    ASSERT_TRUE(display.DisplayOpen());
    EXPECT_TRUE(msgs_.shown.empty());
    EXPECT_EQ(lineSpeed(), c.speed);
    display.ShowOnCustomerDisplay(kDisplayTotal, 1234.5);
    // Reading exactly the expected number of bytes after each request keeps the requests apart:
    // any extra bytes from one request would show up at the start of the next comparison.
    EXPECT_EQ(pty_.read(int(c.total.size())).toHex(), c.total.toHex());
    display.ShowOnCustomerDisplay(kDisplayReceived, 1300);
    EXPECT_EQ(pty_.read(int(c.received.size())).toHex(), c.received.toHex());
    display.ShowOnCustomerDisplay(kDisplayChange, 65.5);
    EXPECT_EQ(pty_.read(int(c.change.size())).toHex(), c.change.toHex());
    display.ShowOnCustomerDisplay(kDisplayClear, 0);
    EXPECT_EQ(pty_.read(int(c.clear.size())).toHex(), c.clear.toHex());
    display.CloseCustomerDisplay();
    EXPECT_FALSE(display.DisplayOpen());
    EXPECT_FALSE(devices::comPort(3).isOpen());
  }
}

TEST_F(CustomerDisplayTest, AMillionShowsItsLastEightCharacters) {
  configure(QStringLiteral("HK-VC110"), QStringLiteral("COM3"));
  CustomerDisplay display;
  display.OpenCustomerDisplay();
  display.ShowOnCustomerDisplay(kDisplayTotal, 1234567.89);
  const QByteArray expected = amountLine("34567.89") + hex("1b7332");
  EXPECT_EQ(pty_.read(int(expected.size())).toHex(), expected.toHex());
}

// With an unknown model the port still opens, at speed 0, and no message is shown; the requests
// are accepted but put no byte on the line, which the short read confirms.
TEST_F(CustomerDisplayTest, AnUnknownModelOpensAtSpeedZeroAndSendsNothing) {
  configure(QStringLiteral("OTHER-1"), QStringLiteral("COM3"));
  CustomerDisplay display;
  display.OpenCustomerDisplay();
  EXPECT_TRUE(display.DisplayOpen());
  EXPECT_TRUE(msgs_.shown.empty());
  display.ShowOnCustomerDisplay(kDisplayTotal, 10);
  display.ShowOnCustomerDisplay(kDisplayClear, 0);
  EXPECT_TRUE(pty_.read(1, 100).isEmpty());
}

// COM4 points to a path that does not exist, so opening fails with one warning naming the port;
// later requests and closing the display neither send anything nor show a second message.
TEST_F(CustomerDisplayTest, APortThatCannotBeOpenedIsReportedOnceAndNothingIsSent) {
  configure(QStringLiteral("HK-VC110"), QStringLiteral("COM4"));
  CustomerDisplay display;
  display.OpenCustomerDisplay();
  EXPECT_FALSE(display.DisplayOpen());
  ASSERT_EQ(msgs_.shown.size(), 1u);
  EXPECT_EQ(msgs_.shown[0].text, "打开COM4端口(顾显)失败！");
  EXPECT_EQ(msgs_.shown[0].title, "提示：");
  EXPECT_EQ(msgs_.shown[0].icon, ui::Icon::Warning);
  display.ShowOnCustomerDisplay(kDisplayTotal, 10);  // nothing, and nothing more is shown
  display.CloseCustomerDisplay();
  EXPECT_EQ(msgs_.shown.size(), 1u);
}

// An empty model or an empty port leaves the display closed without any message, and a request
// afterwards sends nothing.
TEST_F(CustomerDisplayTest, WithoutModelOrPortNothingHappens) {
  struct Case { const char* model; const char* port; } cases[] = {{"", "COM3"}, {"HK-VC110", ""}, {"", ""}};
  for (const Case& c : cases) {
    configure(c.model, c.port);
    CustomerDisplay display;
    display.OpenCustomerDisplay();
    EXPECT_FALSE(display.DisplayOpen()) << c.model << "|" << c.port;
    display.ShowOnCustomerDisplay(kDisplayTotal, 10);
  }
  EXPECT_TRUE(msgs_.shown.empty());
  EXPECT_TRUE(pty_.read(1, 100).isEmpty());
}

// A port name with no number behind it cannot be mapped to a device, and it fails with the same
// message, quoting the name as it was typed.
TEST_F(CustomerDisplayTest, APortWithoutANumberFailsWithTheMessage) {
  configure(QStringLiteral("HK-VC110"), QStringLiteral("USB"));
  CustomerDisplay display;
  display.OpenCustomerDisplay();
  EXPECT_FALSE(display.DisplayOpen());
  EXPECT_EQ(msgs_.lastText(), "打开USB端口(顾显)失败！");
}

}  // namespace
