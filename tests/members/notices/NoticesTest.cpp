// SMS and WeChat notices: texts, the gateways' requests and replies against a loopback server,
// time-outs and refused connections, the settings with a sealed password.

#include "core/AppState.h"
#include "core/SecretStore.h"
#include "core/text/Gbk.h"
#include "core/text/StoredText.h"
#include "core/ui/Messages.h"
#include "members/notices/Notices.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace till;
using namespace till::members;
using till::test::AppStateScope;
using till::test::LoopbackHttpServer;

namespace {

using Reply = LoopbackHttpServer::Reply;

// The query of a request as the gateway reads it: "+" a blank, %XX a byte, the bytes GBK.
QMap<QString, QString> gbkQuery(const QString& target) {
  // Builds a map of parameter name to decoded value from the request line; a target without '?'
  // yields an empty map, which makes every lookup below read as an empty string.
  QMap<QString, QString> out;
  const qsizetype q = target.indexOf(u'?');
  if (q < 0) return out;
  // The split at '&' comes before percent-decoding, so an encoded ampersand (%26) stays inside its
  // value. QMap::insert replaces, so with a repeated name the last one wins.
  for (const QString& part : target.mid(q + 1).split(u'&')) {
    const qsizetype eq = part.indexOf(u'=');
    QByteArray raw = part.mid(eq + 1).toLatin1();
    // '+' is turned into a blank before the percent-decoding. A real plus arrives as %2B and
    // survives as '+', which would not happen if the two steps were swapped.
    raw.replace('+', ' ');
    // Worked example from the encoder's own test: "A+B%26C" becomes "A B&C" here, the text
    // SmsUrlEncode was given.
    out.insert(part.left(eq), fromGbk(QByteArray::fromPercentEncoding(raw)));
  }
  return out;
}

// Example: "/tx/?uid=CORP01&..." gives "/tx/", the path provider B is expected to post to.
QString pathOf(const QString& target) { return target.left(target.indexOf(u'?')); }

// The handler ignores the request and always returns the same status, body and delay. It captures
// by value so it outlives the arguments.
LoopbackHttpServer::Handler answer(const QByteArray& body, int status = 200, int delayMs = 0) {
  return [=](const QString&, const QByteArray&) { return Reply{status, body, delayMs}; };
}

// The values reappear in the expected texts below: SJ is a valid mobile, CARD_YE 320.5 fills the
// balance and czje, LJJF and SYJF fill the points placeholders, and OpenId lets the WeChat
// messages go.
NoticeMember member() {
  NoticeMember m;
  m.BM = "HY0001";
  m.MC = "王小明";
  m.XB = "女";
  m.SJ = "13912345678";
  m.OpenId = "oWx-123";
  m.CARD_YE = 320.5;
  m.LJJF = 1200;
  m.SYJF = 880.25;
  return m;
}

// Each test starts and ends with the SMS state reset, so settings loaded by one test cannot reach
// the next. The company full name set here is the value of the last placeholder ("城东通讯").
class Notices : public testing::Test {
 protected:
  void SetUp() override {
    ResetSmsState();
    app().login.CompanyFullName = "城东通讯";
  }
  void TearDown() override { ResetSmsState(); }

  // The password is written through SecretStore::protect, the form the settings keep. Both
  // provider URLs point at the same base, so either ProviderType reaches the loopback server. The
  // default password holds '@' and a blank to exercise the encoding.
  void account(int provider, const QString& base, const QString& password = "p@ss word") {
    IniFile& ini = *app().DefaultIni;
    ini.writeString("SMS", "UserId", "CORP01");
    ini.writeString("SMS", "UserName", "shop");
    ini.writeString("SMS", "Pwd", SecretStore::instance().protect(password));
    ini.writeInteger("SMS", "ProviderType", provider);
    ini.writeString("SMS", "ProviderUrlA", base);
    ini.writeString("SMS", "ProviderUrlB", base);
  }
  // Content1/SendWay1 drive the top-up notice and Content2/SendWay2 the sale notice. This is borne
  // out below: an empty Content1 stops SendTopUpSms, and an empty Content2 stops SendConsumeSms.
  void templates(const QString& c1, int way1, const QString& c2, int way2) {
    IniFile& ini = *app().DefaultIni;
    ini.writeString("SMS", "Content1", c1);
    ini.writeInteger("SMS", "SendWay1", way1);
    ini.writeString("SMS", "Content2", c2);
    ini.writeInteger("SMS", "SendWay2", way2);
  }

