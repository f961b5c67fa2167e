// The settings loader on both engines: the version check, the normalisations, the decimals, the
// rights-derived flags and what happens when the options cannot be read.

#include "core/Settings.h"
#include "tests/support/TestDb.h"

using namespace till;
using till::test::DbTest;

namespace {

// loginCashier sets the login fields that LoadSettings reads for rights. setOption formats the
// column name into the SQL, binds the value, and updates every row of GG_XTBL.
class SettingsTest : public DbTest {
 protected:
  void loginCashier(const QString& code, const QString& other) {
    app().login.LoginName = "zhang";
    app().login.StaffCode = code;
    app().login.RightsOther = other;
  }
  void setOption(const QString& column, const QVariant& value) {
    db().exec(QString("update GG_XTBL set %1=?").arg(column), {value});
  }
};

TEST_P(SettingsTest, VersionCheckAsATable) {
  // The program's own version is "Ver24.0312", as the stamping test shows. A stored value that is
  // newer stops the program with one warning. Equal, older and "Ver24.031" go on, and a value not
  // starting with "Ver" is not checked.
  struct Case { const char* stored; bool stops; } cases[] = {
      {"Ver24.0312", false}, {"Ver24.0313", true}, {"Ver25.0101", true}, {"Ver24.031", false},
      {"Ver23.1231", false}, {"V24.9999", false},  // without "Ver" no check
  };
  for (const Case& c : cases) {
    // StopFlag and the messages are reset each round, so every row is judged on its own.
    app().StopFlag = 0;
    msgs.clear();
    setOption("SoftVersion", c.stored);
    LoadSettings();
    EXPECT_EQ(app().StopFlag, c.stops ? 1 : 0) << c.stored;
    if (c.stops) {
      ASSERT_EQ(msgs.shown.size(), 1u) << c.stored;
      EXPECT_EQ(msgs.shown[0].text, "当前软件版本过低！\r为了保证数据的一致性，请您升级到最新版本。");
      EXPECT_EQ(msgs.shown[0].title, "升级提示");
      EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
    } else {
      EXPECT_TRUE(msgs.shown.empty()) << c.stored;
    }
  }
}

// JF stays at 1.0 after the stop, so the options after the check are not read. The company short
// name and HideCost were set before the check.
TEST_P(SettingsTest, StoppingLoadsNothingElseButTheFlags) {
  setOption("SoftVersion", "Ver99.0101");
  setOption("JF", 0.5);
  loginCashier("0001", "");
  LoadSettings();
  EXPECT_EQ(app().StopFlag, 1);
  EXPECT_EQ(app().settings.JF, 1.0);  // not read
  EXPECT_EQ(app().login.CompanyShortName, "演示通讯");  // read before the check
  EXPECT_TRUE(app().login.HideCost);
}

// An empty stored version is replaced with the program's own and saved. The second load then finds
// equal versions and does not stop.
TEST_P(SettingsTest, AnEmptyVersionIsStampedWithTheProgramsOwn) {
  app().BusinessDate = QDate(2024, 5, 20);
  setOption("SoftVersion", "");
  LoadSettings();
  EXPECT_EQ(app().StopFlag, 0);
  EXPECT_EQ(db().scalar("select SoftVersion from GG_XTBL").toString(), "Ver24.0312");
  LoadSettings();  // the next login still runs
  EXPECT_EQ(app().StopFlag, 0);
  EXPECT_TRUE(msgs.shown.empty());
}

TEST_P(SettingsTest, NormalisationsAsATable) {
  struct Case {
    const char* column;
    QVariant value;
    std::function<bool()> check;
  } cases[] = {
      {"JF", 0, [] { return app().settings.JF == 1; }},
      {"JF", 0.5, [] { return app().settings.JF == 0.5; }},
      {"SJ_GZFS", "", [] { return app().settings.SJ_GZFS == "DJ"; }},
      {"SJ_GZFS", "DJ_HS", [] { return app().settings.SJ_GZFS == "DJ_HS"; }},
      {"JJ_GZFS", "", [] { return app().settings.JJ_GZFS == "DJ"; }},
      {"ALLOW_FKC", "T", [] { return app().settings.ALLOW_FKC; }},
      {"ALLOW_FKC", "F", [] { return !app().settings.ALLOW_FKC; }},
      {"DEFAULT_KH", "0002", [] { return app().settings.DefaultCustomerCode == "0002"; }},
  };
  for (const Case& c : cases) {
    setOption(c.column, c.value);
    LoadSettings();
    EXPECT_TRUE(c.check()) << c.column << "=" << c.value.toString().toStdString();
  }
  // The stored QCDZ_BL becomes the store discount only when QCDZ_QY is "T" and the value is above
  // zero; otherwise it is 100. So T/95 gives 95, while T/0, T/-5 and F/95 all give 100.
  struct Store { const char* qy; double bl; double percent; } stores[] = {
      {"T", 95, 95}, {"T", 0, 100}, {"F", 95, 100}, {"T", -5, 100}};
  for (const Store& s : stores) {
    setOption("QCDZ_QY", s.qy);
    setOption("QCDZ_BL", s.bl);
    LoadSettings();
    EXPECT_EQ(app().settings.StoreDiscountPercent, s.percent) << s.qy << " " << s.bl;
  }
}

TEST_P(SettingsTest, IniKeysWithTheirDefaults) {
  IniFile& ini = *app().DefaultIni;
  LoadSettings();
  EXPECT_EQ(app().settings.SeparatorL, "[");
  EXPECT_EQ(app().settings.SeparatorR, "]");
  EXPECT_EQ(app().settings.JD, 2);
  EXPECT_EQ(app().settings.QXBTL, "9600");
  EXPECT_EQ(app().settings.msgFirst, "您在本店消费情况如下：");
  // "无顾显" is read as an empty GXType, and an empty SeparatorL falls back to "[". "}}" is taken as
  // written, and the string "1" reads as true.
  ini.writeString("Public", "GXType", "无顾显");
  ini.writeString("Public", "SeparatorL", "");
  ini.writeString("Public", "SeparatorR", "}}");
  ini.writeString("Public", "JD", "3");
  ini.writeString("Public", "Input_Auto", "1");
  ini.writeString("SMS", "msgXf", "1");
  LoadSettings();
  EXPECT_EQ(app().settings.GXType, "");
  EXPECT_EQ(app().settings.SeparatorL, "[");
  EXPECT_EQ(app().settings.SeparatorR, "}}");
  EXPECT_EQ(app().settings.JD, 3);
  EXPECT_TRUE(app().settings.Input_Auto);
  EXPECT_TRUE(app().settings.msgXf);
}

// In GG_TB_XS, FW lists field codes between commas and XSW gives the decimals. ",SL,DJ," sets
// quantity and price to 3, ",BCJF," sets points to 1, and discount has no row, so it gets 0. Staff
// 0001's MRKH becomes DefaultCustomerCode.
TEST_P(SettingsTest, DisplayDecimalsAndTheOperatorsCustomer) {
  db().exec("delete from GG_TB_XS");
  db().exec("insert into GG_TB_XS(FW, XSW) values(',SL,DJ,', 3)");
  db().exec("insert into GG_TB_XS(FW, XSW) values(',BCJF,', 1)");
  db().exec("update BM_YG set MRKH='1001' where BM='0001'");
  loginCashier("0001", "");
  LoadSettings();
  EXPECT_EQ(app().settings.QuantityDecimals, 3);
  EXPECT_EQ(app().settings.PriceDecimals, 3);
  EXPECT_EQ(app().settings.DiscountDecimals, 0);
  EXPECT_EQ(app().settings.PointsDecimals, 1);
  EXPECT_EQ(app().settings.DefaultCustomerCode, "1001");
}

TEST_P(SettingsTest, AdvertisingDefaultsAreWrittenOnce) {
  // The defaults are checked by reading GG_XTBL itself, which shows they were written to the table
  // and not only held in settings.
  setOption("Adv_Word", "");
  LoadSettings();
  const db::Rows r = db().query("select Adv_Word, Adv_FontName, Adv_FontSize, Adv_FontColor from GG_XTBL");
  EXPECT_EQ(r.text(0, "Adv_Word"), "质量第一.信誉至上.用心服务.顾客满意!");
  EXPECT_EQ(r.text(0, "Adv_FontName"), "华文新魏");
  EXPECT_EQ(r.integer(0, "Adv_FontSize"), 18);
  EXPECT_EQ(r.text(0, "Adv_FontColor"), "clGreen");
}

TEST_P(SettingsTest, RightsFlagsAndTicketCount) {
  const int demoTickets = db().scalar("select count(*) from XSD_ZB").toInt();
  db().exec("insert into XSD_ZB(ID) values('T1')");
  db().exec("insert into XSD_ZB(ID) values('T2')");
  // Rights are quoted codes separated by commas. Holding only POS_SEE_KCSL sets all three hide or
  // lock flags. Holding SEE_CB, SEE_ALL_HY and ChangeBillRQ clears them, and admin with no rights
  // also sees cost. XSDCount counts every XSD_ZB row.
  loginCashier("0001", "'POS_SEE_KCSL'");
  LoadSettings();
  EXPECT_TRUE(app().login.HideCost);
  EXPECT_TRUE(app().login.HideOtherMembers);
  EXPECT_TRUE(app().login.LockDocDate);
  EXPECT_EQ(app().login.XSDCount, demoTickets + 2);
  loginCashier("0002", "'SEE_CB','SEE_ALL_HY','ChangeBillRQ'");
  LoadSettings();
  EXPECT_FALSE(app().login.HideCost);
  EXPECT_FALSE(app().login.HideOtherMembers);
  EXPECT_FALSE(app().login.LockDocDate);
  app().login.LoginName = "admin";
  app().login.RightsOther.clear();
  LoadSettings();
  EXPECT_FALSE(app().login.HideCost);
}

// A dropped options table gives one message. JF and SJ_GZFS fall back, PriceDecimals keeps its
// earlier 2, and StopFlag stays 0.
TEST_P(SettingsTest, AFailedReadKeepsSafeValuesAndSaysWhy) {
  app().settings.PriceDecimals = 2;
  db().exec("drop table GG_XTBL");
  LoadSettings();
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_TRUE(msgs.shown[0].text.startsWith("读取系统参数失败"));
  EXPECT_EQ(app().settings.JF, 1.0);
  EXPECT_EQ(app().settings.SJ_GZFS, "DJ");
  EXPECT_EQ(app().settings.PriceDecimals, 2);
  EXPECT_EQ(app().StopFlag, 0);
}

// An options table with no rows is not an error. There is no message, and values loaded earlier
// are kept.
TEST_P(SettingsTest, NoOptionsRowKeepsEarlierValues) {
  LoadSettings();
  ASSERT_EQ(app().login.CompanyShortName, "演示通讯");
  db().exec("delete from GG_XTBL");
  LoadSettings();
  EXPECT_EQ(app().login.CompanyShortName, "演示通讯");
  EXPECT_EQ(app().settings.PriceDecimals, 2);
  EXPECT_TRUE(msgs.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, SettingsTest, TILL_ENGINES);

}  // namespace
