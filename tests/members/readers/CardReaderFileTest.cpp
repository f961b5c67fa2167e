// The reader routines on the reader kept in files: the dispatch by CardType and CardPort, every
// kind's read and write on card files, the checks of the chip cards (type, security code, key),
// the card time clock's records and the identity-card record.

#include "core/AppState.h"
#include "members/readers/CardReader.h"
#include "members/readers/CardReaderFile.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace till;
using namespace till::members;

namespace {

// Each test gets its own app state and a log of every message shown. SetUp creates a Cards folder
// under the scoped app path and names card.json as the card file. Tests other than the
// missing-device case set no CardFolder, so they expect the file reader to look in this folder
// without one.
class CardReaderFileTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = scope_.appPath() + QStringLiteral("Cards");
    // Every helper below writes into this folder, so a failed mkpath stops the test before any
    // reader call.
    ASSERT_TRUE(QDir().mkpath(folder_));
    app().DefaultIni->writeString(QStringLiteral("CardReader"), QStringLiteral("CardFile"), QStringLiteral("card.json"));
  }
  // Both values go into the program-wide settings that the dispatch reads on each call, so a test
  // can switch kind or port between two calls.
  void reader(const QString& kind, const QString& port) {
    app().settings.CardType = kind;
    app().settings.CardPort = port;
  }
  // card.json stands for the card lying on the reader, and clock.json for the time clock's memory.
  // Tests set them up through these helpers and check them afterwards.
  void putCard(const QJsonObject& card) { writeJson(QStringLiteral("card.json"), card); }
  QJsonObject card() const { return readJson(QStringLiteral("card.json")); }
  void putClock(const QJsonObject& clock) { writeJson(QStringLiteral("clock.json"), clock); }
  QJsonObject clock() const { return readJson(QStringLiteral("clock.json")); }
  void writeJson(const QString& name, const QJsonObject& o) {
    ASSERT_TRUE(test::writeFileBytes(folder_ + u'/' + name, QJsonDocument(o).toJson()));
  }
  // A missing or unparsable file yields a null document, whose object() is empty. So card() on a
  // removed file compares equal to QJsonObject().
  QJsonObject readJson(const QString& name) const {
    return QJsonDocument::fromJson(test::readFileBytes(folder_ + u'/' + name)).object();
  }
  // The chip memory is stored as a hex string under sle4442.memory. This decodes it, takes count
  // bytes from byte 32 and encodes them again as lower-case hex. For example, count 22 gives 44
  // hex digits, or fewer if the memory ends sooner.
  QString sleMemoryAt32(int count) const {
    const QByteArray memory = QByteArray::fromHex(
        card().value(QStringLiteral("sle4442")).toObject().value(QStringLiteral("memory")).toString().toLatin1());
    return QString::fromLatin1(memory.mid(32, count).toHex());
  }

  // Members are built in order of declaration, so scope_ exists before msgs_ and outlives it.
  test::AppStateScope scope_;
  ui::ScopedRecordingMessages msgs_;
  QString folder_;
};

// The cases are: an empty port, an empty kind, an unknown kind, a kind in the wrong case (matching
// is case-sensitive), and a port of "COM" with no number. Each must make the read return empty and
// the write return false, with no message and no change to the card.
TEST_F(CardReaderFileTest, WithoutAPortOrAKindNothingHappens) {
  putCard({{"track2", "8800123"}});
  struct Case { const char* kind; const char* port; } cases[] = {
      {"HCE300", ""}, {"", "COM1"}, {"XYZ", "COM1"}, {"hce300", "COM1"}, {"HCE300", "COM"}};
  for (const Case& c : cases) {
    reader(c.kind, c.port);
    EXPECT_EQ(ReadMemberCardNo(), "") << c.kind << "|" << c.port;
    EXPECT_FALSE(WriteMemberCard(QStringLiteral("1"), QStringLiteral("2")));
  }
  EXPECT_TRUE(msgs_.shown.empty()) << msgs_.lastText().toStdString();
  // The unchanged track2 proves that no write reached the card file for any of the five cases.
  EXPECT_EQ(card().value("track2").toString(), "8800123");
}

