// The small shared services: distinct items, amounts as text, the number test, code names and the
// spoken amounts (a recording player; the Qt Multimedia player once with the carried files).

#include "core/AmountSound.h"
#include "core/SmallServices.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/TestDb.h"

#include <QComboBox>
#include <QDir>
#include <QFile>

using namespace till;
using till::test::AppStateScope;
using till::test::DbTest;
using till::test::RecordingSoundPlayer;

namespace {

TEST(FormatAmount, AsATable) {
  struct Case { int width, decimals; bool force; double value; const char* text; } cases[] = {
      {12, 2, false, 0, ""},
      {12, 2, true, 0, "0.00"},
      {12, 2, false, 12.5, "12.50"},
      {12, 2, false, 2.345, "2.35"},  // half away from zero (printf alone gives 2.34)
      {12, 2, false, -2.345, "-2.35"},
      {12, 0, false, 2.5, "3"},       // printf alone gives 2
      {12, 4, false, 1.23456, "1.2346"},
      {12, 2, false, 0.001, "0.00"},  // not 0: written, without a sign when it rounds to zero
      {12, 2, false, -0.001, "0.00"},
      {12, 2, false, 123456789012.0, "123456789012.00"},  // past the rounding's range: as it is
      {4, 2, true, 1234.5, "1234.50"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatAmount(c.width, c.decimals, c.force, c.value), c.text) << c.value << " " << c.decimals;
}

TEST(IsNumber, AsATable) {
  struct Case { const char* text; bool number; } cases[] = {
      {"", false},      {"12.5", true}, {"-3", true},     {"0", true},      {"1,234.5", false},
      {"nan", false},   {"inf", false}, {"-INF", false},  {"0x1A", false},  {"1e5", false},
      {"12.5.1", false}, {"abc", false}, {".5", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsNumber(c.text), c.number) << c.text;
}

class SmallServicesDbTest : public DbTest {};

TEST_P(SmallServicesDbTest, DistinctItemsAndNames) {
  db().exec("insert into BM_WLDW (BM,MC,DWLX,LB) values ('T1','甲',3,'02'),('T2','乙',3,''),('T3','丙',3,'01'),"
            "('T4','丁',3,'02')");
  QComboBox combo;
  combo.addItem("old");
  FillDistinctItems("LB from BM_WLDW where BM like ? order by LB", &combo, {"T%"});
  QStringList items;
  for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
  EXPECT_EQ(items, (QStringList{"01", "02"}));  // the empty value is left out

  EXPECT_EQ(LookupName("BM_WLDW", "T3"), "丙");
  EXPECT_EQ(LookupName("BM_WLDW", ""), "");
  EXPECT_EQ(LookupName("BM_WLDW", "nobody"), "");
  EXPECT_EQ(LookupName("NO_SUCH_TABLE", "T3"), "");  // the error is swallowed
  EXPECT_EQ(LookupName("BM_WLDW where 1=1 --", "T3"), "");
  EXPECT_THROW(FillDistinctItems("LB from NO_SUCH_TABLE", &combo), db::DbError);
}

INSTANTIATE_TEST_SUITE_P(Engines, SmallServicesDbTest, TILL_ENGINES);

// A data root whose Sound folder holds (empty) wave files of the given names.
void makeSoundFiles(const QStringList& names) {
  QDir().mkpath(app().AppPath + "Sound");
  for (const QString& n : names) {
    QFile f(app().AppPath + "Sound/" + n + ".wav");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
}

QStringList played(const QStringList& names) {
  QStringList e;
  for (const QString& n : names) e << "begin " + n << "end " + n;
  return e;
}

TEST(AmountSound, NamesOfAnAnnouncement) {
  EXPECT_EQ(announcementNames("总计", 12.5), (QStringList{"总计", "壹", "拾", "贰", "元", "伍", "角"}));
  EXPECT_EQ(announcementNames("找零", -3), (QStringList{"找零", "负", "叁", "元", "整"}));
  EXPECT_TRUE(announcementNames("总计", 0).isEmpty());
  EXPECT_TRUE(announcementNames("总计", 1e15).isEmpty());  // no capital money text
}

TEST(AmountSound, AnnouncementsPlayInOrderWithoutOverlap) {
  AppStateScope scope;
  makeSoundFiles({"总计", "收款", "壹", "拾", "贰", "元", "伍", "角", "整"});  // no 找零.wav, no 叁.wav
  auto player = std::make_shared<RecordingSoundPlayer>();
  setAmountSoundPlayer(player);
  player->hold();
  PlayAmountSound("总计", 12.5);
  player->waitForBegun(1);  // the first file plays and is held there
  PlayAmountSound("收款", 20);
  PlayAmountSound("找零", 7.5 - 0);  // 柒元伍角: no 柒.wav either
  PlayAmountSound("找零", 0);        // nothing at all, not even the word
  player->release();
  waitForAmountSounds();
  EXPECT_EQ(player->events(), played({"总计", "壹", "拾", "贰", "元", "伍", "角",  // 壹拾贰元伍角
                                      "收款", "贰", "拾", "元", "整",              // 贰拾元整
                                      "元", "伍", "角"}));                         // 柒元伍角
  setAmountSoundPlayer(nullptr);
}

TEST(AmountSound, AnAmountWithoutWordsLeavesThePlayerFree) {
  AppStateScope scope;
  makeSoundFiles({"总计", "壹", "元", "整"});
  auto player = std::make_shared<RecordingSoundPlayer>();
  setAmountSoundPlayer(player);
  PlayAmountSound("总计", 1e15);
  PlayAmountSound("总计", std::numeric_limits<double>::quiet_NaN());
  PlayAmountSound("总计", 1);
  waitForAmountSounds();
  EXPECT_EQ(player->events(), played({"总计", "壹", "元", "整"}));
  setAmountSoundPlayer(nullptr);
}

TEST(AmountSound, NoSoundFolderMeansSilence) {
  AppStateScope scope;
  QDir(app().AppPath + "Sound").removeRecursively();
  auto player = std::make_shared<RecordingSoundPlayer>();
  setAmountSoundPlayer(player);
  PlayAmountSound("总计", 12.5);
  waitForAmountSounds();
  EXPECT_TRUE(player->events().isEmpty());
  setAmountSoundPlayer(nullptr);
}

TEST(AmountSound, CarriedFilesInstallAndPlayWithQtMultimedia) {
  AppStateScope scope;
  const QString own = app().AppPath + "Sound/总计.wav";
  {
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a shop's own recording");
  }
  const QStringList carried = QDir(":/Sound").entryList({"*.wav"});
  ASSERT_EQ(carried.size(), 23) << "the build makes the wave files with espeak-ng";
  EXPECT_EQ(InstallSoundFiles(), 22);
  EXPECT_EQ(InstallSoundFiles(), 0);
  QFile f(own);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "a shop's own recording");  // kept
  for (QString c : QStringLiteral("零壹贰叁肆伍陆柒捌玖拾佰仟万亿元角分整负"))
    EXPECT_TRUE(QFile::exists(app().AppPath + "Sound/" + c + ".wav")) << c.toStdString();

  // The real player ends each file, with or without an audio device.
  TPlaySoundThread announcer(makeQtSoundPlayer());
  announcer.enqueue({app().AppPath + "Sound/", announcementNames("收款", 1)});
  announcer.enqueue({app().AppPath + "Sound/", {"总计"}});  // not a wave file: ends at once
  announcer.waitUntilIdle();
}

}  // namespace
