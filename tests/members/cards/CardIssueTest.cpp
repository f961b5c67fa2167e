// Issuing member cards without widgets, on both engines: a new member from a code or a category,
// levels, typed card numbers (taken, refused, taken over from a member that is gone), the
// validity days, the save with its refusals and its single transaction, the reader, the top-up
// and the printed card (cards in use only); two tills on one member, a new member taking no card
// stored under its code, a card that changed hands meanwhile left alone, and two tills issuing
// new members of one category at once.

#include "core/print/ReportTemplate.h"
#include "core/FormLinks.h"
#include "core/print/ReportEngine.h"
#include "core/print/ReportValues.h"
#include "members/cards/CardIssue.h"
#include "members/MemberForms.h"
#include "tests/members/cards/CardFixture.h"
#include "tests/support/TcpProxy.h"

#include <QApplication>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <map>

using namespace till;
using namespace till::members;

namespace {

class CardIssueTest : public test::CardFixture {
 protected:
  void SetUp() override {
    CardFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    issue.setWindow(&window);
    issue.prepare();
  }
  QString memberText(const QString& code, const char* column) {
    return db().scalar(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QString::fromLatin1(column)), {code}).toString();
  }
  QStringList cardNumbers() {
    QStringList out;
    for (int r = 0; r < issue.cards().rowCount(); ++r) out << issue.cards().text(r, "CARD");
    return out;
  }
  CardIssue issue;
};

TEST_P(CardIssueTest, ACodeWithoutMemberStartsANewMemberWithOneCard) {
  app().DefaultIni->writeInteger("HY", "YXQX", 30);
  CardIssue fresh;
  fresh.prepare();
  EXPECT_EQ(fresh.validityDays(), 30);
  fresh.openMember("8000123");
  ASSERT_TRUE(fresh.isNew());
  db::RowSet& m = fresh.member();
  ASSERT_EQ(m.rowCount(), 1);
  EXPECT_EQ(m.text(0, "BM"), "8000123");
  EXPECT_EQ(m.text(0, "LB"), "");
  EXPECT_EQ(m.integer(0, "DWLX"), 3);
  EXPECT_EQ(m.text(0, "HYJB"), "01");  // the level with the highest discount value
  EXPECT_EQ(m.text(0, "SYJG"), "会员价");
  EXPECT_DOUBLE_EQ(m.number(0, "SYZK"), 98);
  EXPECT_EQ(m.dateTime(0, "DJRQ").date(), QDate(2024, 6, 18));
  EXPECT_EQ(m.integer(0, "XYTS"), 360);
  EXPECT_EQ(m.text(0, "SJ_FLAG"), "T");
  EXPECT_EQ(m.text(0, "QY_FLAG"), "T");
  db::RowSet& c = fresh.cards();
  ASSERT_EQ(c.rowCount(), 1);
  EXPECT_EQ(c.text(0, "CARD"), "8000123");
  EXPECT_EQ(c.dateTime(0, "FKRQ").date(), QDate(2024, 6, 18));
  EXPECT_EQ(c.dateTime(0, "YXQZ").date(), QDate(2024, 7, 18));
  EXPECT_EQ(c.text(0, "STATE"), "在用");
  EXPECT_EQ(c.text(0, "CZY"), "李店长");
  // Without a setting a card is valid for 365 days.
  app().DefaultIni->deleteKey("HY", "YXQX");
  issue.prepare();
  issue.openMember("");
  EXPECT_TRUE(issue.isNew());
  EXPECT_EQ(issue.cards().dateTime(0, "YXQZ").date(), QDate(2025, 6, 18));
  EXPECT_EQ(issue.cards().text(0, "CARD"), "");
}

TEST_P(CardIssueTest, AnExistingMemberOpensWithItsCardsInNumberOrder) {
  addCard("6600020", "3010001", QDate(2025, 1, 1));
  addCard("6600010", "3010001", QDate(2025, 1, 1), "挂失");
  issue.openMember("3010001");
  EXPECT_FALSE(issue.isNew());
  EXPECT_EQ(issue.member().text(0, "MC"), "王小明");
  EXPECT_EQ(cardNumbers(), QStringList({"6600010", "6600020"}));
  EXPECT_FALSE(issue.hasPendingChanges());
  EXPECT_FALSE(issue.cards().hasField("MM"));  // the card password stays out of this window
  // A member without cards gets one of its own code.
  issue.openMember("3020001");
  EXPECT_EQ(cardNumbers(), QStringList({"3020001"}));
  EXPECT_EQ(issue.cards().state(0), db::RowState::Inserted);
}