// Both magnetic kinds keep the number under track2. The second argument of WriteMemberCard is
// empty because these kinds take only the card number.
TEST_F(CardReaderFileTest, MagneticCardsReadAndWriteTrack2) {
  for (const char* kind : {"HCE300", "YLE300"}) {
    SCOPED_TRACE(kind);
    msgs_.clear();
    putCard({{"track2", "8800123"}});
    reader(kind, QStringLiteral("COM3"));
    EXPECT_EQ(ReadMemberCardNo(), "8800123");
    // "COM3" is reduced to its number by the first read, so later code sees "3".
    EXPECT_EQ(app().settings.CardPort, "3");  // the program-wide value from then on
    EXPECT_TRUE(WriteMemberCard(QStringLiteral("8800999"), QString()));
    EXPECT_EQ(msgs_.texts(), QStringList{QStringLiteral("写卡成功！")});
    EXPECT_EQ(msgs_.shown[0].icon, ui::Icon::Information);
    EXPECT_EQ(card().value("track2").toString(), "8800999");
    EXPECT_EQ(ReadMemberCardNo(), "8800999");
  }
}

// A card file of zero bytes is read as a card with no number. The read fails with the read-failure
// message, while the write succeeds and creates track2. A number with non-ASCII characters comes
// back unchanged.
TEST_F(CardReaderFileTest, AnEmptyCardFileIsABlankMagneticCard) {
  ASSERT_TRUE(test::writeFileBytes(folder_ + QStringLiteral("/card.json"), {}));
  reader(QStringLiteral("HCE300"), QStringLiteral("COM1"));
  EXPECT_EQ(ReadMemberCardNo(), "");
  EXPECT_EQ(msgs_.texts(), QStringList{QStringLiteral("读取会员卡号失败！")});
  msgs_.clear();
  EXPECT_TRUE(WriteMemberCard(QStringLiteral("会员0001"), QString()));
  EXPECT_EQ(ReadMemberCardNo(), "会员0001");
  EXPECT_EQ(msgs_.texts(), QStringList{QStringLiteral("写卡成功！")});
}

// With the folder present but no card.json or clock.json, each kind shows its own no-card message.
// With the folder missing, every kind falls back to the library path, which this fixture never
// sets, so each case shows the path-not-set message.
TEST_F(CardReaderFileTest, MissingCardsAndDevicesGiveTheirMessages) {
  struct Case {
    const char* kind;
    const char* port;
    bool device;  // the reader's folder exists
    bool card;    // a card is on the reader
    const char* message;  // nullptr: the kind's library path is not set, said with where to set it
  } cases[] = {
      {"HCE300", "COM1", true, false, "读取会员卡号失败！"},
      {"HCE300", "COM1", false, true, nullptr},
      {"YLE4442", "COM1", true, false, "读卡器无卡！"},
      {"YLE4442", "COM1", false, true, nullptr},
      {"URF-R330", "USB", true, false, "获取IC卡系列号失败！"},
      {"URF-R330", "USB", false, true, nullptr},
      {"DKQ-116D", "COM2", true, false, "读取会员身份证失败！"},
      {"DKQ-116D", "COM2", false, true, nullptr},
      {"DKQ-A16D", "USB", true, false, "读取会员身份证失败！"},
      {"DKQ-A16D", "USB", false, true, nullptr},
      {"JBC2900", "COM4", true, false, "搜索卡钟失败,请检查设备！"},
      {"JBC2900", "COM4", false, true, nullptr},
  };
  // This path is never created, so pointing CardFolder at it makes the device absent.
  const QString elsewhere = scope_.appPath() + QStringLiteral("NoReader");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.device ? " no card" : " no device"));
    msgs_.clear();
    // Each case starts with no card. Removing a file that does not exist is harmless.
    QFile::remove(folder_ + QStringLiteral("/card.json"));
    QFile::remove(folder_ + QStringLiteral("/clock.json"));
    if (c.card) {
      // The card carries a section for every kind, so in the missing-device cases only the absent
      // folder decides the outcome.
      putCard({{"track2", "1"}, {"sle4442", QJsonObject()}, {"mifare", QJsonObject()}, {"idcard", QJsonObject{{"number", "1"}}}});
      putClock({{"records", QJsonArray{"01 20240301 083015 M00042"}}});
    }
    app().DefaultIni->writeString(QStringLiteral("CardReader"), QStringLiteral("CardFolder"), c.device ? folder_ : elsewhere);
    reader(c.kind, c.port);
    EXPECT_EQ(ReadMemberCardNo(), "");
    // The expected text names the kind twice: once as the reader, and once as the key to set under
    // [CardLibrary] in Default.ini.
    const QString noLibrary = QStringLiteral("打开读卡器失败：读卡器[") + c.kind +
                              QStringLiteral("]的接口库路径还没有设置！\r\r请在[9.参数配置]的[磁卡.IC卡读写器配置]中填写[接口库]"
                                             "（Default.ini的[CardLibrary]节：") +
                              c.kind + QStringLiteral("=库文件的路径）。");
    EXPECT_EQ(msgs_.texts(), QStringList{c.message ? QString::fromUtf8(c.message) : noLibrary});
  }
}