  AppStateScope scope;
  // Records every message shown and supplies the scripted answers to questions.
  ui::ScopedRecordingMessages msgs;
};

// ---------------------------------------------------------------- texts

TEST(NoticeTexts, MobileNumbers) {
  // As the cases show, a number needs exactly 11 digits, a leading 1 and a second digit other than
  // 0 or 2 (3, 4, 6 and 9 pass). A leading blank is refused, not trimmed.
  struct Case { const char* number; bool ok; } cases[] = {
      {"13912345678", true}, {"14912345678", true}, {"19912345678", true}, {"16000000000", true},
      {"12912345678", false}, {"10912345678", false}, {"1391234567", false}, {"139123456789", false},
      {"", false}, {"23912345678", false}, {" 13912345678", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMobileNumber(c.number), c.ok) << c.number;
}

TEST(NoticeTexts, SurnameIsOneWholeCharacter) {
  // A leading run of Latin letters counts as one surname ("Li Lei" gives "Li", "A张三" gives "A");
  // otherwise the first character is the surname. An empty name gives an empty surname.
  struct Case { const char* name; const char* surname; } cases[] = {
      {"王小明", "王"}, {"Li Lei", "Li"}, {"A张三", "A"}, {"张", "张"}, {"", ""}, {"X", "X"},
  };
  for (const Case& c : cases) EXPECT_EQ(MemberSurname(QString::fromUtf8(c.name)), QString::fromUtf8(c.surname)) << c.name;
}

TEST(NoticeTexts, UrlEncodingOfTheGateways) {
  // A blank becomes '+'. The second set of characters passes as it is, the third is
  // percent-encoded in upper-case hex, and non-ASCII text is encoded as its GBK bytes.
  EXPECT_EQ(SmsUrlEncode("A B&C"), "A+B%26C");
  EXPECT_EQ(SmsUrlEncode("az09!$'()*-.@_"), "az09!$'()*-.@_");
  EXPECT_EQ(SmsUrlEncode("=#%+,/:?~"), "%3D%23%25%2B%2C%2F%3A%3F%7E");
  EXPECT_EQ(SmsUrlEncode("王"), "%CD%F5");  // GBK, not UTF-8
}

TEST(NoticeTexts, ReplyFields) {
  // Fields are split at the delimiter and at blanks outside double quotes, and the outer
  // whitespace is trimmed. An empty field between two delimiters or after a trailing one is kept,
  // while a blank reply gives no fields at all.
  struct Case { const char* reply; char delimiter; QStringList fields; } cases[] = {
      {"1:ok", ':', {"1", "ok"}},
      {"0: not enough", ':', {"0", "not", "enough"}},
      {"0:\"not enough\"", ':', {"0", "not enough"}},
      {"a::b", ':', {"a", "", "b"}},
      {"1:", ':', {"1", ""}},
      {"  \r\n", ':', {}},
      {"", '|', {}},
      {"102|余额", '|', {"102", "余额"}},
      {" 100 ", '|', {"100"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitReplyFields(QString::fromUtf8(c.reply), QChar::fromLatin1(c.delimiter)), c.fields) << c.reply;
}

// Known codes map to their texts; an unknown code or a non-number maps to an empty string, which
// the refusal message then shows with no reason.
TEST(NoticeTexts, ProviderBCodes) {
  EXPECT_EQ(ProviderBCodeText("101"), "验证失败");
  EXPECT_EQ(ProviderBCodeText("102"), "短信不足");
  EXPECT_EQ(ProviderBCodeText("114"), "账号被锁，10分钟后登录");
  EXPECT_EQ(ProviderBCodeText("115"), "");
  EXPECT_EQ(ProviderBCodeText("abc"), "");
}

// With topUp set, [充值金额] takes the amount and the sale-only placeholders stay as written. The card
// "88001234" gives the tail "1234", XB 女 gives 女士, and 120 prints with no forced decimals.
TEST_F(Notices, TemplatesTakeEveryPlaceholderOfTheirKind) {
  SmsTextValues v;
  v.member = member();
  v.card = "88001234";
  v.when = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
  v.topUp = true;
  v.amount = 120;
  // Joining every placeholder with '|' makes a single fill show each one's value in the order
  // SmsPlaceholders lists them.
  const QString all = SmsPlaceholders().join("|");
  EXPECT_EQ(FillSmsTemplate(all, v),
            "王小明|王|女士|88001234|1234|2024-03-05 14:07:09|120|[消费金额]|320.5|[本次积分]|[累计积分]|[剩余积分]|城东通讯");
  v.topUp = false;
  v.amount = 99.9;
  v.points = 9.5;
  // With no card the member code stands in: "HY0001" and its tail "0001". XB 男 switches the form
  // of address to 先生.
  v.card.clear();  // no card: the member code
  v.member.XB = "男";
  EXPECT_EQ(FillSmsTemplate(all, v),
            "王小明|王|先生|HY0001|0001|2024-03-05 14:07:09|[充值金额]|99.9|320.5|9.5|1200|880.25|城东通讯");
  EXPECT_EQ(FillSmsTemplate("[会员姓名]你好，[会员姓名]", v), "王小明你好，王小明");
  // A value that looks like a placeholder is not replaced again.
  v.member.MC = "[消费金额]";
  // The fill is one pass: the member name "[消费金额]" is inserted literally and not replaced again,
  // and the unknown "[未知]" is left as written.
  EXPECT_EQ(FillSmsTemplate("[会员姓名]/[消费金额]/[未知]", v), "[消费金额]/99.9/[未知]");
}

// ---------------------------------------------------------------- settings

TEST_F(Notices, SettingsRoundTripWithASealedPassword) {
  SmsOptions o;
  o.UserId = "CORP01";
  o.UserName = "shop";
  o.Password = "密码 & pass";
  o.ProviderType = 1;
  o.Content1 = "  充值[充值金额]  ";
  o.Content2 = "消费";
  o.SendWay1 = 2;
  o.SendWay2 = 1;
  WriteSmsOptions(o);
  const QString stored = app().DefaultIni->readString("SMS", "Pwd");
  // The stored value carries the "ENC1:" prefix and none of the plain password, so the settings
  // file never holds it readable.
  EXPECT_TRUE(stored.startsWith("ENC1:"));
  EXPECT_FALSE(stored.contains("pass"));
  app().DefaultIni->reload();
  const SmsOptions back = ReadSmsOptions();
  EXPECT_EQ(back.Password, o.Password);
  // The blanks around Content1 are gone after the round trip.
  EXPECT_EQ(back.Content1, "充值[充值金额]");
  EXPECT_EQ(back.UserId, o.UserId);
  EXPECT_EQ(back.ProviderType, 1);
  EXPECT_EQ(back.SendWay1, 2);

  // Provider B keeps the digest of the password in memory.
  LoadSmsSettings(1);
  // For provider B (type 1) the loaded state keeps the MD5 hex digest and the base URL B. Further
  // down, provider A (type 0) keeps the plain password and URL A.
  EXPECT_EQ(smsState().Password, MD5Hex(o.Password));
  EXPECT_EQ(smsState().BaseUrl, ProviderUrlB());

  // An older scrambled value is still read.
  app().DefaultIni->writeString("SMS", "Pwd", ScrambleText("old-secret", 0));
  app().DefaultIni->writeInteger("SMS", "ProviderType", 0);
  EXPECT_EQ(ReadSmsOptions().Password, "old-secret");
  LoadSmsSettings(0);
  EXPECT_EQ(smsState().Password, "old-secret");
  EXPECT_EQ(smsState().BaseUrl, ProviderUrlA());
}

TEST_F(Notices, SendingModesFollowTheirOwnTemplate) {
  // A mode equals the template's SendWay only when its content is non-empty; an empty content or a
  // SendWay of 0 yields -1. Each template is judged on its own, so {"a",2,"",1} gives 2 and -1.
  struct Case { const char* c1; int way1; const char* c2; int way2; int mode1; int mode2; } cases[] = {
      {"a", 1, "b", 2, 1, 2}, {"a", 0, "b", 1, -1, 1}, {"", 1, "b", 1, -1, 1}, {"a", 2, "", 1, 2, -1},
  };
  for (const Case& c : cases) {
    ResetSmsState();
    templates(c.c1, c.way1, c.c2, c.way2);
    LoadSmsSettings(1);
    EXPECT_EQ(smsState().SendWay1, c.mode1) << c.c1 << c.way1;
    EXPECT_EQ(smsState().SendWay2, c.mode2) << c.c2 << c.way2;
  }
  // Mode 0 loads the account only.
  ResetSmsState();
  LoadSmsSettings(0);
  EXPECT_EQ(smsState().SendWay1, 0);
  EXPECT_EQ(smsState().Content1, "");
}

// ---------------------------------------------------------------- provider A

TEST_F(Notices, ProviderARequestAndAcceptance) {
  // Provider A replies "1:ok", whose first field 1 counts as accepted.
  LoopbackHttpServer gw(answer("1:ok"));
  account(0, gw.baseUrl());
  LoadSmsSettings(1);
  // The content mixes GBK text with reserved characters to check the encoding; the third argument
  // travels as the sendtime parameter.
  EXPECT_TRUE(SendSms({"13912345678"}, "您好 A&B=C#1 (ok)!$'*", "2024-03-05 10:00:00"));
  ASSERT_EQ(gw.received().size(), 1);
  const auto req = gw.received()[0];
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(pathOf(req.target), "/");
  const auto q = gbkQuery(req.target);
  // QMap orders its keys, so this list is in sorted order, not in wire order; the wire order and
  // exact encoding are checked two lines below.
  EXPECT_EQ(q.keys(), (QStringList{"CONTENT", "CORPID", "MOBILE", "PASSWORD", "USERNAME", "sendtime"}));
  EXPECT_EQ(q["CORPID"], "CORP01");
  EXPECT_EQ(q["USERNAME"], "shop");
  EXPECT_EQ(q["PASSWORD"], "p@ss word");
  EXPECT_EQ(q["CONTENT"], "您好 A&B=C#1 (ok)!$'*");
  EXPECT_EQ(q["sendtime"], "2024-03-05 10:00:00");
  EXPECT_EQ(q["MOBILE"], "13912345678");
  // On the wire exactly as the gateway expects it.
  EXPECT_TRUE(req.target.contains("CONTENT=%C4%FA%BA%C3+A%26B%3DC%231+(ok)!$'*&sendtime=2024-03-05+10%3A00%3A00&MOBILE="))
      << req.target.toStdString();
  // The success text counts the batch within this call (第1次) and the numbers it held (1条).
  EXPECT_EQ(msgs.texts(), QStringList{"恭喜你第1次成功发送1条短信！"});
  EXPECT_EQ(msgs.shown[0].title, "提示：");
}

TEST_F(Notices, ProviderABatchesAndRefusal) {
  int calls = 0;
  // Only the second call is refused, with "0:余额不足"; every other call gets "1".
  LoopbackHttpServer gw([&calls](const QString&, const QByteArray&) {
    return Reply{200, ++calls == 2 ? QByteArray("0:余额不足") : QByteArray("1"), 0};
  });
  account(0, gw.baseUrl());
  LoadSmsSettings(0);
  QStringList numbers;
  // 250 distinct numbers: "139" followed by the index padded to 8 digits, so i=7 gives
  // "13900000007".
  for (int i = 0; i < 250; ++i) numbers << QString("139%1").arg(i, 8, 10, QChar('0'));
  // Provider A sends in batches of 100, so 250 numbers are 100, 100 and 50. The second batch is
  // refused, so the call returns false.
  EXPECT_FALSE(SendSms(numbers, "x"));
  // The refusal of the second batch stops the third.
  ASSERT_EQ(gw.received().size(), 2);
  EXPECT_EQ(gbkQuery(gw.received()[0].target)["MOBILE"].split(',').size(), 100);
  EXPECT_EQ(gbkQuery(gw.received()[0].target)["MOBILE"].split(',').first(), numbers[0]);
  EXPECT_EQ(gbkQuery(gw.received()[1].target)["MOBILE"].split(',').first(), numbers[100]);
  EXPECT_EQ(msgs.texts(), (QStringList{"恭喜你第1次成功发送100条短信！", "不好意思，余额不足"}));

  // Starting at 10, ++calls never reaches 2 again, so all three batches are accepted. Received
  // grows from 2 to 5.
  calls = 10;
  msgs.clear();
  EXPECT_TRUE(SendSms(numbers, "x"));
  ASSERT_EQ(gw.received().size(), 5);
  EXPECT_EQ(gbkQuery(gw.received()[4].target)["MOBILE"].split(',').size(), 50);
  // "第3次" here shows that the batch count restarts with each SendSms call; a running total would
  // have given 第4次.
  EXPECT_EQ(msgs.lastText(), "恭喜你第3次成功发送50条短信！");

  // A refusal without a second field, and a reply without any field.
  LoopbackHttpServer bare(answer("-1"));
  app().DefaultIni->writeString("SMS", "ProviderUrlA", bare.baseUrl());
  LoadSmsSettings(0);
  msgs.clear();
  EXPECT_FALSE(SendSms({"13912345678"}, "x"));
  EXPECT_EQ(msgs.texts(), QStringList{"不好意思，"});
  // An empty reply counts as a failure, but unlike "-1" it shows no message.
  LoopbackHttpServer empty(answer(""));
  app().DefaultIni->writeString("SMS", "ProviderUrlA", empty.baseUrl());
  LoadSmsSettings(0);
  msgs.clear();
  EXPECT_FALSE(SendSms({"13912345678"}, "x"));
  EXPECT_TRUE(msgs.texts().isEmpty());
}

// ---------------------------------------------------------------- provider B

TEST_F(Notices, ProviderBRequestBatchesAndEmptyReply) {
  // For provider B "100" means accepted, and any code in the table below means refused.
  LoopbackHttpServer gw(answer("100"));
  account(1, gw.baseUrl(), "secret#1");
  LoadSmsSettings(0);
  QStringList numbers;
  for (int i = 0; i < 250; ++i) numbers << QString("186%1").arg(i, 8, 10, QChar('0'));
  // After gbkQuery this number reads back intact, which shows it was percent-encoded on the wire
  // rather than dropped or cut. A raw '&' would have split the mobile parameter.
  numbers[7] = "13&9=1#2";  // reaches the gateway as it is
  EXPECT_TRUE(SendSms(numbers, "充值 100元&谢谢"));
  const auto reqs = gw.received();
  ASSERT_EQ(reqs.size(), 2);
  // Provider B posts to "/tx/" with an empty form body and every parameter in the URL query. It
  // takes 200 numbers per batch, so 250 are sent as 200 and 50.
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].body, "");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(pathOf(reqs[0].target), "/tx/");
  const auto q = gbkQuery(reqs[0].target);
  EXPECT_EQ(q.keys(), (QStringList{"content", "mobile", "pwd", "uid"}));
  EXPECT_EQ(q["uid"], "CORP01");
  EXPECT_EQ(q["pwd"], MD5Hex("secret#1"));
  EXPECT_EQ(q["content"], "充值 100元&谢谢");
  EXPECT_EQ(q["mobile"].split(',').size(), 200);
  EXPECT_EQ(q["mobile"].split(',')[7], "13&9=1#2");
  EXPECT_EQ(gbkQuery(reqs[1].target)["mobile"].split(',').size(), 50);
  EXPECT_EQ(msgs.texts(), (QStringList{"恭喜你第1次成功发送200条短信！", "恭喜你第2次成功发送50条短信！"}));

  // A reply without any field counts as accepted, silently, and the next batch still goes.
  LoopbackHttpServer quiet(answer("  "));
  app().DefaultIni->writeString("SMS", "ProviderUrlB", quiet.baseUrl());
  LoadSmsSettings(0);
  msgs.clear();
  EXPECT_TRUE(SendSms(numbers, "x"));
  EXPECT_EQ(quiet.received().size(), 2);
  EXPECT_TRUE(msgs.texts().isEmpty());
}

TEST_F(Notices, ProviderBRefusalCodes) {
  // The reply is captured by reference, so each case changes what the same server answers.
  QByteArray reply;
  LoopbackHttpServer gw([&reply](const QString&, const QByteArray&) { return Reply{200, reply, 0}; });
  account(1, gw.baseUrl());
  LoadSmsSettings(0);
  // Only the first field decides the text ("102|12" reads as 102). Unknown codes still refuse,
  // with an empty reason.
  struct Case { const char* reply; const char* text; } cases[] = {
      {"101", "验证失败"}, {"102", "短信不足"}, {"103", "操作失败"}, {"104", "非法字符"},
      {"105", "内容过多"}, {"106", "号码过多"}, {"107", "频率过快"}, {"108", "号码内容空"},
      {"109", "账号冻结"}, {"110", "禁止频繁单条发送"}, {"111", "系统暂定发送"}, {"112", "号码错误"},
      {"113", "定时时间格式不对"}, {"114", "账号被锁，10分钟后登录"}, {"102|12", "短信不足"},
      {"999", ""}, {"oops", ""},
  };
  QStringList numbers;
  // 250 numbers make two batches, so each case also checks that a refusal stops the rest.
  for (int i = 0; i < 250; ++i) numbers << "18600000000";
  for (const Case& c : cases) {
    reply = c.reply;
    msgs.clear();
    const auto before = gw.received().size();
    EXPECT_FALSE(SendSms(numbers, "x")) << c.reply;
    EXPECT_EQ(gw.received().size(), before + 1) << c.reply;  // the second batch is not sent
    EXPECT_EQ(msgs.texts(), QStringList{QString("不好意思，") + QString::fromUtf8(c.text)}) << c.reply;
  }
}

TEST_F(Notices, OtherProviderSendsNothing) {
  LoopbackHttpServer gw(answer("1"));
  // A ProviderType other than 0 or 1 makes no request and returns false.
  account(2, gw.baseUrl());
  LoadSmsSettings(0);
  EXPECT_FALSE(SendSms({"13912345678"}, "x"));
  EXPECT_TRUE(gw.received().isEmpty());
}

// ---------------------------------------------------------------- failures of the request

TEST_F(Notices, FailedRequestsShowWhyButNeverTheAccount) {
  // The slow server answers after 3000 ms, past the 500 ms time-out set below. The missing one
  // answers 404.
  LoopbackHttpServer slow(answer("1", 200, 3000));
  LoopbackHttpServer missing(answer("1", 404));
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  // The port is taken and then closed, so connecting to it is refused.
  const QString refused = QString("http://127.0.0.1:%1").arg(closed.serverPort());
  closed.close();
  app().DefaultIni->writeInteger("SMS", "RequestTimeoutMs", 500);
  struct Case { int provider; QString base; const char* reason; } cases[] = {
      {0, slow.baseUrl(), "请求超时"}, {1, slow.baseUrl(), "请求超时"}, {0, missing.baseUrl(), ""},
      {1, missing.baseUrl(), ""},      {0, refused, ""},                {1, refused, ""},
  };
  for (const Case& c : cases) {
    ResetSmsState();
    account(c.provider, c.base, "TopSecret99");
    LoadSmsSettings(0);
    msgs.clear();
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(SendSms({"13912345678"}, "x")) << c.provider << c.base.toStdString();
    // 2500 ms is well below the slow server's 3000 ms, so passing shows the request gave up at its
    // time-out.
    EXPECT_LT(t.elapsed(), 2500);  // bounded by the time-out, not by the slow server
    ASSERT_EQ(msgs.shown.size(), 1u);
    const QString text = msgs.shown[0].text;
    EXPECT_TRUE(text.startsWith("提交数据失败！原因：")) << text.toStdString();
    EXPECT_GT(text.size(), QString("提交数据失败！原因：").size()) << text.toStdString();
    // The time-out reason is checked by name. For 404 and the refused connection, some reason
    // after the prefix is enough.
    if (*c.reason) {
      EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
    }
    // Neither the plain password, its digest nor either parameter name may reach the message, so a
    // failing request's URL is not shown with the account in it.
    EXPECT_FALSE(text.contains("TopSecret99")) << text.toStdString();
    EXPECT_FALSE(text.contains(MD5Hex("TopSecret99"))) << text.toStdString();
    EXPECT_FALSE(text.contains("PASSWORD=")) << text.toStdString();
    EXPECT_FALSE(text.contains("pwd=")) << text.toStdString();
    EXPECT_EQ(msgs.shown[0].title, "提示：");
    EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
  }
}

// ---------------------------------------------------------------- the member notices

TEST_F(Notices, SaleSmsFollowsModeNumberAndAnswer) {
  LoopbackHttpServer gw(answer("1"));
  account(0, gw.baseUrl());
  // The sale template is sent in mode 2, which asks first; answering No sends nothing, and the
  // question defaults to No.
  templates("", 1, "尊敬的[会员姓氏][会员称谓]，卡[卡号尾号]消费[消费金额]元，积分[本次积分]", 2);
  NoticeMember m = member();

  msgs.answers = {ui::Answer::No};
  EXPECT_FALSE(SendConsumeSms(m, "88001234", 12, 199.5));
  EXPECT_EQ(msgs.texts(), QStringList{"需要短信提示吗?"});
  EXPECT_EQ(msgs.shown[0].defaultAnswer, ui::Answer::No);
  EXPECT_TRUE(gw.received().isEmpty());

  msgs.clear();
  msgs.answers = {ui::Answer::Yes};
  EXPECT_TRUE(SendConsumeSms(m, "88001234", 12, 199.5));
  ASSERT_EQ(gw.received().size(), 1);
  // Worked from member(): 王小明 gives 王, 女 gives 女士, card 88001234 gives tail 1234, then the amount
  // 199.5 and the points 12.
  EXPECT_EQ(gbkQuery(gw.received()[0].target)["CONTENT"], "尊敬的王女士，卡1234消费199.5元，积分12");
  EXPECT_EQ(gbkQuery(gw.received()[0].target)["MOBILE"], "13912345678");

  // No valid mobile number: nothing, silently.
  msgs.clear();
  // Invalid numbers end the send before any question is asked, so nothing is shown.
  for (const char* sj : {"12912345678", "1391234567", "139123456789", ""}) {
    m.SJ = sj;
    EXPECT_FALSE(SendConsumeSms(m, "", 0, 1));
  }
  EXPECT_TRUE(msgs.texts().isEmpty());
  EXPECT_EQ(gw.received().size(), 1);

  // The top-up template is empty: no top-up SMS.
  m = member();
  EXPECT_FALSE(SendTopUpSms(m, 100));
  EXPECT_EQ(gw.received().size(), 1);
  EXPECT_TRUE(msgs.texts().isEmpty());
}

TEST_F(Notices, SaleSmsWithoutItsTemplateIsNotSent) {
  LoopbackHttpServer gw(answer("1"));
  account(0, gw.baseUrl());
  templates("充值[充值金额]", 1, "", 1);
  EXPECT_FALSE(SendConsumeSms(member(), "", 0, 10));
  EXPECT_TRUE(gw.received().isEmpty());
  EXPECT_TRUE(msgs.texts().isEmpty());
}

// No UserId is written, so the settings dialog opens modally first. The zero-delay timer closes it
// once the dialog's own event loop runs.
TEST_F(Notices, WithoutAccountTheSettingsDialogComesFirst) {
  LoopbackHttpServer gw(answer("1"));
  app().DefaultIni->writeString("SMS", "ProviderUrlA", gw.baseUrl());
  templates("", 0, "消费[消费金额]", 1);
  // The dialog is closed at once, still without an account: nothing is sent.
  QTimer::singleShot(0, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  EXPECT_FALSE(SendConsumeSms(member(), "", 0, 10));
  EXPECT_TRUE(gw.received().isEmpty());
  // Even when closed at once, the dialog writes its keys, putting the default top-up template into
  // Content1.
  EXPECT_EQ(app().DefaultIni->readString("SMS", "Content1"), DefaultTopUpTemplate());  // the dialog wrote its keys
}

// ---------------------------------------------------------------- WeChat

class WxNotices : public Notices {
 protected:
  // The account code and the first and remark texts set here appear in every message body below.
  void SetUp() override {
    Notices::SetUp();
    app().settings.msgCodeId = "gh_shop";
    app().settings.msgFirst = "您在本店消费情况如下：";
    app().settings.msgRemark = "欢迎您的再次光临！";
  }
};

TEST_F(WxNotices, SaleMessageRequest) {
  LoopbackHttpServer ws(answer(R"({"retcode":1,"retmsg":"ok"})"));
  app().ServiceBaseURL = ws.baseUrl();
  NoticeSale sale;
  // The number holds URL-reserved characters and must arrive unchanged as a JSON string.
  sale.ID = "240305001&=#";
  sale.BMMC = "城东店";
  sale.RQ = QDateTime(QDate(2024, 3, 5), QTime(9, 8, 7));
  sale.ZHJ = 1999;
  sale.YHE = 0.5;
  sale.YJS = 2000;
  sale.XJS = 1500.25;
  sale.BCJF = 20;
  EXPECT_TRUE(SendConsumeWxMessage(sale, member()));
  EXPECT_TRUE(msgs.texts().isEmpty());
  ASSERT_EQ(ws.received().size(), 1);
  const auto req = ws.received()[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/Api/Wx/SendTemplateMessage");
  EXPECT_EQ(req.header("User-Agent"), "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Win64; x64; Trident/5.0)");
  EXPECT_TRUE(req.header("Content-Type").startsWith("application/json"));
  const QJsonObject body = QJsonDocument::fromJson(req.body).object();
  // Every value is sent as a string without trailing zeros (1999 gives "1999"). messageType "2"
  // marks a sale, and czje carries the member's card balance, 320.5.
  const QJsonObject expected{
      {"codeId", "gh_shop"}, {"openId", "oWx-123"}, {"messageType", "2"}, {"version", "1"},
      {"first", "您在本店消费情况如下："}, {"djid", "240305001&=#"}, {"bmmc", "城东店"},
      {"xfsj", "2024-03-05 09:08:07"}, {"xfje", "1999"}, {"yhje", "0.5"}, {"yjs", "2000"}, {"xjs", "1500.25"},
      {"bcjf", "20"}, {"czje", "320.5"}, {"ljjf", "1200"}, {"syjf", "880.25"}, {"remark", "欢迎您的再次光临！"},
  };
  EXPECT_EQ(body, expected) << req.body.toStdString();
}

TEST_F(WxNotices, TopUpMessageRequest) {
  LoopbackHttpServer ws(answer(R"({"retcode":1})"));
  app().ServiceBaseURL = ws.baseUrl();
  // One second is taken off because xfsj is sent to whole seconds. body.take removes that field,
  // so the rest can be compared exactly.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  EXPECT_TRUE(SendTopUpWxMessage(NoticeTopUp{"城西店"}, member(), 500));
  ASSERT_EQ(ws.received().size(), 1);
  QJsonObject body = QJsonDocument::fromJson(ws.received()[0].body).object();
  const QDateTime sent = QDateTime::fromString(body.take("xfsj").toString(), "yyyy-MM-dd HH:mm:ss");
  EXPECT_GE(sent, before);
  EXPECT_LE(sent, QDateTime::currentDateTime());
  // In the top-up message czje is the amount topped up (500) and czye the balance (320.5), unlike
  // the sale message, where czje is the balance.
  const QJsonObject expected{
      {"codeId", "gh_shop"}, {"openId", "oWx-123"}, {"messageType", "1"}, {"version", "1"},
      {"first", "您在本店消费情况如下："}, {"bmmc", "城西店"}, {"czje", "500"}, {"czye", "320.5"},
      {"remark", "欢迎您的再次光临！"},
  };
  EXPECT_EQ(body, expected);
}

TEST_F(WxNotices, RepliesAndFailures) {
  QByteArray reply;
  int status = 200;
  LoopbackHttpServer ws([&](const QString&, const QByteArray&) { return Reply{status, reply, 0}; });
  app().ServiceBaseURL = ws.baseUrl();
  // Only a status 200 JSON reply whose retcode is 0, as a number or a string, shows its retmsg. A
  // missing retcode, non-JSON, an empty body or a 500 status stays silent.
  struct Case { QByteArray reply; int status; const char* shown; } cases[] = {
      {R"({"retcode":0,"retmsg":"用户未关注"})", 200, "发送消息失败，原因：用户未关注"},
      {R"({"retcode":"0","retmsg":"x"})", 200, "发送消息失败，原因：x"},
      {R"({"retcode":1,"retmsg":"ok"})", 200, nullptr},
      {R"({"retmsg":"no code"})", 200, nullptr},
      {"not json", 200, nullptr},
      {"", 200, nullptr},
      {R"({"retcode":0,"retmsg":"x"})", 500, nullptr},
  };
  for (const Case& c : cases) {
    reply = c.reply;
    status = c.status;
    msgs.clear();
    SendConsumeWxMessage(NoticeSale{}, member());
    EXPECT_EQ(msgs.texts(), c.shown ? QStringList{QString::fromUtf8(c.shown)} : QStringList{}) << c.reply.toStdString();
  }
  // A slow service and one that refuses the connection are silent too.
  app().DefaultIni->writeInteger("SMS", "RequestTimeoutMs", 500);
  LoopbackHttpServer slow(answer(R"({"retcode":0,"retmsg":"x"})", 200, 3000));
  app().ServiceBaseURL = slow.baseUrl();
  msgs.clear();
  EXPECT_FALSE(SendTopUpWxMessage(NoticeTopUp{}, member(), 1));
  app().ServiceBaseURL = "http://127.0.0.1:1";
  EXPECT_FALSE(SendTopUpWxMessage(NoticeTopUp{}, member(), 1));
  EXPECT_TRUE(msgs.texts().isEmpty());
}

TEST_F(WxNotices, NoAccountOrNoOpenId) {
  LoopbackHttpServer ws(answer(R"({"retcode":1})"));
  app().ServiceBaseURL = ws.baseUrl();
  NoticeMember m = member();
  m.OpenId.clear();
  // No OpenId: false and silent. No account code (further down): a prompt to fill it in. In both
  // cases nothing reaches the server.
  EXPECT_FALSE(SendConsumeWxMessage(NoticeSale{}, m));
  EXPECT_TRUE(msgs.texts().isEmpty());
  app().settings.msgCodeId.clear();
  EXPECT_FALSE(SendTopUpWxMessage(NoticeTopUp{}, member(), 1));
  EXPECT_EQ(msgs.texts(), QStringList{"请先在帐套选项中填写微信帐号"});
  EXPECT_EQ(msgs.shown[0].title, "提示：");
  EXPECT_TRUE(ws.received().isEmpty());
}

// ---------------------------------------------------------------- the top-up reads the member's card

class TopUpSms : public till::test::DbTest {
 protected:
  // Top-up SMS sent at once through provider A at the gateway, with the template.
  void sendThrough(const LoopbackHttpServer& gw, const char* content) {
    // SendWay1 of 1 sends at once without asking. Only UserId is written, so the default
    // ProviderType routes the request through provider A.
    IniFile& ini = *app().DefaultIni;
    ini.writeString("SMS", "UserId", "CORP01");
    ini.writeString("SMS", "ProviderUrlA", gw.baseUrl());
    ini.writeString("SMS", "Content1", content);
    ini.writeInteger("SMS", "SendWay1", 1);
  }
};

TEST_P(TopUpSms, CardOfTheMemberOrItsCode) {
  ResetSmsState();
  LoopbackHttpServer gw(answer("1"));
  sendThrough(gw, "[会员姓名]卡[会员卡号]尾号[卡号尾号]充值[充值金额]元余额[充值余额]于[业务时间]");
  // The member code is bound, never pasted: a quote in it finds nothing and breaks nothing.
  db().exec("insert into HY_CARD (CARD, KHBM, STATE) values (?, ?, ?)", {"C9002", "HY'01", "在用"});
  db().exec("insert into HY_CARD (CARD, KHBM, STATE) values (?, ?, ?)", {"C9001", "HY'01", "在用"});
  db().exec("insert into HY_CARD (CARD, KHBM, STATE) values (?, ?, ?)", {"C7777", "HY02", "在用"});
  db().exec("insert into BM_WLDW (BM, MC, DWLX, SJ, XB, CARD_YE) values (?, ?, 3, ?, ?, ?)",
            {"HY'01", "李四", "15800001111", "男", 88.5});
  // The member is read back from the row, so the notice uses the stored name, mobile and balance.
  NoticeMember m = NoticeMember::fromRow(db().query("select * from BM_WLDW where BM=?", {"HY'01"}));
  EXPECT_EQ(m.MC, "李四");
  EXPECT_DOUBLE_EQ(m.CARD_YE, 88.5);
  ResetSmsState();
  EXPECT_TRUE(SendTopUpSms(m, 200));
  // HY03 has no card, so its code stands for both the card and the tail; a four-character code is
  // its own tail.
  m.BM = "HY03";
  EXPECT_TRUE(SendTopUpSms(m, 50.5));
  const auto reqs = gw.received();
  ASSERT_EQ(reqs.size(), 2);
  // [业务时间] is filled with the send time as yyyy-MM-dd HH:mm:ss at the end of the text.
  static const QRegularExpression stamp("于\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$");
  const QString first = gbkQuery(reqs[0].target)["CONTENT"];
  EXPECT_TRUE(first.startsWith("李四卡C9001尾号9001充值200元余额88.5于")) << first.toStdString();
  EXPECT_TRUE(stamp.match(first).hasMatch()) << first.toStdString();
  EXPECT_TRUE(gbkQuery(reqs[1].target)["CONTENT"].startsWith("李四卡HY03尾号HY03充值50.5元余额88.5于"));
  EXPECT_EQ(gbkQuery(reqs[1].target)["MOBILE"], "15800001111");
}

// The card named is the one in use, as the slips name it: never a lost or stopped one, the valid
// one before an expired one; a member with none in use is named by his code.
TEST_P(TopUpSms, TheCardInUseNotALostOne) {
  ResetSmsState();
  LoopbackHttpServer gw(answer("1"));
  sendThrough(gw, "卡[会员卡号]|尾[卡号尾号]");
  // The business date, not today, decides expiry: card 2, valid until 2024-06-01, is already
  // expired by 2024-06-18.
  app().BusinessDate = QDate(2024, 6, 18);
  const auto card = [&](const char* number, const char* state, const QDate& until) {
    db().exec("insert into HY_CARD (CARD,KHBM,STATE,FKRQ,YXQZ) values (?,?,?,?,?)",
              {number, "HY01", state, QDateTime(QDate(2024, 1, 1), QTime(0, 0)), QDateTime(until, QTime(0, 0))});
  };
  card("8800000001", "挂失", QDate(2025, 1, 1));
  card("8800000002", "在用", QDate(2024, 6, 1));  // expired
  card("8800000003", "在用", QDate(2025, 1, 1));
  card("8800000004", "停用", QDate(2025, 1, 1));
  db().exec("insert into BM_WLDW (BM, MC, DWLX, SJ, XB) values ('HY01', '李四', 3, '15800001111', '男')");
  const NoticeMember m = NoticeMember::fromRow(db().query("select * from BM_WLDW where BM='HY01'"));
  EXPECT_TRUE(SendTopUpSms(m, 100));
  // With 2 and 3 also lost, no card is in use, so the second notice falls back to the member code
  // HY01.
  db().exec("update HY_CARD set STATE='挂失' where CARD in ('8800000002','8800000003')");
  EXPECT_TRUE(SendTopUpSms(m, 100));
  const auto reqs = gw.received();
  ASSERT_EQ(reqs.size(), 2);
  EXPECT_EQ(gbkQuery(reqs[0].target)["CONTENT"], "卡8800000003|尾0003");
  EXPECT_EQ(gbkQuery(reqs[1].target)["CONTENT"], "卡HY01|尾HY01");
}

// Each TopUpSms test runs once per engine listed in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, TopUpSms, TILL_ENGINES);

}  // namespace