TEST_P(CardIssueTest, ACategoryGivesANewMemberTheNextCodeOfTheCategory) {
  db().exec("insert into BM_DWLB (BM,MC,LX,FL,QY_FLAG) values ('303','银卡会员',3,'*','T')");
  issue.prepare();
  const struct {
    const char* category;
    const char* code;
  } cases[] = {{"301", "3010002"}, {"303", "3030001"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.category);
    issue.openMember("TEMP");
    issue.chooseCategory(c.category);
    EXPECT_EQ(issue.member().text(0, "LB"), c.category);
    EXPECT_EQ(issue.memberCode(), c.code);
    EXPECT_EQ(cardNumbers(), QStringList({c.code}));
  }
  // The category chosen last is the next new member's.
  issue.openMember("TEMP2");
  EXPECT_EQ(issue.member().text(0, "LB"), "303");
  // An existing member only stores the category.
  issue.openMember("3010001");
  issue.chooseCategory("302");
  EXPECT_EQ(issue.memberCode(), "3010001");
  EXPECT_EQ(issue.member().text(0, "LB"), "302");
  // The categories are the active member categories.
  QStringList codes;
  for (int r = 0; r < issue.categories().rowCount(); ++r) codes << issue.categories().text(r, "BM");
  EXPECT_EQ(codes, QStringList({"301", "302", "303"}));
}

TEST_P(CardIssueTest, CategoriesShowTheirLevelIndented) {
  db().exec("insert into BM_DWLB (BM,MC,LX,FL,QY_FLAG,CC) values ('30101','学生会员',3,'301','T',1)");
  db().exec("insert into BM_DWLB (BM,MC,LX,FL,QY_FLAG,CC) values ('30102','停用类',3,'301','F',1)");
  issue.prepare();
  db::RowSet& cats = issue.categories();
  ASSERT_EQ(cats.rowCount(), 3);
  EXPECT_EQ(cats.text(1, "BM"), "30101");
  EXPECT_EQ(cats.text(1, "MC"), "    学生会员");
  EXPECT_EQ(cats.text(0, "MC"), "普通会员");
}

TEST_P(CardIssueTest, ALevelCopiesItsDiscountPriceAndFlags) {
  issue.openMember("3010001");
  issue.chooseLevel("02");
  db::RowSet& m = issue.member();
  EXPECT_EQ(m.text(0, "HYJB"), "02");
  EXPECT_DOUBLE_EQ(m.number(0, "SYZK"), 95);
  EXPECT_EQ(m.text(0, "SYJG"), "会员价");
  EXPECT_EQ(m.text(0, "SB_FLAG"), "F");
  EXPECT_EQ(m.text(0, "SJ_FLAG"), "T");
  // A level that is not in the list copies nothing.
  m.setValue(0, "SYZK", 77);
  issue.chooseLevel("99");
  EXPECT_EQ(m.text(0, "HYJB"), "99");
  EXPECT_DOUBLE_EQ(m.number(0, "SYZK"), 77);
  // A new name gives the initials.
  m.setText(0, "MC", "王大明");
  EXPECT_EQ(m.text(0, "JP"), "WDM");
}

TEST_P(CardIssueTest, TypedCardNumbers) {
  addCard("6600001", "3020001", QDate(2025, 1, 1));
  addCard("6600002", "3010001", QDate(2025, 1, 1));
  addCard("6600003", "GONE01", QDate(2025, 1, 1));  // its member was deleted
  issue.openMember("3010001");
  db::RowSet& c = issue.cards();
  const int row = c.find("CARD", "6600002");
  ASSERT_GE(row, 0);
  const struct {
    const char* typed;
    const char* message;  // "" none
    const char* number;   // the row's number afterwards
  } cases[] = {
      {"", "", "6600002"},
      {"6600001", "该卡号已被[3020001-赵金卡]使用!", "6600002"},
      {"6600002", "该卡号已被[3010001-王小明]使用!", "6600002"},  // this member's own card too
      {"6600003", "", "6600003"},
      {"6600009", "", "6600009"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.typed);
    msgs.clear();
    c.setText(row, "CARD", t.typed);
    EXPECT_EQ(c.text(row, "CARD"), t.number);
    if (*t.message) {
      ASSERT_EQ(msgs.shown.size(), 1u);
      EXPECT_EQ(msgs.shown[0].text, t.message);
      EXPECT_EQ(msgs.shown[0].title, "提示：");
      EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
    } else {
      EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
    }
  }
  // The card of the member that is gone left at once, before any save.
  EXPECT_EQ(cardCount("CARD=?", {"6600003"}), 0);
  EXPECT_EQ(cardCount("CARD=?", {"6600001"}), 1);
}

