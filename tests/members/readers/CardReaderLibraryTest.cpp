// The reader routines on a maker's library: a stand-in library built with the tests exports the
// entries, records every call and answers what the test scripts, so the order and arguments of the
// calls, each failure's message, a library lacking an entry, a relative path and a library call
// that never returns are all seen for real.

#include "core/AppState.h"
#include "members/readers/CardReader.h"
#include "members/readers/CardReaderLibrary.h"
#include "admin/menu/TillSettings.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace till;
using namespace till::members;

namespace {

// The steering functions of the stand-in library.
struct FakeLibrary {
  // These function pointers are resolved from the test library by dlsym. All of them stay null if
  // the library cannot be opened.
  void (*reset)() = nullptr;
  const char* (*calls)() = nullptr;
  void (*set)(const char*, int) = nullptr;
  void (*setText)(const char*, const char*) = nullptr;
  void (*hang)(const char*) = nullptr;
  void (*release)() = nullptr;

  // RTLD_NOW resolves every symbol at once, and RTLD_LOCAL keeps them out of the global namespace.
  // The handle is never closed, so the pointers stay valid for the whole process. The tests rely
  // on this copy sharing state with the one the reader loads, since they read back the calls it
  // records.
  FakeLibrary() {
    void* h = ::dlopen(TILL_FAKE_CARD_READER, RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    reset = reinterpret_cast<void (*)()>(::dlsym(h, "fake_reader_reset"));
    calls = reinterpret_cast<const char* (*)()>(::dlsym(h, "fake_reader_calls"));
    set = reinterpret_cast<void (*)(const char*, int)>(::dlsym(h, "fake_reader_set"));
    setText = reinterpret_cast<void (*)(const char*, const char*)>(::dlsym(h, "fake_reader_set_text"));
    hang = reinterpret_cast<void (*)(const char*)>(::dlsym(h, "fake_reader_hang"));
    release = reinterpret_cast<void (*)()>(::dlsym(h, "fake_reader_release"));
  }
  // SetUp asserts this, so a library missing any steering entry stops every test before a pointer
  // is called.
  bool ok() const { return reset && calls && set && setText && hang && release; }
  // The call log is one call per line. SkipEmptyParts drops the empty piece after the final
  // newline.
  QStringList callList() const { return QString::fromLatin1(calls()).split(u'\n', Qt::SkipEmptyParts); }
};

// The function-local static loads the library once per process, on the first SetUp.
FakeLibrary& fake() {
  static FakeLibrary f;
  return f;
}

// These are all seven kinds. SetUp points each of them at the test library, so no test meets the
// path-not-set message.
const char* const kAllKinds[] = {"HCE300", "YLE300", "YLE4442", "URF-R330", "DKQ-116D", "DKQ-A16D", "JBC2900"};

class CardReaderLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake().ok());
    // The cases rely on reset clearing both the call log and any answers scripted earlier by set,
    // setText or hang.
    fake().reset();
    for (const char* kind : kAllKinds) useLibrary(kind, QStringLiteral(TILL_FAKE_CARD_READER));
  }
  void TearDown() override {
    // release lets a call held by hang return. The wait of up to 5 s keeps the next test from
    // finding the reader still busy, which would make it fail at once.
    fake().release();
    ASSERT_TRUE(QTest::qWaitFor([] { return !cardReaderLibraryBusy(); }, 5000));
  }
  // The path goes under [CardLibrary] in Default.ini, keyed by the kind's name.
  void useLibrary(const QString& kind, const QString& path) {
    app().DefaultIni->writeString(QStringLiteral("CardLibrary"), kind, path);
  }
  void reader(const QString& kind, const QString& port) {
    app().settings.CardType = kind;
    app().settings.CardPort = port;
  }

  test::AppStateScope scope_;
  ui::ScopedRecordingMessages msgs_;
};

