// The cash drawer by every route against real peers: a pseudo-terminal for the serial port, a
// temporary file (and a full pipe) for the printer port, a folder of USB printer devices, a fake
// `lp` for the printer route and a fake program for the command route.

#include "core/AppState.h"
#include "core/devices/CashDrawer.h"
#include "core/devices/ComPort.h"
#include "core/devices/DevicePort.h"
#include "core/devices/PortApi.h"
#include "tests/support/FakePrograms.h"
#include "tests/support/Pty.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace till;
using till::test::AppStateScope;
using till::test::FakePrograms;
using till::test::Pty;

namespace {

// Each pair of hex digits is one byte, so the expected commands can be written the way the cases
// list them; "1b7007" is the three bytes of chr(27)+'p'+chr(7).
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

QByteArray readFile(const QString& path) { return till::test::readFileBytes(path); }

// Creates an empty file at the path and fails the test with that path if it cannot be written.
void touch(const QString& path) { ASSERT_TRUE(till::test::writeFileBytes(path, {})) << path.toStdString(); }

// A drawer configured by the front-desk keys and the device map of Default.ini.
class DrawerTest : public testing::Test {
 protected:
  // Every drawer test starts with a write timeout of 2000; the jammed-port test lowers it to 200
  // so its wait stays short.
  void SetUp() override { setDevice("WriteTimeout", "2000"); }
  // The serial route leaves its port open (see the serial test), so the ports are closed here or
  // the next test would find a stale port on a pseudo-terminal that no longer exists.
  void TearDown() override { devices::closeComPorts(); }

  // The Devices section is the device map that devicePath reads, so a port name can be pointed at
  // a test file, pipe or pseudo-terminal.
  void setDevice(const QString& key, const QString& value) {
    app().DefaultIni->writeString(QStringLiteral("Devices"), key, value);
  }
  // QXFS picks the route or port, QXSTR the command choice and QXBTL the line speed; the speed
  // only matters to the serial route and defaults to 9600.
  void route(const QString& qxfs, const QString& qxstr, const QString& qxbtl = QStringLiteral("9600")) {
    app().settings.QXFS = qxfs;
    app().settings.QXSTR = qxstr;
    app().settings.QXBTL = qxbtl;
  }
  // Paths inside the per-test temporary folder, which disappears with the fixture.
  QString file(const QString& name) const { return dir_.path() + u'/' + name; }