TEST_P(CardIssueTest, ACardNumberOnTwoRowsOfTheWindowIsRefusedAndNothingIsWritten) {
  const struct {
    const char* what;
    bool typed;
  } cases[] = {{"typed on a second row", true}, {"put on a second row another way", false}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    issue.openMember("3010001");
    db::RowSet& c = issue.cards();
    const QString own = c.text(0, "CARD");
    const int r = issue.appendCard();
    msgs.clear();
    if (t.typed) {
      c.setText(r, "CARD", own);
      EXPECT_EQ(msgs.texts(), QStringList{"该卡号已被[3010001-王小明]使用!"});
      EXPECT_EQ(c.text(r, "CARD"), QString());
      // Saved, the row without a number is dropped: one card.
      EXPECT_TRUE(issue.save(true));
      EXPECT_EQ(cardCount("KHBM=?", {"3010001"}), 1);
      db().exec("delete from HY_CARD where KHBM='3010001'");
      continue;
    }
    c.setValue(r, "CARD", own);
    EXPECT_FALSE(issue.save(false));
    EXPECT_EQ(msgs.texts(), QStringList{"该卡号已被[3010001-王小明]使用!"});
    EXPECT_EQ(cardCount("KHBM=?", {"3010001"}), 0);
    EXPECT_TRUE(issue.hasPendingChanges());
  }
}

TEST_P(CardIssueTest, ANewValidUntilDateSetsTheValidityDays) {
  issue.openMember("3010001");
  db::RowSet& c = issue.cards();
  c.setText(0, "YXQZ", "2024-09-16");
  EXPECT_EQ(issue.validityDays(), 90);
  const int r = issue.appendCard();
  EXPECT_EQ(c.dateTime(r, "YXQZ").date(), QDate(2024, 9, 16));
  issue.writeValidityDays();
  EXPECT_EQ(app().DefaultIni->readInteger("HY", "YXQX"), 90);
}

TEST_P(CardIssueTest, SaveRefusesAMemberWithoutCategoryCodeOrName) {
  const struct {
    const char* code;
    const char* category;
    const char* name;
    const char* message;
    CardIssue::Field field;
  } cases[] = {
      {"8000001", "", "甲", "当前行的[会员类别]还没有填写呢！", CardIssue::Field::Category},
      {"", "301", "甲", "当前行的[会员编码]还没有填写呢！", CardIssue::Field::Code},
      {"8000001", "301", "", "当前行的[会员名称]还没有填写呢！", CardIssue::Field::Name},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.message);
    msgs.clear();
    issue.openMember(t.code);
    issue.member().setValue(0, "LB", t.category);
    issue.member().setValue(0, "MC", t.name);
    EXPECT_FALSE(issue.save(false));
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, t.message);
    EXPECT_EQ(msgs.shown[0].title, "提示：");
    EXPECT_EQ(issue.failedField(), t.field);
    EXPECT_TRUE(issue.hasPendingChanges());
  }
  EXPECT_EQ(db().scalar("select count(*) from BM_WLDW where BM='8000001'").toInt(), 0);
  EXPECT_EQ(cardCount(), 0);
}