// Each case fixes the exact order of calls and their arguments, the number returned and the port
// kept afterwards. YLE4442 passes the port less one (COM3 gives 2). URF-R330 keeps "USB". DKQ-A16D
// stores 1001, the port it opened after Syn_FindReader. JBC2900 searches addresses 0 to 2 and uses
// 2 from then on.
TEST_F(CardReaderLibraryTest, ReadingCallsTheEntriesOfEachKindInOrder) {
  struct Case {
    const char* kind;
    const char* port;
    QStringList calls;
    const char* text;
    const char* portAfter;
  } cases[] = {
      {"HCE300", "COM3",
       {"HCE300_Open(3)", "HCE300_SetTrack2Density(0)", "HCE300_SetRecordFormat(0)", "HCE300_SetShowDialog(1)",
        "HCE300_Read(2)", "HCE300_Close()"},
       "8800001", "3"},
      {"YLE300", "COM1",
       {"YLE300_Open(1)", "YLE300_SetTrack2Density(0)", "YLE300_SetRecordFormat(0)", "YLE300_SetShowDialog(1)",
        "YLE300_Read(2)", "YLE300_Close()"},
       "8800001", "1"},
      {"YLE4442", "COM3",
       {"auto_init(2,9600)", "get_status(5)", "chk_4442(5)", "asc_hex(FFFFFF,3)", "csc_4442(5,3,FFFFFF)",
        "srd_4442(5,32,15)", "dv_beep(5,20)", "ic_exit(5)"},
       "12345", "3"},
      {"URF-R330", "USB",
       {"rf_init(0,9600)", "rf_get_status(7)", "rf_load_key_hex(7,0,1,FFFFFFFFFFFF)", "rf_card(7,1)",
        "rf_authentication(7,0,1)", "rf_read_hex(7,4)", "rf_beep(7,20)", "rf_exit(7)"},
       "12345", "USB"},
      {"DKQ-116D", "COM2",
       {"Syn_OpenPort(2)", "Syn_StartFindIDCard(2,0)", "Syn_SelectIDCard(2,0)", "Syn_ReadMsg(2,0)",
        "Syn_SendSound(0)", "Syn_ClosePort(2)"},
       "110101199001011234", "2"},
      {"DKQ-A16D", "USB",
       {"Syn_FindReader()", "Syn_OpenPort(1001)", "Syn_SetSexType(1)", "Syn_SetNationType(1)", "Syn_SetBornType(2)",
        "Syn_SetUserLifeBType(3)", "Syn_SetUserLifeEType(4,1)", "Syn_SetMaxRFByte(1001,80,0)",
        "Syn_StartFindIDCard(1001,0)", "Syn_SelectIDCard(1001,0)", "Syn_ReadMsg(1001,0)", "Syn_ClosePort(1001)"},
       "110101199001011234", "1001"},
      {"JBC2900", "COM4",
       {"Open_ComX(COM4,9600)", "SearchAR(0)", "SearchAR(1)", "SearchAR(2)", "StorageMode(2,0)", "ReadRamOne(2)",
        "ClearRam(2)", "Close_ComX()"},
       "M00042", "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    fake().reset();
    reader(c.kind, c.port);
    // With no scripted answers, each kind reads the text the library gives by default.
    EXPECT_EQ(ReadMemberCardNo(), c.text);
    EXPECT_EQ(fake().callList(), c.calls);
    EXPECT_EQ(app().settings.CardPort, c.portAfter);
    EXPECT_TRUE(msgs_.shown.empty()) << msgs_.lastText().toStdString();
  }
}

// For YLE4442, "8800123" becomes 7 bytes and 14 zero bytes, making 21 bytes from address 32. 22
// characters keep 20 plus the zero byte. For URF-R330, 36 digits are cut to the 32 a block holds.
// Only JBC2900 uses the second argument, M001. The identity readers open and close, then fail.
TEST_F(CardReaderLibraryTest, WritingCallsTheEntriesOfEachKindInOrder) {
  struct Case {
    const char* kind;
    const char* port;
    const char* cardNo;
    QStringList calls;
    const char* message;
  } cases[] = {
      {"HCE300", "COM3", "8800999",
       {"HCE300_Open(3)", "HCE300_SetTrack2Density(0)", "HCE300_SetRecordFormat(0)", "HCE300_SetShowDialog(1)",
        "HCE300_Write(2,8800999)", "HCE300_Close()"},
       "写卡成功！"},
      {"YLE4442", "COM1", "8800123",
       {"auto_init(0,9600)", "get_status(5)", "chk_4442(5)", "asc_hex(FFFFFF,3)", "csc_4442(5,3,FFFFFF)",
        "swr_4442(5,32,21,38383030313233" + QString(28, u'0') + ")", "dv_beep(5,20)", "ic_exit(5)"},
       "写卡成功！"},
      // a number of more than 20 characters keeps its first 20 and the closing zero byte
      {"YLE4442", "COM1", "1234567890123456789012",
       {"auto_init(0,9600)", "get_status(5)", "chk_4442(5)", "asc_hex(FFFFFF,3)", "csc_4442(5,3,FFFFFF)",
        "swr_4442(5,32,21,3132333435363738393031323334353637383930" "00)", "dv_beep(5,20)", "ic_exit(5)"},
       "写卡成功！"},
      {"URF-R330", "USB", "12345",
       {"rf_init(0,9600)", "rf_load_key_hex(7,0,1,FFFFFFFFFFFF)", "rf_card(7,1)", "rf_authentication(7,0,1)",
        "rf_write_hex(7,4,12345fffffffffffffffffffffffffff)", "rf_beep(7,20)", "rf_exit(7)"},
       "写卡成功！"},
      {"URF-R330", "USB", "123456789012345678901234567890123456",
       {"rf_init(0,9600)", "rf_load_key_hex(7,0,1,FFFFFFFFFFFF)", "rf_card(7,1)", "rf_authentication(7,0,1)",
        "rf_write_hex(7,4,12345678901234567890123456789012)", "rf_beep(7,20)", "rf_exit(7)"},
       "写卡成功！"},
      {"JBC2900", "COM2", "C001",
       {"Open_ComX(COM2,9600)", "SearchAR(0)", "SearchAR(1)", "SearchAR(2)", "SetMode(2,1)",
        "WriteCardIDRegister(2,C001,M001,000000,D,1)", "Close_ComX()"},
       "写卡成功！"},
      {"DKQ-116D", "COM2", "C001", {"Syn_OpenPort(2)", "Syn_ClosePort(2)"}, "写卡失败！"},
      {"DKQ-A16D", "USB", "C001", {"Syn_FindReader()", "Syn_OpenPort(1001)", "Syn_ClosePort(1001)"}, "写卡失败！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.cardNo);
    fake().reset();
    msgs_.clear();
    reader(c.kind, c.port);
    // The expected result follows from the case: true exactly when the success message is
    // expected.
    EXPECT_EQ(WriteMemberCard(c.cardNo, QStringLiteral("M001")), QString(c.message) == "写卡成功！");
    EXPECT_EQ(fake().callList(), c.calls);
    ASSERT_EQ(msgs_.shown.size(), 1u);
    EXPECT_EQ(msgs_.shown[0].text, c.message);
    // Success and failure messages of the write carry the plain title, without the full-width
    // colon.
    EXPECT_EQ(msgs_.shown[0].title, "提示");
  }
}

// The CardClockValue setting replaces the default 000000 as the fourth argument of the register
// write.
TEST_F(CardReaderLibraryTest, TheClockValueSettingGoesToTheRegisterWrite) {
  app().DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("CardClockValue"), QStringLiteral("135790"));
  reader(QStringLiteral("JBC2900"), QStringLiteral("COM2"));
  EXPECT_TRUE(WriteMemberCard(QStringLiteral("C001"), QStringLiteral("M001")));
  EXPECT_TRUE(fake().callList().contains(QStringLiteral("WriteCardIDRegister(2,C001,M001,135790,D,1)")));
}

// Each case scripts one entry to fail; depending on the entry, a failure is a non-zero result, 0
// (auto_init, Syn_FindReader) or -1 (rf_init). The card and device checks use the title with the
// full-width colon, while open and read failures use the plain one. When the open itself fails, no
// close follows, so the open is the last call.
TEST_F(CardReaderLibraryTest, EachFailingStepShowsItsMessageAndEndsTheRead) {
  struct Case {
    const char* kind;
    const char* entry;
    int result;
    const char* message;
    const char* title;
    const char* lastCall;  // the reader is closed only after a successful open
  } cases[] = {
      {"HCE300", "HCE300_Open", 1, "打开读卡器失败,请检查设备！", "提示", "HCE300_Open(3)"},
      {"HCE300", "HCE300_Read", 1, "读取会员卡号失败！", "提示", "HCE300_Close()"},
      {"YLE4442", "auto_init", 0, "打开读卡器失败,请检查设备！", "提示", "auto_init(2,9600)"},
      {"YLE4442", "get_status", 1, "读卡器无卡！", "提示：", "ic_exit(5)"},
      {"YLE4442", "chk_4442", 1, "IC卡类型不正确!", "提示：", "ic_exit(5)"},
      {"YLE4442", "csc_4442", 1, "密码错误！", "提示：", "ic_exit(5)"},
      {"YLE4442", "srd_4442", 1, "读取会员卡号失败！", "提示", "ic_exit(5)"},
      {"URF-R330", "rf_init", -1, "打开读卡器失败,请检查设备！", "提示", "rf_init(0,9600)"},
      {"URF-R330", "rf_get_status", 1, "获取硬件版本号失败！", "提示：", "rf_exit(7)"},
      {"URF-R330", "rf_load_key_hex", 1, "加载密码失败！", "提示：", "rf_exit(7)"},
      {"URF-R330", "rf_card", 1, "获取IC卡系列号失败！", "提示：", "rf_exit(7)"},
      {"URF-R330", "rf_authentication", 1, "验证IC卡密码失败！", "提示：", "rf_exit(7)"},
      {"URF-R330", "rf_read_hex", 1, "读取会员卡号失败！", "提示", "rf_exit(7)"},
      {"DKQ-116D", "Syn_OpenPort", 1, "打开读卡器失败,请检查设备！", "提示", "Syn_OpenPort(3)"},
      {"DKQ-116D", "Syn_ReadMsg", 1, "读取会员身份证失败！", "提示", "Syn_ClosePort(3)"},
      {"DKQ-A16D", "Syn_FindReader", 0, "没有找到读卡器,请检查设备！", "提示", "Syn_FindReader()"},
      {"JBC2900", "Open_ComX", 1, "打开读卡器失败,请检查设备！", "提示", "Open_ComX(COM3,9600)"},
      // no clock answers: the port opened for the search is closed again
      {"JBC2900", "SearchAR", 99, "搜索卡钟失败,请检查设备！", "提示", "Close_ComX()"},
      {"JBC2900", "ReadRamOne", 1, "读取记录失败,请检查设备！", "提示", "Close_ComX()"},
      {"JBC2900", "ClearRam", 1, "清除卡钟数据失败,请检查设备！", "提示", "Close_ComX()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.entry);
    fake().reset();
    fake().set(c.entry, c.result);
    msgs_.clear();
    // COM3 applies to every kind here, which is why DKQ-116D opens port 3.
    reader(c.kind, QStringLiteral("COM3"));
    EXPECT_EQ(ReadMemberCardNo(), "");
    ASSERT_EQ(msgs_.shown.size(), 1u);
    EXPECT_EQ(msgs_.shown[0].text, c.message);
    EXPECT_EQ(msgs_.shown[0].title, c.title);
    EXPECT_EQ(fake().callList().last(), c.lastCall);
  }
}

TEST_F(CardReaderLibraryTest, AFailedWriteCallShowsTheWriteFailure) {
  struct Case { const char* kind; const char* entry; const char* notCalled; } cases[] = {
      {"HCE300", "HCE300_Write", ""},
      {"YLE4442", "swr_4442", "dv_beep(5,20)"},
      {"URF-R330", "rf_write_hex", "rf_beep(7,20)"},
      {"JBC2900", "WriteCardIDRegister", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    fake().reset();
    // The write entry answers 3, which counts as a failure. The check that follows confirms no
    // beep comes after a failed write.
    fake().set(c.entry, 3);
    msgs_.clear();
    reader(c.kind, QStringLiteral("COM3"));
    EXPECT_FALSE(WriteMemberCard(QStringLiteral("8800123"), QStringLiteral("M001")));
    EXPECT_EQ(msgs_.texts(), QStringList{QStringLiteral("写卡失败！")});
    // An empty notCalled means the case checks only the result and the message.
    if (*c.notCalled) {
      EXPECT_FALSE(fake().callList().contains(QString::fromLatin1(c.notCalled)));
    }
  }
}

// A failed code check during a write shows its own message instead of the write failure. swr_4442
// is never called, yet ic_exit still closes the reader.
TEST_F(CardReaderLibraryTest, ACheckThatFailsEndsTheWriteWithItsOwnMessage) {
  fake().set("csc_4442", 1);
  reader(QStringLiteral("YLE4442"), QStringLiteral("COM3"));
  EXPECT_FALSE(WriteMemberCard(QStringLiteral("8800123"), QString()));
  EXPECT_EQ(msgs_.texts(), QStringList{QStringLiteral("密码错误！")});
  const QStringList calls = fake().callList();
  EXPECT_EQ(calls.last(), "ic_exit(5)");
  EXPECT_FALSE(calls.join(u' ').contains(u"swr_4442"));
}

// Both settings reach the library unchanged: the SLE4442 code as the third argument of csc_4442,
// and the Mifare key as the last argument of rf_load_key_hex.
TEST_F(CardReaderLibraryTest, TheFactoryCodesAreSettings) {
  app().DefaultIni->writeString(QStringLiteral("CardReader"), QStringLiteral("Sle4442Code"), QStringLiteral("A1B2C3"));
  app().DefaultIni->writeString(QStringLiteral("CardReader"), QStringLiteral("MifareKey"), QStringLiteral("0123456789AB"));
  reader(QStringLiteral("YLE4442"), QStringLiteral("COM3"));
  ReadMemberCardNo();
  EXPECT_TRUE(fake().callList().contains(QStringLiteral("csc_4442(5,3,A1B2C3)")));
  reader(QStringLiteral("URF-R330"), QStringLiteral("USB"));
  ReadMemberCardNo();
  EXPECT_TRUE(fake().callList().contains(QStringLiteral("rf_load_key_hex(7,0,1,0123456789AB)")));
}

// The number ends at the first F or f. A block with no F returns all 32 digits.
TEST_F(CardReaderLibraryTest, AMifareNumberEndsAtTheFirstFOfEitherCase) {
  struct Case { const char* block; const char* text; } cases[] = {
      {"12345FFFFFFFFFFFFFFFFFFFFFFFFFFF", "12345"},
      {"12345fffffffffffffffffffffffffff", "12345"},
      {"12F45FFFFFFFFFFFFFFFFFFFFFFFFFFF", "12"},  // a number with the digit F reads back cut
      {"12345678901234567890123456789012", "12345678901234567890123456789012"},
  };
  reader(QStringLiteral("URF-R330"), QStringLiteral("USB"));
  for (const Case& c : cases) {
    fake().setText("rf_read_hex", c.block);
    EXPECT_EQ(ReadMemberCardNo(), c.text) << c.block;
  }
}

// The SLE4442 text is cut to 15 characters. A clock record shorter than 25 characters gives an
// empty number without any message.
TEST_F(CardReaderLibraryTest, ReadTextsStopAtTheirLimits) {
  reader(QStringLiteral("YLE4442"), QStringLiteral("COM3"));
  fake().setText("srd_4442", "123456789012345678");
  EXPECT_EQ(ReadMemberCardNo(), "123456789012345");  // at most 15 characters
  reader(QStringLiteral("JBC2900"), QStringLiteral("COM3"));
  fake().setText("ReadRamOne", "short");
  EXPECT_EQ(ReadMemberCardNo(), "");  // a record without characters 20 to 25
  EXPECT_TRUE(msgs_.shown.empty());
}

// The partial library lacks one entry for each listed kind. The message names the kind's usual
// library file and the missing entry. A write afterwards also fails, adding a second message.
// Loading directly returns null and puts the missing entry into the error text.
TEST_F(CardReaderLibraryTest, ALibraryLackingAnEntryFailsWithTheInterfaceMessage) {
  struct Case { const char* kind; const char* library; const char* missing; } cases[] = {
      {"HCE300", "HCE300_Api.dll", "HCE300_Close"},
      {"YLE4442", "MWIC_32.dll", "ic_exit"},
      {"URF-R330", "mwrf32.dll", "rf_beep"},
      {"DKQ-116D", "Syn_IDCardRead.dll", "Syn_ReadMsg"},
      {"DKQ-A16D", "SynIDCardAPI.dll", "Syn_FindReader"},
      {"JBC2900", "JBC2900.dll", "ClearRam"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    msgs_.clear();
    fake().reset();
    useLibrary(c.kind, QStringLiteral(TILL_FAKE_CARD_READER_PARTIAL));
    reader(c.kind, QStringLiteral("COM3"));
    EXPECT_EQ(ReadMemberCardNo(), "");
    ASSERT_EQ(msgs_.shown.size(), 1u);
    EXPECT_TRUE(msgs_.lastText().startsWith(QStringLiteral("打开读卡器接口(") + c.library +
                                            QStringLiteral(")失败！\r\r原因：读卡器接口缺少：")));
    EXPECT_TRUE(msgs_.lastText().contains(QLatin1String(c.missing))) << msgs_.lastText().toStdString();
    EXPECT_FALSE(WriteMemberCard(QStringLiteral("1"), QStringLiteral("2")));
    EXPECT_EQ(msgs_.shown.size(), 2u);
    QString error;
    // cardKindOf turns the kind's name into the CardKind that loadCardReaderLibrary takes.
    EXPECT_EQ(loadCardReaderLibrary(cardKindOf(c.kind), QStringLiteral(TILL_FAKE_CARD_READER_PARTIAL), &error), nullptr);
    EXPECT_TRUE(error.contains(QLatin1String(c.missing))) << error.toStdString();
  }
  // The magnetic kind of the other prefix finds all its entries in the same library.
  useLibrary(QStringLiteral("YLE300"), QStringLiteral(TILL_FAKE_CARD_READER_PARTIAL));
  EXPECT_NE(loadCardReaderLibrary(CardKind::YLE300, QStringLiteral(TILL_FAKE_CARD_READER_PARTIAL)), nullptr);
}

// A library path is absolute or taken in the program's own folder (never the current folder), and
// a library is never loaded from the data root, where documents and downloads are written. The
// path comes from the reader settings of "9.参数配置".
TEST_F(CardReaderLibraryTest, ALibraryLiesInTheProgramsFolderOrElsewhereButNotInTheDataRoot) {
  const QString lib = QStringLiteral(TILL_FAKE_CARD_READER);
  const QString programDir = QCoreApplication::applicationDirPath();
  // The destructor puts the current folder back even when an ASSERT ends the test early.
  struct RestoreCurrent {
    QString path = QDir::currentPath();
    ~RestoreCurrent() { QDir::setCurrent(path); }
  } restore;
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));  // the current folder plays no part
  // This path is relative to the program's folder. The second form adds "./" and backslashes, and
  // both must load the same library.
  const QString relative = QDir(programDir).relativeFilePath(lib);
  QString windowsRelative = QStringLiteral("./") + relative;
  windowsRelative.replace(u'/', u'\\');
  for (const QString& path : {relative, windowsRelative}) {
    SCOPED_TRACE(path.toStdString());
    msgs_.clear();
    fake().reset();
    // The path goes through the saved reader setup, so cardLibraryPath must return the string
    // exactly as it was stored.
    admin::PosSetup setup = admin::currentPosSetup();
    setup.CardType = QStringLiteral("HCE300");
    setup.CardPort = QStringLiteral("COM1");
    setup.CardLibrary = path;
    ASSERT_TRUE(admin::savePosSetup(setup, nullptr));
    EXPECT_EQ(admin::cardLibraryPath(QStringLiteral("HCE300")), path);
    reader(QStringLiteral("HCE300"), QStringLiteral("COM1"));
    EXPECT_EQ(ReadMemberCardNo(), "8800001");
    EXPECT_TRUE(msgs_.shown.empty()) << msgs_.lastText().toStdString();
  }

  // The same library copied into the data root, named absolutely or through a link in the
  // program's folder, is refused with the reason under the message.
  const QString inRoot = app().AppPath + QStringLiteral("lib/libreader.so");
  ASSERT_TRUE(QDir().mkpath(app().AppPath + QStringLiteral("lib")));
  ASSERT_TRUE(QFile::copy(lib, inRoot));
  // The process id keeps the link's name unique to this run. RemoveLink deletes it at scope exit.
  const QString link = programDir + QStringLiteral("/reader-link-") + QString::number(QCoreApplication::applicationPid()) +
                       QStringLiteral(".so");
  ASSERT_TRUE(QFile::link(inRoot, link));
  struct RemoveLink {
    QString path;
    ~RemoveLink() { QFile::remove(path); }
  } removeLink{link};
  // The link is followed to its target in the data root, so naming the link still gets the library
  // refused, and no library call is ever made.
  for (const QString& path : {inRoot, QFileInfo(link).fileName()}) {
    SCOPED_TRACE(path.toStdString());
    msgs_.clear();
    fake().reset();
    useLibrary(QStringLiteral("HCE300"), path);
    reader(QStringLiteral("HCE300"), QStringLiteral("COM1"));
    EXPECT_EQ(ReadMemberCardNo(), "");
    ASSERT_EQ(msgs_.shown.size(), 1u);
    EXPECT_TRUE(msgs_.lastText().startsWith(QStringLiteral("打开读卡器接口(HCE300_Api.dll)失败！\r\r原因：读卡器接口库不能放在数据目录(")))
        << msgs_.lastText().toStdString();
    EXPECT_TRUE(fake().callList().isEmpty());
  }

  msgs_.clear();
  useLibrary(QStringLiteral("HCE300"), QStringLiteral("no-such-library.so"));
  EXPECT_EQ(ReadMemberCardNo(), "");
  // A missing library is reported with its path resolved against the program's folder.
  EXPECT_EQ(msgs_.lastText(), "打开读卡器接口(HCE300_Api.dll)失败！\r\r原因：读卡器接口库不存在：" + programDir +
                                  "/no-such-library.so");
  // Windows separators in the settings are read as folders.
  msgs_.clear();
  QString windowsStyle = QStringLiteral(TILL_FAKE_CARD_READER);
  windowsStyle.replace(u'/', u'\\');
  useLibrary(QStringLiteral("HCE300"), windowsStyle);
  EXPECT_EQ(ReadMemberCardNo(), "8800001");
  EXPECT_TRUE(msgs_.shown.empty());
}

// Kinds that turn the port into a number show the conversion error for "USB" and call nothing.
// URF-R330 and DKQ-A16D do not use the port as a number, so they show no message.
TEST_F(CardReaderLibraryTest, APortThatIsNoNumberShowsTheConversionError) {
  struct Case { const char* kind; bool converts; } cases[] = {
      {"HCE300", true}, {"YLE300", true}, {"YLE4442", true}, {"DKQ-116D", true},
      {"URF-R330", false}, {"DKQ-A16D", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    msgs_.clear();
    fake().reset();
    reader(c.kind, QStringLiteral("USB"));
    ReadMemberCardNo();
    if (c.converts) {
      EXPECT_EQ(msgs_.texts(), QStringList{QStringLiteral("'USB'不是有效的整数")});
      EXPECT_TRUE(fake().callList().isEmpty());
    } else {
      EXPECT_TRUE(msgs_.shown.empty()) << msgs_.lastText().toStdString();
    }
  }
}

TEST_F(CardReaderLibraryTest, ALibraryCallThatNeverReturnsIsGivenUpAfterTheTimeOut) {
  // Timeout is set to 200 under [CardReader]. The hung HCE300_Read is abandoned at that limit, and
  // the read failure is shown while the call is still running.
  app().DefaultIni->writeString(QStringLiteral("CardReader"), QStringLiteral("Timeout"), QStringLiteral("200"));
  reader(QStringLiteral("HCE300"), QStringLiteral("COM3"));
  fake().hang("HCE300_Read");
  EXPECT_EQ(ReadMemberCardNo(), "");
  EXPECT_EQ(msgs_.texts(), QStringList{QStringLiteral("读取会员卡号失败！")});
  EXPECT_TRUE(cardReaderLibraryBusy());

  // While the call still hangs, the reader fails at once instead of waiting again.
  msgs_.clear();
  EXPECT_EQ(ReadMemberCardNo(), "");
  // While the earlier call still runs, the next read fails at once with the open-failure message.
  EXPECT_EQ(msgs_.texts(), QStringList{QStringLiteral("打开读卡器失败,请检查设备！")});

  fake().release();
  // Once released, the call returns and the reader becomes free. The next read then gets the
  // library's default number.
  ASSERT_TRUE(QTest::qWaitFor([] { return !cardReaderLibraryBusy(); }, 5000));
  msgs_.clear();
  EXPECT_EQ(ReadMemberCardNo(), "8800001");
  EXPECT_TRUE(msgs_.shown.empty());
}

}  // namespace