  // The app state scope, then the message recorder: shown messages land in msgs_.shown instead of
  // on screen.
  AppStateScope scope_;
  ui::ScopedRecordingMessages msgs_;
  QTemporaryDir dir_;
};

// The first two characters of the choice pick a numbered command; "03" alone already gives its
// bytes. An empty text, letters, an unknown number such as 08 or "1:" all fall back to the bytes
// of command 04, 1b700032c8.
TEST(DrawerCommand, ByNumber) {
  struct Case { const char* choice; const char* bytes; } cases[] = {
      {"01:chr(27)+'p'+chr(7)", "1b7007"},
      {"02:Chr(27)+'p'+Chr(0)+Chr(17)+Chr(8)", "1b70001108"},
      {"03", "1b700005ff"},
      {"04:Chr(27)+'p'+Chr(0)+Chr(50)+Chr(200)", "1b700032c8"},
      {"05", "1b70003cff"},
      {"06", "1b70003cf0"},
      {"07:Chr(27)+'p'+Chr(0)+Chr(100)+Chr(150)", "1b70006496"},
      {"", "1b700032c8"},
      {"ab", "1b700032c8"},
      {"08", "1b700032c8"},
      {"1:", "1b700032c8"},  // the first two characters are no number
  };
  for (const Case& c : cases) EXPECT_EQ(DrawerCommand(c.choice), hex(c.bytes)) << c.choice;
}

TEST_F(DrawerTest, SerialRouteSendsTheCommandAtTheSpeed) {
  Pty pty;
  ASSERT_FALSE(pty.path.isEmpty());
  // COM2 now opens the slave side of the pseudo-terminal, and the test reads what was sent from
  // its other side.
  setDevice("COM2", pty.path);
  route("COM2", "01:chr(27)+'p'+chr(7)", "9600");
  OpenCashDrawer();
  EXPECT_TRUE(msgs_.shown.empty()) << msgs_.lastText().toStdString();
  EXPECT_EQ(pty.read(3), hex("1b7007"));
  // The slave's settings are read after the drawer configured the line, so they show the speed and
  // mode it chose.
  termios t{};
  ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
  EXPECT_FALSE(t.c_oflag & OPOST);  // raw: the bytes go out unchanged
  EXPECT_TRUE(devices::comPort(2).isOpen());  // left open, as the display shares the library

  // An empty command text gives command 04, five bytes; the port is still open from the first
  // call, so this also checks that the speed is set again on an open port.
  route("COM2", "", "19200");  // again, at another speed: command 4
  OpenCashDrawer();
  EXPECT_EQ(pty.read(5), hex("1b700032c8"));
  ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
}

TEST_F(DrawerTest, SerialRouteFailures) {
  Pty pty;
  setDevice("COM2", pty.path);
  // COM5 points at a path that does not exist, so opening it must fail.
  setDevice("COM5", file("no-such-tty"));
  struct Case { const char* qxfs; const char* qxbtl; const char* message; } cases[] = {
      {"COM5", "9600", "弹出钱箱失败！原因：未能打开COM5端口！"},
      {"COM2", "96OO", "弹出钱箱失败！原因：'96OO'不是有效的整数"},
      {"COM2", "12345", "弹出钱箱失败！原因：未能打开COM2端口！"},  // no such line speed
      {"COM", "9600", "弹出钱箱失败！原因：未能打开COM端口！"},
  };
  // The messages are cleared per case, so each case must raise exactly one message of its own.
  // "96OO" has the letter O and fails as a number; 12345 is a number but no line speed; "COM"
  // names no port number.
  for (const Case& c : cases) {
    msgs_.clear();
    route(c.qxfs, "01", c.qxbtl);
    OpenCashDrawer();
    ASSERT_EQ(msgs_.shown.size(), 1u) << c.qxfs;
    EXPECT_EQ(msgs_.shown[0].text, c.message);
    EXPECT_EQ(msgs_.shown[0].title, "提示");
  }
}

TEST_F(DrawerTest, PrinterPortRouteWritesTheBytesUnchanged) {
  const QString lp = file("lp0");
  touch(lp);
  setDevice("LPT1", lp);
  route("LPT1", "07:Chr(27)+'p'+Chr(0)+Chr(100)+Chr(150)");
  OpenCashDrawer();
  route("LPT1", "01");
  OpenCashDrawer();
  EXPECT_TRUE(msgs_.shown.empty()) << msgs_.lastText().toStdString();
  // The file holds both commands one after the other, so the second open neither truncates nor
  // reorders what the first wrote.
  EXPECT_EQ(readFile(lp), hex("1b700064961b7007"));
}

TEST_F(DrawerTest, UnwritablePrinterPortGivesTheMessageAndReturns) {
  QDir().mkpath(file("a-folder"));
  setDevice("LPT1", file("a-folder"));           // a folder cannot be written
  setDevice("LPT2", file("missing/lp1"));        // no such device
  // A folder and a missing path both end in the same open failure, named after the port.
  for (const char* port : {"LPT1", "LPT2"}) {
    msgs_.clear();
    route(port, "01");
    OpenCashDrawer();
    ASSERT_EQ(msgs_.shown.size(), 1u) << port;
    EXPECT_EQ(msgs_.shown[0].text, QStringLiteral("弹出钱箱失败！原因：未能打开") + port + "端口！");
  }
}

TEST_F(DrawerTest, AJammedPrinterPortTimesOut) {
  // A pipe nobody reads, filled to the brim, stands in for a printer that takes no more bytes.
  const QString fifo = file("jammed");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // The reader is opened first: a non-blocking write-only open of a FIFO without a reader fails,
  // so the writer could not be opened otherwise.
  const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
  const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GE(writer, 0);
  const QByteArray block(4096, 'x');
  // Writes of 4096 bytes go on until one fails because the pipe is full; the read end is never
  // read, so the pipe stays full.
  while (::write(writer, block.constData(), size_t(block.size())) > 0) {
  }
  setDevice("LPT1", fifo);
  // With 200 the drawer's write gives up after a short wait and reports the timeout instead of
  // blocking the test.
  setDevice("WriteTimeout", "200");
  route("LPT1", "01");
  OpenCashDrawer();
  ASSERT_EQ(msgs_.shown.size(), 1u);
  EXPECT_EQ(msgs_.shown[0].text, "弹出钱箱失败！原因：LPT1端口写入超时！");
  ::close(writer);
  ::close(reader);
}

TEST_F(DrawerTest, UsbRoute) {
  const QString usb = file("usb");
  QDir().mkpath(usb);
  touch(usb + "/lp0");
  setDevice("USBDir", usb);

  // lp0 in the USB folder is the only device there, so the port list is just USB1 and only USB1
  // counts as connected.
  devices::PortApi api;
  EXPECT_FALSE(api.LoadPortApi());
  EXPECT_EQ(api.GetUSBPort(), QStringList{"USB1"});
  EXPECT_TRUE(api.IsConnect("USB1"));
  EXPECT_FALSE(api.IsConnect("USB2"));

  route("USB1", "01");
  OpenCashDrawer();
  route("USB1", "05");
  OpenCashDrawer();
  EXPECT_TRUE(msgs_.shown.empty()) << msgs_.lastText().toStdString();
  // Both commands reach lp0 in order, 01 then 05.
  EXPECT_EQ(readFile(usb + "/lp0"), hex("1b7007") + hex("1b70003cff"));

  route("USB2", "01");  // no printer on lp1
  OpenCashDrawer();
  ASSERT_EQ(msgs_.shown.size(), 1u);
  EXPECT_EQ(msgs_.shown[0].text, "打印机联机失败！");
  EXPECT_EQ(msgs_.shown[0].title, "提示");

  msgs_.clear();
  // With the USB folder gone the route cannot load its port interface at all, which gives a
  // different message from the missing printer above.
  setDevice("USBDir", file("no-usb-here"));
  route("USB1", "01");
  OpenCashDrawer();
  ASSERT_EQ(msgs_.shown.size(), 1u);
  EXPECT_EQ(msgs_.shown[0].text, "打开端口读写接口(PortApi.dll)失败！");
}

TEST_F(DrawerTest, PrinterRouteIsARawJobOnTheDefaultPrinter) {
  FakePrograms bin;
  bin.addLp();
  route("驱动", "02");
  OpenCashDrawer();
  EXPECT_TRUE(msgs_.shown.empty()) << msgs_.lastText().toStdString();
  // The fake lp records its arguments and the bytes it received; the drawer asks for a raw job and
  // names no printer.
  EXPECT_EQ(bin.lines("lp.args"), (QStringList{"-o", "raw"}));
  EXPECT_EQ(bin.read("lp.data"), hex("1b70001108"));

  // The fake lp now exits with a failure status, which the drawer reports as a missing printer
  // driver.
  bin.addLp(1);  // the print system refuses
  OpenCashDrawer();
  ASSERT_EQ(msgs_.shown.size(), 1u);
  EXPECT_EQ(msgs_.shown[0].text, "弹出钱箱失败！原因：没有正确安装打印机驱动程序！");
}

TEST_F(DrawerTest, PrinterRouteWithoutAPrintSystem) {
  FakePrograms bin;
  const QByteArray path = qgetenv("PATH");
  // PATH holds only the fake folder, where no lp was added.
  qputenv("PATH", QFile::encodeName(bin.dir()));  // no lp anywhere
  route("驱动", "01");
  OpenCashDrawer();
  // PATH is restored before the assertions, because a failing ASSERT returns at once and would
  // leave it changed for later tests.
  qputenv("PATH", path);
  ASSERT_EQ(msgs_.shown.size(), 1u);
  EXPECT_EQ(msgs_.shown[0].text, "弹出钱箱失败！原因：没有正确安装打印机驱动程序！");
}

TEST_F(DrawerTest, CommandRouteStartsTheProgramWithoutAShell) {
  FakePrograms bin;
  // The fake program writes its arguments to a temporary file and renames it, so the file appears
  // only once it is complete.
  bin.add("open drawer", QStringLiteral("printf '%s\\n' \"$@\" > '%1/args.tmp'\nmv '%1/args.tmp' '%1/args'").arg(bin.dir()));
  // The quoted program path contains a space, and the text after it holds a quoted argument and a
  // shell separator, to show how the command line is split.
  route("指令", "\"" + bin.path("open drawer") + "\" --pulse \"two words\" ; touch " + bin.path("injected"));
  OpenCashDrawer();
  EXPECT_TRUE(msgs_.shown.empty()) << msgs_.lastText().toStdString();
  // The program is only started, not waited for, so the test polls for its output for up to five
  // seconds.
  QDeadlineTimer deadline(5000);
  while (!QFile::exists(bin.path("args")) && !deadline.hasExpired()) QThread::msleep(10);
  // Each word after the program, including ";" and "touch", arrives as a plain argument, and the
  // quotes only group "two words"; no shell runs, so the touch never happens.
  EXPECT_EQ(bin.lines("args"), (QStringList{"--pulse", "two words", ";", "touch", bin.path("injected")}));
  EXPECT_FALSE(QFile::exists(bin.path("injected")));

  route("指令", "\"" + bin.path("missing program") + "\" --pulse");
  OpenCashDrawer();
  ASSERT_EQ(msgs_.shown.size(), 1u);
  EXPECT_EQ(msgs_.shown[0].text, "弹出钱箱失败！原因：未能启动程序" + bin.path("missing program"));
}

TEST_F(DrawerTest, NoRouteDoesNothing) {
  route("", "01");
  OpenCashDrawer();
  EXPECT_TRUE(msgs_.shown.empty());
}

// COMn maps to /dev/ttyS(n-1) unless the Devices section overrides it, as it does for COM3; the
// name is matched without regard to case. LPTn maps to /dev/lp(n-1) and USBn to /dev/usb/lp(n-1).
// COM0, a route name, paths and a name without a number map to nothing.
TEST(DevicePort, DeviceNamesMapToDeviceFiles) {
  AppStateScope scope;
  app().DefaultIni->writeString("Devices", "COM3", "/dev/ttyUSB0");
  struct Case { const char* port; const char* path; } cases[] = {
      {"COM1", "/dev/ttyS0"}, {"COM3", "/dev/ttyUSB0"}, {"com6", "/dev/ttyS5"}, {"LPT1", "/dev/lp0"},
      {"LPT3", "/dev/lp2"},   {"USB2", "/dev/usb/lp1"}, {"COM0", ""},          {"驱动", ""},
      {"/tmp/x", ""},         {"..\\LPT1", ""},         {"LPT", ""},           {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(devices::devicePath(c.port), c.path) << c.port;
}

}  // namespace