TEST_P(CardIssueTest, SaveWritesTheNewMemberAndItsCards) {
  issue.openMember("");
  issue.chooseCategory("302");
  ASSERT_EQ(issue.memberCode(), "3020002");
  db::RowSet& m = issue.member();
  m.setText(0, "MC", "孙新卡");
  m.setText(0, "SJ", "13700000009");
  m.setText(0, "DWZY", "教师");
  m.setText(0, "XQAH", "摄影");
  m.setText(0, "BZ", "开业活动");
  const int second = issue.appendCard();
  issue.cards().setText(second, "CARD", "6600100");
  issue.appendCard();  // left without a number
  ASSERT_EQ(issue.cards().rowCount(), 3);
  EXPECT_TRUE(issue.save(false));
  EXPECT_EQ(msgs.texts(), QStringList({"保存成功！"}));
  EXPECT_EQ(issue.cards().rowCount(), 2);  // the row without a number left the batch
  EXPECT_FALSE(issue.hasPendingChanges());

  EXPECT_EQ(memberText("3020002", "MC"), "孙新卡");
  EXPECT_EQ(memberText("3020002", "JP"), "SXK");
  EXPECT_EQ(memberText("3020002", "LB"), "302");
  EXPECT_EQ(memberText("3020002", "DWLX"), "3");
  EXPECT_EQ(memberText("3020002", "DWZY"), "教师");
  EXPECT_EQ(memberText("3020002", "XQAH"), "摄影");
  EXPECT_EQ(memberText("3020002", "BZ"), "开业活动");
  EXPECT_EQ(db().scalar("select CARD_YE from BM_WLDW where BM='3020002'").toDouble(), 0);  // the defaults apply
  EXPECT_EQ(cardCount("KHBM=? and KHMC=?", {"3020002", "孙新卡"}), 2);
  EXPECT_EQ(cardText("3020002", "STATE"), "在用");
  EXPECT_EQ(cardText("6600100", "CZY"), "李店长");
  EXPECT_EQ(cardText("6600100", "MM"), "");

  // Saved, the member keeps its code when another category is chosen: its cards stay with it.
  issue.chooseCategory("301");
  EXPECT_EQ(issue.memberCode(), "3020002");
  msgs.clear();
  EXPECT_TRUE(issue.save(true));
  EXPECT_TRUE(msgs.shown.empty());
  EXPECT_EQ(memberText("3020002", "LB"), "301");
  EXPECT_EQ(cardCount("KHBM=?", {"3020002"}), 2);
}

TEST_P(CardIssueTest, AFailedSaveWritesNothingAndKeepsTheEdits) {
  issue.openMember("8000002");
  issue.chooseCategory("301");
  const QString code = issue.memberCode();
  issue.member().setText(0, "MC", "周失败");
  const int r = issue.appendCard();
  issue.cards().setText(r, "CARD", "6600200");
  // Another till issues that number first.
  addCard("6600200", "3010001", QDate(2025, 1, 1));
  EXPECT_FALSE(issue.save(false));
  ASSERT_EQ(msgs.shown.size(), 1u);
  // The unique key is named as the shop knows it, not in the engine's words.
  EXPECT_EQ(msgs.shown[0].text, "保存失败！原因：[卡号]已经存在，不能重复！");
  EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
  EXPECT_EQ(db().scalar("select count(*) from BM_WLDW where BM=?", {code}).toInt(), 0);
  EXPECT_EQ(cardCount("KHBM=?", {code}), 0);
  EXPECT_TRUE(issue.hasPendingChanges());
  EXPECT_TRUE(issue.isNew());
  // With the number mended the same batch is written.
  issue.cards().setValue(r, "CARD", "6600201");
  EXPECT_TRUE(issue.save(true));
  EXPECT_EQ(memberText(code, "MC"), "周失败");
  EXPECT_EQ(cardCount("KHBM=?", {code}), 2);
}

TEST_P(CardIssueTest, WritingTheCurrentCardSavesFirst) {
  magneticReader("");
  issue.openMember("3010001");
  issue.member().setText(0, "DZ", "新地址");
  EXPECT_TRUE(issue.writeCard());
  EXPECT_EQ(cardOnReader(), "3010001");
  EXPECT_EQ(msgs.texts(), QStringList({"写卡成功！"}));
  EXPECT_EQ(memberText("3010001", "DZ"), "新地址");
  EXPECT_EQ(cardCount("KHBM=?", {"3010001"}), 1);
  // A save that is refused writes nothing to the card.
  msgs.clear();
  issue.openMember("8000003");
  EXPECT_FALSE(issue.writeCard());
  EXPECT_EQ(msgs.texts(), QStringList({"当前行的[会员类别]还没有填写呢！"}));
  EXPECT_EQ(cardOnReader(), "3010001");
}