// The factory code is used because the empty sle4442 object carries no code.
TEST_F(CardReaderFileTest, Sle4442CardsHoldTheNumberFromAddress32) {
  putCard({{"sle4442", QJsonObject()}});  // a blank card with the factory code
  reader(QStringLiteral("YLE4442"), QStringLiteral("COM2"));
  EXPECT_TRUE(WriteMemberCard(QStringLiteral("8800123"), QString()));
  // "8800123" is 7 characters, or 14 hex digits. 30 zeros add 15 zero bytes, so the 22 bytes
  // starting at address 32 end with offset 21 still zero.
  EXPECT_EQ(sleMemoryAt32(22), "38383030313233" + QString(30, u'0'));  // the number, then zero bytes to 21
  EXPECT_EQ(ReadMemberCardNo(), "8800123");

  // A longer number reads back as its first 15 characters.
  EXPECT_TRUE(WriteMemberCard(QStringLiteral("123456789012345678"), QString()));
  // 18 digits are written, but the read stops at 15.
  EXPECT_EQ(ReadMemberCardNo(), "123456789012345");
  EXPECT_EQ(msgs_.texts(), QStringList({QStringLiteral("写卡成功！"), QStringLiteral("写卡成功！")}));
}

// A card with no sle4442 section fails the type check, and a card whose code differs fails the
// code check. Read and write each show the same message once, so it appears twice, under the title
// that ends with a full-width colon.
TEST_F(CardReaderFileTest, Sle4442ChecksComeBeforeReadAndWrite) {
  struct Case { QJsonObject card; const char* message; } cases[] = {
      {QJsonObject{{"track2", "1"}}, "IC卡类型不正确!"},
      {QJsonObject{{"sle4442", QJsonObject{{"code", "123456"}}}}, "密码错误！"},
  };
  reader(QStringLiteral("YLE4442"), QStringLiteral("COM2"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    putCard(c.card);
    msgs_.clear();
    EXPECT_EQ(ReadMemberCardNo(), "");
    EXPECT_FALSE(WriteMemberCard(QStringLiteral("8800123"), QString()));
    EXPECT_EQ(msgs_.texts(), QStringList({QString::fromUtf8(c.message), QString::fromUtf8(c.message)}));
    EXPECT_EQ(msgs_.shown[0].title, "提示：");
    // Comparing the whole object proves the failed write changed nothing.
    EXPECT_EQ(card(), c.card);  // nothing written
  }
  // With the card's code in the settings the card opens.
  app().DefaultIni->writeString(QStringLiteral("CardReader"), QStringLiteral("Sle4442Code"), QStringLiteral("123456"));
  EXPECT_TRUE(WriteMemberCard(QStringLiteral("77"), QString()));
  EXPECT_EQ(ReadMemberCardNo(), "77");
}

// The number goes into block 4 as 32 hex digits, padded with f. Five digits plus 27 f's make 32.
TEST_F(CardReaderFileTest, MifareCardsHoldTheNumberPaddedWithF) {
  putCard({{"mifare", QJsonObject{{"serial", "A1B2C3D4"}}}});
  reader(QStringLiteral("URF-R330"), QStringLiteral("USB"));
  EXPECT_TRUE(WriteMemberCard(QStringLiteral("12345"), QString()));
  // The block is stored at mifare.blocks."4".
  const QString block = card().value("mifare").toObject().value("blocks").toObject().value("4").toString();
  EXPECT_EQ(block.toLower(), "12345" + QString(27, u'f'));
  EXPECT_EQ(ReadMemberCardNo(), "12345");

  msgs_.clear();
  // The G is not a hex digit, so the block cannot be written and the write-failure message is
  // shown.
  EXPECT_FALSE(WriteMemberCard(QStringLiteral("12G45"), QString()));  // not hexadecimal digits
  EXPECT_EQ(msgs_.texts(), QStringList{QStringLiteral("写卡失败！")});
  EXPECT_TRUE(WriteMemberCard(QStringLiteral("12F45"), QString()));
  // "12F45" is stored as 12F45 followed by f's. The read stops at the first F, which leaves "12".
  EXPECT_EQ(ReadMemberCardNo(), "12");  // a number with the digit F reads back cut before it
}

// The card's key differs from the default key, so authentication fails. A MifareKey in lower case
// still matches the upper-case key on the card, and a key that is not hex fails while loading.
TEST_F(CardReaderFileTest, MifareKeyChecks) {
  reader(QStringLiteral("URF-R330"), QStringLiteral("USB"));
  putCard({{"mifare", QJsonObject{{"key", "A0A1A2A3A4A5"}, {"blocks", QJsonObject{{"4", "99FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}}}}}});
  EXPECT_EQ(ReadMemberCardNo(), "");
  EXPECT_EQ(msgs_.texts(), QStringList{QStringLiteral("验证IC卡密码失败！")});
  app().DefaultIni->writeString(QStringLiteral("CardReader"), QStringLiteral("MifareKey"), QStringLiteral("a0a1a2a3a4a5"));
  msgs_.clear();
  // The block "99FFFF…" reads back as "99" once the key matches.
  EXPECT_EQ(ReadMemberCardNo(), "99");
  app().DefaultIni->writeString(QStringLiteral("CardReader"), QStringLiteral("MifareKey"), QStringLiteral("not-a-key"));
  EXPECT_EQ(ReadMemberCardNo(), "");
  EXPECT_EQ(msgs_.texts(), QStringList{QStringLiteral("加载密码失败！")});
}

// The number is returned with its surrounding spaces trimmed. COM2 becomes "2", and USB becomes
// "1" for the USB kind. Identity cards are never written, so each write fails with the
// write-failure message.
TEST_F(CardReaderFileTest, IdentityCardsGiveTheirNumberAndCannotBeWritten) {
  putCard({{"idcard", QJsonObject{{"name", "张三"}, {"sex", "男"}, {"number", " 11010119900101123X "}, {"photo", "zp.bmp"}}}});
  struct Case { const char* kind; const char* port; const char* portAfter; } cases[] = {
      {"DKQ-116D", "COM2", "2"}, {"DKQ-A16D", "USB", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    msgs_.clear();
    reader(c.kind, c.port);
    EXPECT_EQ(ReadMemberCardNo(), "11010119900101123X");
    EXPECT_EQ(app().settings.CardPort, c.portAfter);
    EXPECT_FALSE(WriteMemberCard(QStringLiteral("8800123"), QString()));
    EXPECT_EQ(msgs_.texts(), QStringList{QStringLiteral("写卡失败！")});
  }
}

TEST_F(CardReaderFileTest, TheIdentityCardRecordKeepsEveryField) {
  putCard({{"idcard", QJsonObject{{"name", "欧阳娜娜"}, {"sex", "女"}, {"nation", "汉"}, {"birthDate", "19900101"},
                                  {"address", "北京市东城区某街1号"}, {"number", "110101199001011234"},
                                  {"authority", "北京市公安局东城分局"}, {"validFrom", "20100101"},
                                  {"validTo", "20300101"}, {"photo", "zp.bmp"}}}});
  // This calls FileCardReader directly, without the dispatch: open port 1, read the message into a
  // fixed-size record, then close.
  FileCardReader& r = fileCardReader();
  ASSERT_EQ(r.Syn_OpenPort(1), 0);
  QByteArray record;
  ASSERT_EQ(r.Syn_ReadMsg(1, 0, &record), 0);
  r.Syn_ClosePort(1);
  ASSERT_EQ(record.size(), kIdCardRecordSize);
  // 18 digits plus the terminating zero byte make the 19 bytes at the number's offset.
  EXPECT_EQ(record.mid(kIdCardNumberOffset, 19), QByteArray("110101199001011234\0", 19));
  const IdCardFields f = parseIdCardRecord(record);
  EXPECT_EQ(f.name, "欧阳娜娜");
  EXPECT_EQ(f.sex, "女");
  EXPECT_EQ(f.nation, "汉");
  EXPECT_EQ(f.birthDate, "19900101");
  EXPECT_EQ(f.address, "北京市东城区某街1号");
  EXPECT_EQ(f.number, "110101199001011234");
  EXPECT_EQ(f.authority, "北京市公安局东城分局");
  EXPECT_EQ(f.validFrom, "20100101");
  EXPECT_EQ(f.validTo, "20300101");
  // The photo name is resolved against the card folder.
  EXPECT_EQ(f.photoFile, QDir(folder_).filePath("zp.bmp"));

  // A field too long for its place keeps whole characters and its closing zero byte.
  IdCardFields longName;
  // Thirty characters do not fit the name field. The record keeps 19 whole characters and the
  // closing zero, while the separate number field is unaffected.
  longName.name = QString(30, u'张');
  longName.number = QStringLiteral("1");
  const QByteArray made = makeIdCardRecord(longName);
  EXPECT_EQ(parseIdCardRecord(made).name, QString(19, u'张'));
  EXPECT_EQ(parseIdCardRecord(made).number, "1");
}

// The member code is read from the 20th to the 25th character of each record, for example M00042
// from "01 20240301 083015 M00042 1". The records are handed out one per read.
TEST_F(CardReaderFileTest, TheTimeClockGivesEachRecordOnce) {
  putClock({{"index", 3},
            {"records", QJsonArray{"01 20240301 083015 M00042 1", "01 20240301 090000 M00077 1"}}});
  reader(QStringLiteral("JBC2900"), QStringLiteral("COM4"));
  EXPECT_EQ(ReadMemberCardNo(), "M00042");
  EXPECT_EQ(ReadMemberCardNo(), "M00077");
  EXPECT_TRUE(msgs_.shown.empty());
  // Once both records are taken, the next read shows the record-read failure.
  EXPECT_EQ(ReadMemberCardNo(), "");  // no new swipe
  EXPECT_EQ(msgs_.texts(), QStringList{QStringLiteral("读取记录失败,请检查设备！")});
  // Records that were read are removed from the clock.
  EXPECT_TRUE(clock().value("records").toArray().isEmpty());
}

// Each write adds a register holding the card, the member code, the CardClockValue setting, flag
// "D" and count 1. With no setting, the value is "000000".
TEST_F(CardReaderFileTest, TheTimeClockRegistersCardAndMember) {
  putClock({{"index", 0}});
  reader(QStringLiteral("JBC2900"), QStringLiteral("COM4"));
  EXPECT_TRUE(WriteMemberCard(QStringLiteral("C0001"), QStringLiteral("M00042")));
  app().DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("CardClockValue"), QStringLiteral("123456"));
  EXPECT_TRUE(WriteMemberCard(QStringLiteral("C0002"), QStringLiteral("M00043")));
  const QJsonArray registers = clock().value("registers").toArray();
  ASSERT_EQ(registers.size(), 2);
  EXPECT_EQ(registers[0].toObject(), (QJsonObject{{"card", "C0001"}, {"code", "M00042"}, {"value", "000000"},
                                                  {"flag", "D"}, {"count", 1}}));
  EXPECT_EQ(registers[1].toObject().value("value").toString(), "123456");
  EXPECT_EQ(msgs_.texts(), QStringList({QStringLiteral("写卡成功！"), QStringLiteral("写卡成功！")}));
}

TEST_F(CardReaderFileTest, ACardFileThatCannotBeWrittenFailsTheWrite) {
  putCard({{"track2", "1"}});
  // The file is made read-only and the folder loses write permission, so the card file can be
  // neither rewritten nor replaced.
  QFile::setPermissions(folder_ + QStringLiteral("/card.json"), QFile::ReadOwner);
  QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner);
  reader(QStringLiteral("HCE300"), QStringLiteral("COM1"));
  const bool written = WriteMemberCard(QStringLiteral("2"), QString());
  // Write permission is restored before any check or skip, so the folder can still be cleaned up
  // afterwards.
  QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Root ignores file permissions, so under root the write succeeds and the checks below cannot
  // hold.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anyway";
  EXPECT_FALSE(written);
  EXPECT_EQ(msgs_.texts(), QStringList{QStringLiteral("写卡失败！")});
  EXPECT_EQ(card().value("track2").toString(), "1");
}

}  // namespace