TEST_P(CardIssueTest, TopUpNeedsItsRightAndOpensForTheHolder) {
  QStringList opened;
  formLinks().topUpForMember = [&opened](QWidget*, const QString& code) { opened << code; };
  issue.openMember("3010001");
  grant({"HY_BJ"});
  EXPECT_FALSE(issue.topUp());
  EXPECT_TRUE(msgs.lastText().startsWith("对不起，您没有[会员充值]！")) << msgs.lastText().toStdString();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(cardCount("KHBM=?", {"3010001"}), 1);  // saved before the right was asked
  grant({"HY_CZ"});
  EXPECT_TRUE(issue.topUp());
  EXPECT_EQ(opened, QStringList({"3010001"}));
  formLinks().topUpForMember = nullptr;
  EXPECT_FALSE(issue.topUp());
}

TEST_P(CardIssueTest, TheMemberCardPrintsWithItsLevelName) {
  addCard("6600301", "3020001", QDate(2026, 3, 1));
  issue.openMember("3020001");
  DocumentReportData data = issue.reportData();
  EXPECT_EQ(data.variable("HYJB"), std::optional<QString>("金卡会员"));
  EXPECT_EQ(data.variable("hyjb"), std::optional<QString>("金卡会员"));
  EXPECT_EQ(data.field("SQL_ZB", "MC"), std::optional<QString>("赵金卡"));
  EXPECT_EQ(data.lineCount(), 1);

  // Without a format nothing prints and the message names the kind; the template that comes
  // with the program prints the card.
  db().exec("update GG_PZ set FileName='' where ShortName='HYK'");
  issue.prepare();
  EXPECT_FALSE(issue.print());
  EXPECT_EQ(msgs.texts(), QStringList{"没有找到[会员卡]的打印格式，不能打印！\r\r请在[打印格式设置]中选择打印格式文件。"});
  msgs.clear();
  const QString path = InstallDefaultFormat("HYK", "会员卡");
  ASSERT_FALSE(path.isEmpty());
  std::optional<report::ReportTemplate> tpl = report::ReportTemplate::load(path);
  ASSERT_TRUE(tpl.has_value());
  const report::ReportDocument doc = report::LayoutReport(*tpl, data);
  QStringList texts;
  for (const auto& page : doc.pages)
    for (const report::PlacedText& t : page.items) texts << t.text;
  EXPECT_TRUE(texts.contains("赵金卡  金卡会员")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("卡号：6600301")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("有效期至：2026-03-01")) << texts.join('|').toStdString();

  // The operator (custom formats) names it for this computer.
  app().PrintFormatIni->writeString("HYK", "FileName", "HYK.rtpl");
  issue.prepare();
  ASSERT_EQ(issue.printFormat().path, path);
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("card.pdf"));
  issue.openMember("3020001");
  EXPECT_TRUE(issue.print(&printer)) << msgs.lastText().toStdString();
  EXPECT_EQ(printer.copyCount(), 1);
  EXPECT_FALSE(test::readFileBytes(dir.filePath("card.pdf")).isEmpty());
}

TEST_P(CardIssueTest, TheFormatKeyOpensTheChooserOfTheMemberCard) {
  app().login.LoginName = "admin";
  QString caption;
  QTimer::singleShot(0, [&caption] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      caption = w->windowTitle();
      w->close();
    }
  });
  issue.setupFormat();
  EXPECT_EQ(caption, "<<会员卡>>打印格式设置 ( 全局打印格式 )");
  // The account set's global format of the card, fetched again after the chooser.
  EXPECT_TRUE(issue.printFormat().path.endsWith("全局打印格式/会员卡打印格式.rtpl")) << issue.printFormat().path.toStdString();
}

// Two tills: what one writes is not lost by the other's save.
TEST_P(CardIssueTest, TwoTillsOnOneMember) {
  std::unique_ptr<db::Database> other = testDb().connect();
  ASSERT_TRUE(other);
  issue.openMember("1002");
  issue.member().setText(0, "DZ", "林会员的新地址");
  // Meanwhile the other till books a top-up on the member's card.
  other->exec("update BM_WLDW set CARD_CZ=CARD_CZ+?, CARD_YE=CARD_YE+? where BM=?", {100, 100, "1002"});
  EXPECT_TRUE(issue.save(true)) << msgs.lastText().toStdString();
  EXPECT_DOUBLE_EQ(db().scalar("select CARD_YE from BM_WLDW where BM='1002'").toDouble(), 180);
  EXPECT_EQ(memberText("1002", "DZ"), "林会员的新地址");

  // Both issue the same new number: the second save fails whole, the first stays.
  CardIssue second;
  second.prepare();
  issue.openMember("3010001");
  second.openMember("3020001");
  issue.cards().setText(0, "CARD", "6600400");
  second.cards().setText(0, "CARD", "6600400");
  second.member().setText(0, "DZ", "不该写入");
  EXPECT_TRUE(issue.save(true));
  EXPECT_FALSE(second.save(true));
  EXPECT_TRUE(msgs.lastText().startsWith("保存失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_EQ(cardText("6600400", "KHBM"), "3010001");
  EXPECT_NE(memberText("3020001", "DZ"), "不该写入");
}

// The code a category drew for a new member is a proposal: when another till saved a member
// under it meanwhile, the save draws the next one, the first card (numbered by the code) follows
// it, and the cashier is told the new code.
TEST_P(CardIssueTest, ACodeAnotherTillTookMeanwhileIsDrawnAgainWithTheFirstCard) {
  issue.openMember("");
  issue.chooseCategory("302");
  ASSERT_EQ(issue.memberCode(), "3020002");
  issue.member().setText(0, "MC", "孙新卡");
  const int second = issue.appendCard();
  issue.cards().setText(second, "CARD", "6600100");
  auto other = testDb().connect();
  other->exec("insert into BM_WLDW (BM,MC,DWLX,LB,QY_FLAG) values ('3020002','别人的',3,'302','T')");
  ASSERT_TRUE(issue.save(true)) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(msgs.texts(), QStringList{"编码[3020002]已被其他收银台使用，改为[3020003]！"});
  EXPECT_EQ(issue.memberCode(), "3020003");
  EXPECT_EQ(memberText("3020002", "MC"), "别人的");
  EXPECT_EQ(memberText("3020003", "MC"), "孙新卡");
  EXPECT_EQ(cardText("3020003", "KHBM"), "3020003");
  EXPECT_EQ(cardText("6600100", "KHBM"), "3020003");
  EXPECT_EQ(cardCount("CARD=?", {"3020002"}), 0);
  EXPECT_FALSE(issue.hasPendingChanges());
}

// The line breaks at each message of the save of a new member and his card in turn, before the
// message reached the server or after the server answered it: the cashier reads the program's
// words, which say what the database holds, and a member that was not saved is saved by saving
// again, once.
TEST_P(CardIssueTest, ALineBrokenAtAnyMessageOfTheSaveIsToldAsTheDatabaseHoldsIt) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "a line to a server";
  test::TcpProxy proxy(testDb().params().host, quint16(testDb().params().port));
  db::ConnectParams p = testDb().params();
  p.port = proxy.port();
  ASSERT_TRUE(db().open(p));
  QString name;
  int attempt = 0;
  const auto saved = [&] { return db().query("select BM from BM_WLDW where MC=?", {name}); };
  const int cuts = test::CutAtEachMessage(
      proxy,
      [&] {
        name = QStringLiteral("断线%1").arg(++attempt);
        issue.openMember("");
        issue.chooseCategory("302");
        issue.member().setText(0, "MC", name);
        msgs.clear();
      },
      [&] { return issue.save(false); },
      [&](const test::MessageCut&, bool done) {
        if (saved().empty()) {
          EXPECT_FALSE(done);
          EXPECT_EQ(msgs.texts(), QStringList{"保存失败！原因：与数据库的连接中断了，刚才的操作没有完成，请重新操作！"});
          EXPECT_TRUE(issue.hasPendingChanges());
          msgs.clear();
          ASSERT_TRUE(issue.save(false)) << msgs.texts().join("\n").toStdString();
        } else {
          EXPECT_TRUE(done);
        }
        EXPECT_EQ(msgs.texts(), QStringList{"保存成功！"});
        const db::Rows m = saved();
        ASSERT_EQ(m.size(), 1);
        EXPECT_EQ(m.text(0, "BM"), issue.memberCode());
        EXPECT_EQ(cardCount("KHBM=?", {issue.memberCode()}), 1);
        EXPECT_FALSE(issue.hasPendingChanges());
      });
  EXPECT_GT(cuts, 5);
}

// A new member's cards are the window's own. Another till's new member under the code this
// window draws, whose card reached the database a moment before this window looked and whose
// member row came after: the window takes nothing of it, and its save, which draws the code
// again, leaves that card with him. A number left behind by a member that is gone is free for a
// new member's first card.
TEST_P(CardIssueTest, ANewMemberTakesNoCardStoredUnderItsCode) {
  auto other = testDb().connect();
  other->exec("insert into HY_CARD (CARD,KHBM,KHMC,STATE) values ('3020002','3020002','别人的','在用')");
  issue.openMember("");
  issue.chooseCategory("302");
  ASSERT_EQ(issue.memberCode(), "3020002");
  ASSERT_EQ(cardNumbers(), QStringList{"3020002"});
  EXPECT_EQ(issue.cards().state(0), db::RowState::Inserted);
  issue.member().setText(0, "MC", "孙新卡");
  other->exec("insert into BM_WLDW (BM,MC,DWLX,LB,QY_FLAG) values ('3020002','别人的',3,'302','T')");
  ASSERT_TRUE(issue.save(true)) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(msgs.texts(), QStringList{"编码[3020002]已被其他收银台使用，改为[3020003]！"});
  EXPECT_EQ(cardText("3020002", "KHBM"), "3020002");
  EXPECT_EQ(cardText("3020002", "KHMC"), "别人的");
  EXPECT_EQ(cardCount("KHBM=?", {"3020003"}), 1);
  EXPECT_EQ(cardText("3020003", "KHMC"), "孙新卡");

  // A code typed for a new member: the number is still on a card of a member that is gone.
  addCard("8000123", "GONE01", QDate(2025, 1, 1));
  issue.openMember("8000123");
  ASSERT_TRUE(issue.isNew());
  EXPECT_EQ(cardNumbers(), QStringList{"8000123"});
  issue.member().setValue(0, "LB", "301");
  issue.member().setText(0, "MC", "钱新");
  msgs.clear();
  ASSERT_TRUE(issue.save(true)) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(cardText("8000123", "KHBM"), "8000123");
  EXPECT_EQ(cardText("8000123", "KHMC"), "钱新");
  EXPECT_EQ(cardCount("KHBM=?", {"GONE01"}), 0);
}

// A card on file is written only while it is still held by the member it was read for: one that
// another till gave to someone else meanwhile fails the save whole, changed or deleted here.
TEST_P(CardIssueTest, ACardThatChangedHandsMeanwhileIsNotWritten) {
  auto other = testDb().connect();
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "deleted" : "changed");
    db().exec("delete from HY_CARD");
    addCard("6600010", "3010001", QDate(2025, 1, 1));
    issue.openMember("3010001");
    ASSERT_EQ(cardNumbers(), QStringList{"6600010"});
    issue.member().setText(0, "DZ", "不该写入");
    if (removed)
      issue.cards().deleteRow(0);
    else
      issue.cards().setText(0, "BZ", "换卡");
    other->exec("update HY_CARD set KHBM='1002' where CARD='6600010'");
    msgs.clear();
    EXPECT_FALSE(issue.save(false));
    EXPECT_EQ(msgs.texts(),
              QStringList{"保存失败！原因：[HY_CARD]中的记录[6600010,3010001]已被其他用户修改或删除，请重新打开后再保存！"});
    EXPECT_EQ(cardCount("CARD=? and KHBM=?", {"6600010", "1002"}), 1);
    EXPECT_EQ(cardText("6600010", "BZ"), "");
    EXPECT_EQ(cardText("6600010", "KHMC"), "卡主");
    EXPECT_NE(memberText("3010001", "DZ"), "不该写入");
  }
}

// The discount takes what the member register's takes, however it came: a refused value stops
// the save with the register's words, and nothing is written.
TEST_P(CardIssueTest, TheDiscountTakesWhatTheRegistersTakes) {
  issue.openMember("3010001");
  const QString before = memberText("3010001", "SYZK");
  const struct {
    double discount;
    const char* message;
  } cases[] = {{150, "当前行的[适用折扣]不能大于100！"},
               {-10, "当前行的[适用折扣]不能小于零！"},
               {0, "当前行的[适用折扣]不能为零！"},
               {100000, "当前行的[适用折扣]不能大于100！"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.discount);
    issue.member().setValue(0, "SYZK", c.discount);
    msgs.clear();
    EXPECT_FALSE(issue.save(true));
    EXPECT_EQ(msgs.texts(), QStringList{c.message});
    EXPECT_EQ(issue.failedField(), CardIssue::Field::Discount);
    EXPECT_EQ(memberText("3010001", "SYZK"), before);
  }
  issue.member().setValue(0, "SYZK", 100);
  msgs.clear();
  EXPECT_TRUE(issue.save(true)) << msgs.texts().join("\n").toStdString();
  EXPECT_DOUBLE_EQ(db().scalar("select SYZK from BM_WLDW where BM='3010001'").toDouble(), 100);
}

// The member card prints the cards in use: a lost or stopped card is no member card, and a member
// with none in use gets no card printed.
TEST_P(CardIssueTest, TheMemberCardPrintsTheCardsInUseOnly) {
  addCard("6600010", "3010001", QDate(2026, 3, 1), "挂失");
  addCard("6600020", "3010001", QDate(2026, 3, 1));
  addCard("6600030", "3010001", QDate(2026, 3, 1), "停用");
  issue.openMember("3010001");
  DocumentReportData data = issue.reportData();
  ASSERT_EQ(data.lineCount(), 1);
  data.setCurrentLine(0);
  EXPECT_EQ(data.lineField("CARD"), std::optional<QString>("6600020"));
  db().exec("update HY_CARD set STATE='挂失' where CARD='6600020'");
  issue.openMember("3010001");
  EXPECT_EQ(issue.reportData().lineCount(), 0);
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("card.pdf"));
  msgs.clear();
  EXPECT_FALSE(issue.print(&printer));
  EXPECT_EQ(msgs.texts(), QStringList{"该会员没有在用的会员卡，不能打印！"});
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("card.pdf")));
}

// Two tills issue new members of one category at once, round after round, each a process of its
// own (tests/workers/CardIssueWorker.cpp): however their codes meet, every card ends with the
// member it was issued to, and every member saved has his cards.
TEST_P(CardIssueTest, TwoTillsIssuingNewMembersOfOneCategoryAtOnceKeepEveryCardWithItsMember) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "two tills on one server";
  constexpr int kRounds = 120;
  std::vector<std::unique_ptr<QProcess>> tills;
  for (int i = 1; i <= 2; ++i) {
    auto p = std::make_unique<QProcess>();
    p->setProgram(QStringLiteral(TILL_TEST_CARD_WORKER));
    p->setArguments({testDb().params().database, QString::number(i), QString::number(kRounds), "302"});
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start();
    tills.push_back(std::move(p));
  }
  std::map<QString, QString> saved;  // code -> name, as the tills were told
  for (auto& p : tills) {
    ASSERT_TRUE(p->waitForFinished(240000)) << "a till did not finish";
    EXPECT_EQ(p->exitCode(), 0);
    const QStringList lines = QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(lines.size() - 1), "DONE");
    for (const QString& line : lines) {
      const QStringList f = line.split(u' ');
      if (f[0] == u"MEMBER") {
        EXPECT_TRUE(saved.emplace(f.value(1), f.value(2)).second) << "told twice: " << line.toStdString();
      } else if (f[0] == u"MSG") {
        static const QRegularExpression drawnAgain("^MSG 编码\\[302\\d{4}\\]已被其他收银台使用，改为\\[302\\d{4}\\]！$");
        EXPECT_TRUE(drawnAgain.match(line).hasMatch()) << line.toStdString();
      }
    }
  }
  EXPECT_EQ(saved.size(), size_t(2 * kRounds));
  // Every member as told, with the card of his code and, every other round, his second card.
  const db::Rows members = db().query("select BM,MC,SJ from BM_WLDW where LB='302' and MC like 'T%' order by BM");
  EXPECT_EQ(members.size(), int(saved.size()));
  for (int r = 0; r < members.size(); ++r) {
    const QString code = members.text(r, "BM"), name = members.text(r, "MC");
    SCOPED_TRACE(code.toStdString() + " " + name.toStdString());
    EXPECT_EQ(saved[code], name);
    const int round = name.mid(name.indexOf('R') + 1).toInt();
    QStringList expected{code};
    if (round % 2) expected << "C" + name.mid(1);
    expected.sort();
    QStringList cards;
    const db::Rows held = db().query("select CARD,KHMC from HY_CARD where KHBM=? order by CARD", {code});
    for (int c = 0; c < held.size(); ++c) {
      cards << held.text(c, "CARD");
      EXPECT_EQ(held.text(c, "KHMC"), name);
    }
    EXPECT_EQ(cards, expected);
  }
  // No card without its member.
  EXPECT_EQ(cardCount("not exists (select 1 from BM_WLDW where BM=HY_CARD.KHBM)"), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, CardIssueTest, TILL_ENGINES);

}  // namespace
