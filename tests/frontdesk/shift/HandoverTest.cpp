// The shift handover's logic on both engines: what it counts, its number, the confirmation with
// its refusals and failures, the hand-over of the login state, the sheet's variables and the
// deletion of held tickets; two tills confirming at once.

#include "core/db/Dialect.h"
#include "core/print/ReportEngine.h"
#include "core/print/ReportTemplate.h"
#include "core/print/ReportValues.h"
#include "core/rules/DocNumbers.h"
#include "frontdesk/shift/Handover.h"
#include "tests/frontdesk/shift/HandoverFixture.h"
#include "tests/support/TcpProxy.h"

#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace till;
using till::test::Doc;

// Fixture helpers that read the handover's header row in a form that compares the same on both
// engines, and give the document-number prefix that every handover number starts with.
class HandoverTest : public till::test::HandoverFixture {
 protected:
  // The value of a header field; null stays null, numbers as numbers.
  QVariant head(Handover& h, const char* field) {
    // Row 0 is the only header row; a null cell stays a null QVariant, so an expectation of {}
    // means "left null", not zero.
    const QVariant v = h.header.value(0, QLatin1String(field));
    // A non-null value goes through db::toNumber, so an expectation can be written as a plain
    // double whatever type the engine returned.
    return v.isNull() ? QVariant() : QVariant(db::toNumber(v));
  }
  void expectHead(Handover& h, std::initializer_list<std::pair<const char*, QVariant>> expected) {
    // Each field is checked on its own and its name is streamed on failure, so one wrong cell does
    // not hide the others.
    for (const auto& [field, value] : expected) EXPECT_EQ(head(h, field), value) << field;
  }
  // The expected numbers are built as this prefix followed by a four-digit sequence, e.g. prefix()
  // + "0001".
  QString prefix() { return DocNumberPrefix(); }
};

// With nothing audited the header still opens fully: counts and per-kind cash are null, while the
// business total is 0 and the cash total equals the stored opening cash.
TEST_P(HandoverTest, NoDocumentsGiveAnEmptyHandoverWithTheOpeningCash) {
  Handover h;
  ASSERT_TRUE(h.open());
  // An empty JBD_ZB gives the first sequence, 0001.
  EXPECT_EQ(h.number(), prefix() + "0001");
  EXPECT_EQ(h.header.text(0, "SH"), "T");
  EXPECT_EQ(h.header.text(0, "JBR"), "孙收银");
  EXPECT_EQ(h.header.text(0, "BMBM"), "0101");
  EXPECT_EQ(h.header.text(0, "BMMC"), "人民路门店");
  EXPECT_EQ(h.header.dateTime(0, "RQ").date(), app().BusinessDate);
  // Worked numbers: YYJE 0 plus the stored CSJE 150 gives QXJE 150; BBYE stays null until someone
  // types the cash left.
  expectHead(h, {{"SL1", {}}, {"SL2", {}}, {"SL3", {}}, {"YJS1", {}}, {"XJ1", {}}, {"XJ2", {}}, {"XJ3", {}},
                 {"YYJE", 0.0}, {"CSJE", 150.0}, {"QXJE", 150.0}, {"BBYE", {}}});
  // A stored opening cash of 150 is not editable; compare the zero case further down, where it is.
  EXPECT_FALSE(h.openingCashEditable());
  EXPECT_EQ(h.lines.rowCount(), 0);
  // The three kinds always have a row, in the order sales, returns, top-ups, even when their
  // counts are null.
  ASSERT_EQ(h.opened.rowCount(), 3);
  EXPECT_EQ(h.opened.text(0, "MC"), "销售出库单");
  EXPECT_EQ(h.opened.text(1, "MC"), "销售退货单");
  EXPECT_EQ(h.opened.text(2, "MC"), "会员充值单");
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(h.opened.value(r, "SL").isNull());
  // The successors: the active staff other than the cashier, by department and code.
  QStringList codes;
  for (int r = 0; r < h.successors.rowCount(); ++r) codes << h.successors.text(r, "BM");
  // The cashier 0010 is not offered as his own successor.
  EXPECT_EQ(codes, QStringList({"0001", "0002", "0011"}));
  EXPECT_EQ(handoverCount(), 0);  // nothing is written before the confirmation

  // Still confirmable: a header without lines.
  h.chooseSuccessor("0011");
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(h.confirm("Qq9"));
  EXPECT_EQ(handoverCount(), 1);
  EXPECT_EQ(db().scalar("select count(*) from JBD_MX").toInt(), 0);
  EXPECT_TRUE(db().scalar("select SJ from JBD_ZB").isValid());
  // SJ is not set by the handover itself; the column's default fills it.
  EXPECT_FALSE(db().scalar("select SJ from JBD_ZB").isNull());  // the column's default
}

// The fixture's shift as counted: XJ1 190 − XJ2 30 + XJ3 200 gives YYJE 360, and adding CSJE 150
// gives QXJE 510.
TEST_P(HandoverTest, CountsTheCashiersAuditedDocumentsNotHandedOver) {
  addShift();
  Handover h;
  ASSERT_TRUE(h.open());
  expectHead(h, {{"SL1", 3.0}, {"SL2", 2.0}, {"SL3", 2.0},
                 {"YJS1", 260.0}, {"EJS1", 240.0}, {"WJS1", 20.0}, {"TJE1", 5.0}, {"ZZK1", 3.0},
                 {"YJS2", 140.0}, {"EJS2", 140.0}, {"WJS2", {}}, {"TJE2", {}}, {"ZZK2", {}},
                 {"XJ1", 190.0}, {"XJ2", 30.0}, {"XJ3", 200.0},
                 {"YYJE", 360.0}, {"CSJE", 150.0}, {"QXJE", 510.0}});
  // totals().ids lists the counted documents per kind; S3, S4 (already stamped OLD) and S5 (held)
  // are left out.
  EXPECT_EQ(h.totals().ids[0], QStringList({"S1", "S2", "S6"}));
  EXPECT_EQ(h.totals().ids[1], QStringList({"R1", "R2"}));
  EXPECT_EQ(h.totals().ids[2], QStringList({"C1", "C2"}));

  // One expected row of h.opened per kind; a {} member expects a null cell rather than zero.
  struct Opened { int sl; QVariant sxj, txj, yjs, ejs, wjs, tje, zzk; };
  const Opened opened[] = {{3, 190.0, {}, 260.0, 240.0, 20.0, 5.0, 3.0},
                           {2, {}, 30.0, 140.0, 140.0, {}, {}, {}},
                           {2, 200.0, {}, {}, {}, {}, {}, {}}};
  for (int r = 0; r < 3; ++r) {
    const Opened& o = opened[r];
    EXPECT_EQ(h.opened.integer(r, "SL"), o.sl) << r;
    const std::pair<const char*, QVariant> cells[] = {{"SXJ", o.sxj}, {"TXJ", o.txj}, {"YJS", o.yjs}, {"EJS", o.ejs},
                                                       {"WJS", o.wjs}, {"TJE", o.tje}, {"ZZK", o.zzk}};
    for (const auto& [f, v] : cells) {
      const QVariant got = h.opened.value(r, f);
      EXPECT_EQ(got.isNull() ? QVariant() : QVariant(db::toNumber(got)), v) << r << f;
    }
  }

  // One line per payment method: the sales' methods first, then those only the returns and the
  // top-ups used; "zf" of a return finds the sales' "ZF".
  struct Line { const char* bm; const char* mc; QVariant sk, tk, ye; };
  // YE is SK − TK: cash 390 − 30 = 360, transfer 60 − 0 = 60, WeChat 0 − 40 = −40. Where takings
  // and refunds cancel (bank card 50 − 50, ZF 20 − 20), the balance stays null. Cash SK 390 equals
  // XJ1 190 + XJ3 200, and TK 30 equals XJ2.
  const Line lines[] = {{"01", "现金", 390.0, 30.0, 360.0},
                        {"02", "银行卡", 50.0, 50.0, {}},
                        {"ZF", "支付宝", 20.0, 20.0, {}},
                        {"06", "微信", {}, 40.0, -40.0},
                        {"07", "转账", 60.0, {}, 60.0}};
  ASSERT_EQ(h.lines.rowCount(), 5);
  for (int r = 0; r < 5; ++r) {
    const Line& l = lines[r];
    // XH numbers the lines from 1, and each line carries the handover's own number as ID.
    EXPECT_EQ(h.lines.integer(r, "XH"), r + 1);
    EXPECT_EQ(h.lines.text(r, "ID"), h.number());
    EXPECT_EQ(h.lines.text(r, "BM"), QString::fromUtf8(l.bm));
    EXPECT_EQ(h.lines.text(r, "MC"), QString::fromUtf8(l.mc));
    for (const auto& [f, v] : {std::pair<const char*, QVariant>{"SK", l.sk}, {"TK", l.tk}, {"YE", l.ye}}) {
      const QVariant got = h.lines.value(r, f);
      EXPECT_EQ(got.isNull() ? QVariant() : QVariant(db::toNumber(got)), v) << r << f;
    }
  }
}

// The number is the lowest free sequence under the prefix, not one past the highest.
TEST_P(HandoverTest, TheNumberTakesTheNextFreeSequence) {
  struct Case { std::vector<int> taken; QString expected; };
  // {1,3} gives 0002 because the gap is filled; {2} gives 0001.
  const Case cases[] = {{{}, "0001"}, {{1}, "0002"}, {{1, 2}, "0003"}, {{1, 3}, "0002"}, {{2}, "0001"}};
  for (const Case& c : cases) {
    db().exec("delete from JBD_ZB");
    for (int n : c.taken)
      db().exec("insert into JBD_ZB(ID,SH) values(?,'T')", {prefix() + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'))});
    QString no;
    ASSERT_TRUE(NewHandoverNumber(no));
    EXPECT_EQ(no, prefix() + c.expected);
  }
  // Not stored as a sequence of its own: the probe alone makes it unique.
  EXPECT_EQ(db().scalar("select LSH from GG_LSH where YGBM='0010' and DJLX='JBD'").toInt(), 0);

  // 9999 taken: refused, never wrapped to 0000.
  db().exec("delete from JBD_ZB");
  // Even with the counter at 9998, a taken 9999 leaves no free number.
  db().exec("update GG_LSH set LSH=9998 where YGBM='0010' and DJLX='JBD'");
  db().exec("insert into JBD_ZB(ID,SH) values(?,'T')", {prefix() + "9999"});
  QString no;
  // On exhaustion the out-parameter stays empty and the exhaustion message is shown.
  EXPECT_FALSE(NewHandoverNumber(no));
  EXPECT_TRUE(no.isEmpty());
  EXPECT_EQ(msgs.lastText(), sequenceExhaustedText());
  Handover h;
  msgs.clear();
  // open needs a number, so it fails with the same message and no handover can be started.
  EXPECT_FALSE(h.open());
  EXPECT_EQ(msgs.lastText(), sequenceExhaustedText());
}

// Every refusal leaves the database as it was: no record, no stamps, and both opening cashes (150
// and 80) unchanged.
TEST_P(HandoverTest, RefusalsChangeNothing) {
  addShift();
  struct Case {
    const char* successor;
    const char* password;
    std::vector<ui::Answer> answers;
    std::vector<const char*> texts;
  };
  // Each case gives a successor, a password, the queued answers and the messages expected in
  // order. "qq9" is refused because the password is compared with its case; an empty successor is
  // refused before the password is looked at.
  const Case cases[] = {
      {"", "Qq9", {}, {"请先填写[接班人]！"}},
      {"0011", "wrong", {}, {"[密码]错,请重新填写!"}},
      {"0011", "qq9", {}, {"[密码]错,请重新填写!"}},  // compared with its case
      {"0011", "", {}, {"[密码]错,请重新填写!"}},
      {"0011", "Qq9", {ui::Answer::No}, {"您确信要交班吗？"}},
  };
  for (const Case& c : cases) {
    Handover h;
    ASSERT_TRUE(h.open());
    h.chooseSuccessor(QString::fromLatin1(c.successor));
    // A valid cash left of 100 is set, so each refusal comes only from the successor, the password
    // or the question.
    h.header.setValue(0, "BBYE", 100);
    msgs.clear();
    msgs.answers = {c.answers.begin(), c.answers.end()};
    EXPECT_FALSE(h.confirm(QString::fromLatin1(c.password)));
    ASSERT_EQ(msgs.shown.size(), c.texts.size()) << c.successor << c.password;
    for (size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(msgs.shown[i].text, QString::fromUtf8(c.texts[i]));
    // Refusals carry the title without a colon, unlike the success and failure messages that the
    // later tests check.
    EXPECT_EQ(msgs.shown.back().title, "提示");
    EXPECT_FALSE(h.confirmed());
    EXPECT_EQ(handoverCount(), 0);
    EXPECT_TRUE(stampOf("XSD_ZB", "S1").isEmpty());
    EXPECT_DOUBLE_EQ(openingCash("0010"), 150);
    EXPECT_DOUBLE_EQ(openingCash("0011"), 80);
  }
  // The question defaults to No.
  Handover h;
  ASSERT_TRUE(h.open());
  h.chooseSuccessor("0011");
  msgs.clear();
  EXPECT_FALSE(h.confirm("Qq9"));
  EXPECT_EQ(msgs.shown.at(0).defaultAnswer, ui::Answer::No);
  EXPECT_EQ(msgs.shown.at(0).buttons, ui::Buttons::YesNo);
  // Asked again, it goes through.
  msgs.answers = {ui::Answer::Yes};
  // The same Handover can be confirmed after a refusal; nothing from the first attempt sticks.
  EXPECT_TRUE(h.confirm("Qq9"));
}

// BBYE must lie within 0…QXJE inclusive, and CSJE must not be negative. The last case, 510, equals
// QXJE exactly and is taken.
TEST_P(HandoverTest, CashLeftOrOpeningCashOutsideWhatTheTillHoldsIsRefused) {
  addShift();  // the sheet counts 510 in the till
  struct Case {
    const char* field;
    double value;
    const char* message;  // "" taken
  } cases[] = {
      {"BBYE", -50, "[留存现金]不能小于零！"},
      {"BBYE", 1000000, "[留存现金]不能大于[现金合计]！"},
      {"BBYE", 510.01, "[留存现金]不能大于[现金合计]！"},
      {"CSJE", -10, "[初始现金]不能小于零！"},
      {"BBYE", 510, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + std::to_string(c.value));
    // For the CSJE case the stored opening cash is set to 0 so it becomes editable; the other
    // cases keep the fixture's 150.
    db().exec("update BM_YG set CSJE=? where BM='0010'", {QLatin1String(c.field) == u"CSJE" ? 0 : 150});
    Handover h;
    ASSERT_TRUE(h.open());
    h.chooseSuccessor("0011");
    h.header.setValue(0, c.field, c.value);
    msgs.clear();
    msgs.answers = {ui::Answer::Yes};
    // An accepted cash left becomes the successor's opening cash.
    if (!*c.message) {
      EXPECT_TRUE(h.confirm("Qq9")) << msgs.texts().join("\n").toStdString();
      EXPECT_DOUBLE_EQ(openingCash("0011"), c.value);
      continue;
    }
    // Refused before the question, and again by the transaction itself.
    EXPECT_FALSE(h.confirm("Qq9"));
    EXPECT_EQ(msgs.texts(), QStringList{c.message});
    EXPECT_THROW(h.commit("0011"), db::DbError);
    EXPECT_FALSE(h.confirmed());
    EXPECT_EQ(handoverCount(), 0);
    EXPECT_TRUE(stampOf("XSD_ZB", "S1").isEmpty());
    // The successor keeps the fixture's 80 after every refused case.
    EXPECT_DOUBLE_EQ(openingCash("0011"), 80);
  }
}

// Worked numbers: CSJE 0 plus a business total of 0 − 200 + 0 gives QXJE −200.
TEST_P(HandoverTest, AShiftOfRefundsLeavesTheSuccessorNothingAndTakesZero) {
  // No opening cash, 200 refunded in cash: the cash total is -200.
  db().exec("update BM_YG set CSJE=0 where BM='0010'");
  Doc r{QStringLiteral("R1")};
  r.yjs = r.ejs = 200;
  r.pays = {{"01", "现金", 0, 200}};
  addDoc("XTD", r);
  struct Case {
    QVariant left;
    const char* message;  // "" taken
    double successor;
  } cases[] = {{0.0, "", 0}, {QVariant(), "", 80}, {0.01, "[留存现金]不能大于[现金合计]！", 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left.toString().toStdString());
    db().exec("update BM_YG set CSJE=80 where BM='0011'");
    // Each round takes the stamp back off R1 so the same refund is counted again.
    db().exec("update XTD_ZB set ID_JBD=null where ID='R1'");  // the same shift each time
    Handover h;
    ASSERT_TRUE(h.open());
    // The ASSERT guards the worked total before any case is tried.
    ASSERT_DOUBLE_EQ(h.header.number(0, "QXJE"), -200);
    h.chooseSuccessor("0011");
    h.header.setValue(0, "BBYE", c.left);
    msgs.clear();
    msgs.answers = {ui::Answer::Yes};
    EXPECT_EQ(h.confirm("Qq9"), !*c.message);
    if (*c.message) {
      EXPECT_EQ(msgs.texts(), QStringList{c.message});
    }
    EXPECT_DOUBLE_EQ(openingCash("0011"), c.successor);
  }
}

// Confirmation stamps the counted documents with the handover number, clears the cashier's opening
// cash, gives the successor the cash left, and saves the header and its lines.
TEST_P(HandoverTest, ConfirmationStampsMovesTheCashAndSavesTheRecord) {
  addShift();
  Handover h;
  ASSERT_TRUE(h.open());
  h.chooseSuccessor("0011");
  // chooseSuccessor writes the successor's name into GBR.
  EXPECT_EQ(h.header.text(0, "GBR"), "钱接班");
  h.header.setValue(0, "BBYE", 120.5);
  h.header.setValue(0, "BZ", "晚班");
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(h.confirm("Qq9"));
  EXPECT_TRUE(h.confirmed());
  // Handover itself shows only the question; in the form test the success message appears on top
  // of this.
  EXPECT_EQ(msgs.texts(), QStringList({"您确信要交班吗？"}));
  const QString no = h.number();
  for (const char* id : {"S1", "S2", "S6"}) EXPECT_EQ(stampOf("XSD_ZB", id), no) << id;
  for (const char* id : {"R1", "R2"}) EXPECT_EQ(stampOf("XTD_ZB", id), no) << id;
  for (const char* id : {"C1", "C2"}) EXPECT_EQ(stampOf("CZD_ZB", id), no) << id;
  // Only counted documents are stamped: S3 and S5 stay empty, and S4 keeps its earlier stamp OLD.
  EXPECT_TRUE(stampOf("XSD_ZB", "S3").isEmpty());
  EXPECT_EQ(stampOf("XSD_ZB", "S4"), "OLD");
  EXPECT_TRUE(stampOf("XSD_ZB", "S5").isEmpty());
  // The cashier's opening cash goes to 0, and the successor's becomes the typed 120.5.
  EXPECT_DOUBLE_EQ(openingCash("0010"), 0);
  EXPECT_DOUBLE_EQ(openingCash("0011"), 120.5);

  const db::Rows zb = db().query("select * from JBD_ZB where ID=?", {no});
  ASSERT_EQ(zb.size(), 1);
  EXPECT_EQ(zb.text(0, "SH"), "T");
  EXPECT_EQ(zb.text(0, "JBR"), "孙收银");
  EXPECT_EQ(zb.text(0, "GBR"), "钱接班");
  EXPECT_EQ(zb.text(0, "BZ"), "晚班");
  EXPECT_EQ(zb.integer(0, "SL1"), 3);
  EXPECT_DOUBLE_EQ(zb.number(0, "QXJE"), 510);
  EXPECT_DOUBLE_EQ(zb.number(0, "BBYE"), 120.5);
  // Sums that were null on the sheet are stored as null, not as 0.
  for (const char* empty : {"WJS2", "TJE2", "ZZK2"}) EXPECT_TRUE(zb.value(0, empty).isNull()) << empty;
  EXPECT_EQ(db().scalar("select count(*) from JBD_MX where ID=?", {no}).toInt(), 5);
  // The bank card line, whose takings and refunds cancel, keeps its null balance in the stored
  // record.
  EXPECT_TRUE(db().scalar("select YE from JBD_MX where ID=? and BM='02'", {no}).isNull());

  // Right after it nothing is left to hand over.
  Handover next;
  ASSERT_TRUE(next.open());
  EXPECT_NE(next.number(), no);
  EXPECT_TRUE(next.header.value(0, "SL1").isNull());
  EXPECT_EQ(next.lines.rowCount(), 0);
  // The cashier's opening cash is now 0, so the next handover lets him type it.
  EXPECT_DOUBLE_EQ(next.header.number(0, "CSJE"), 0);
  EXPECT_TRUE(next.openingCashEditable());
}

TEST_P(HandoverTest, TheCashLeftDecidesTheSuccessorsOpeningCash) {
  struct Case { QVariant left; double successor; };
  // Null leaves the successor's 80 untouched, 0 sets 0, and 33.3 sets 33.3; the cashier goes to 0
  // in every case.
  const Case cases[] = {{QVariant(), 80}, {0.0, 0}, {33.3, 33.3}};
  for (const Case& c : cases) {
    // Both opening cashes are reset each round because the previous confirmation changed them.
    db().exec("update BM_YG set CSJE=150 where BM='0010'");
    db().exec("update BM_YG set CSJE=80 where BM='0011'");
    Handover h;
    ASSERT_TRUE(h.open());
    h.chooseSuccessor("0011");
    h.header.setValue(0, "BBYE", c.left);
    msgs.answers = {ui::Answer::Yes};
    ASSERT_TRUE(h.confirm("Qq9"));
    EXPECT_DOUBLE_EQ(openingCash("0010"), 0);
    EXPECT_DOUBLE_EQ(openingCash("0011"), c.successor) << c.left.toString().toStdString();
  }
}

// When no opening cash is stored, the typed one joins the cash total. Worked numbers: 40 + 60 =
// 100, then 40 + 25.5 = 65.5.
TEST_P(HandoverTest, TypedOpeningCashWhenNoneIsStored) {
  db().exec("update BM_YG set CSJE=0 where BM='0010'");
  addDoc("XSD", [] {
    Doc d{QStringLiteral("S1")};
    d.yjs = d.ejs = 40;
    d.pays = {{"01", "现金", 0, 40}};
    return d;
  }());
  Handover h;
  ASSERT_TRUE(h.open());
  EXPECT_TRUE(h.openingCashEditable());
  EXPECT_DOUBLE_EQ(h.header.number(0, "QXJE"), 40);
  h.header.setValue(0, "CSJE", 60);
  EXPECT_DOUBLE_EQ(h.header.number(0, "QXJE"), 100);
  h.header.setValue(0, "CSJE", 25.5);
  EXPECT_DOUBLE_EQ(h.header.number(0, "QXJE"), 65.5);
  // recount keeps a typed CSJE instead of resetting it to the stored 0.
  h.recount();  // a typed opening cash survives a new counting while none is stored
  EXPECT_DOUBLE_EQ(h.header.number(0, "CSJE"), 25.5);
  EXPECT_DOUBLE_EQ(h.header.number(0, "QXJE"), 65.5);
}

// Confirmation checks that every counted document is still audited and not yet handed over. If one
// is not, it fails, names it, and counts again.
TEST_P(HandoverTest, ADocumentChangedSinceTheCountingStopsTheConfirmation) {
  addShift();
  Handover h;
  ASSERT_TRUE(h.open());
  h.chooseSuccessor("0011");
  h.header.setValue(0, "BBYE", 10);
  // Meanwhile another till un-audits one ticket and audits a new one under the same name.
  auto other = testDb().connect();
  other->exec("update XSD_ZB set SH='F' where ID='S2'");
  addDocOn(*other, "XSD", [] {
    Doc d{QStringLiteral("S9")};
    d.yjs = d.ejs = 5;
    d.pays = {{"01", "现金", 0, 5}};
    return d;
  }());
  msgs.answers = {ui::Answer::Yes};
  // S2 makes the confirmation fail; S9 alone would not, since it was never counted.
  EXPECT_FALSE(h.confirm("Qq9"));
  EXPECT_EQ(msgs.lastText(), "交(接)班失败！原因：销售出库单[S2]已交班或已取消审核，交班数据已重新统计，请核对后重新交班！");
  EXPECT_EQ(msgs.shown.back().title, "提示：");
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
  EXPECT_EQ(handoverCount(), 0);
  // The failure rolls back everything: no stamps, no record, and both opening cashes unchanged.
  EXPECT_TRUE(stampOf("XSD_ZB", "S1").isEmpty());
  EXPECT_DOUBLE_EQ(openingCash("0010"), 150);
  EXPECT_DOUBLE_EQ(openingCash("0011"), 80);
  // Counted again: S2 is gone, S9 is in; the confirmation can be repeated.
  EXPECT_EQ(h.totals().ids[0], QStringList({"S1", "S6", "S9"}));
  EXPECT_EQ(h.header.integer(0, "SL1"), 3);
  EXPECT_DOUBLE_EQ(h.header.number(0, "XJ1"), 115);
  msgs.answers = {ui::Answer::Yes};
  EXPECT_TRUE(h.confirm("Qq9"));
  EXPECT_EQ(stampOf("XSD_ZB", "S9"), h.number());
  EXPECT_TRUE(stampOf("XSD_ZB", "S2").isEmpty());
}

// commit stamps only the documents that were counted, so a return audited in between stays
// unstamped and the saved counts keep SL2 2 and XJ2 30.
TEST_P(HandoverTest, ADocumentAuditedAfterTheCountingWaitsForTheNextHandover) {
  addShift();
  Handover h;
  ASSERT_TRUE(h.open());
  h.chooseSuccessor("0011");
  addDoc("XTD", [] {
    Doc d{QStringLiteral("R9")};
    d.yjs = d.ejs = 7;
    d.pays = {{"01", "现金", 0, 7}};
    return d;
  }());
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(h.confirm("Qq9"));
  EXPECT_TRUE(stampOf("XTD_ZB", "R9").isEmpty());
  EXPECT_EQ(db().scalar("select SL2 from JBD_ZB").toInt(), 2);
  EXPECT_DOUBLE_EQ(db::toNumber(db().scalar("select XJ2 from JBD_ZB")), 30);
}

// The opening cash read at counting must still be the stored one at confirmation; otherwise the
// confirmation fails and recounts.
TEST_P(HandoverTest, OpeningCashChangedByAnotherTillStopsTheConfirmation) {
  Handover h;
  ASSERT_TRUE(h.open());
  h.chooseSuccessor("0011");
  db().exec("update BM_YG set CSJE=300 where BM='0010'");
  msgs.answers = {ui::Answer::Yes};
  EXPECT_FALSE(h.confirm("Qq9"));
  EXPECT_EQ(msgs.lastText(), "交(接)班失败！原因：[初始现金]已被其它收银台修改，交班数据已重新统计，请核对后重新交班！");
  EXPECT_DOUBLE_EQ(openingCash("0010"), 300);
  EXPECT_EQ(handoverCount(), 0);
  // After the failure the header has taken the new 300, so the second attempt passes and then
  // clears it to 0.
  EXPECT_DOUBLE_EQ(h.header.number(0, "CSJE"), 300);
  msgs.answers = {ui::Answer::Yes};
  EXPECT_TRUE(h.confirm("Qq9"));
  EXPECT_DOUBLE_EQ(openingCash("0010"), 0);
}

// The successor is checked again at confirmation; a staff member set to QY_FLAG 'F' after being
// chosen is refused by name.
TEST_P(HandoverTest, ASuccessorStoppedMeanwhileIsRefused) {
  Handover h;
  ASSERT_TRUE(h.open());
  h.chooseSuccessor("0011");
  db().exec("update BM_YG set QY_FLAG='F' where BM='0011'");
  EXPECT_FALSE(h.confirm("Qq9"));
  EXPECT_EQ(msgs.lastText(), "员工[钱接班]已停止使用!");
  EXPECT_EQ(handoverCount(), 0);
}

// A number taken by someone else after open does not fail the confirmation; the handover moves on
// to the next free one, 0002, and saves under it.
TEST_P(HandoverTest, ANumberTakenMeanwhileMovesOn) {
  Handover h;
  ASSERT_TRUE(h.open());
  const QString first = h.number();
  db().exec("insert into JBD_ZB(ID,SH) values(?,'T')", {first});
  h.chooseSuccessor("0011");
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(h.confirm("Qq9"));
  EXPECT_EQ(h.number(), prefix() + "0002");
  EXPECT_EQ(db().scalar("select GBR from JBD_ZB where ID=?", {h.number()}).toString(), "钱接班");
}

TEST_P(HandoverTest, TheLoginStatePassesToTheSuccessorWithLogRows) {
  Handover h;
  ASSERT_TRUE(h.open());
  // handOverLogin does nothing before a confirmation: the login and GG_LOG stay as they were.
  h.handOverLogin("前台");  // not confirmed: nothing happens
  EXPECT_EQ(app().login.StaffCode, "0010");
  EXPECT_EQ(db().scalar("select count(*) from GG_LOG").toInt(), 0);

  h.chooseSuccessor("0011");
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(h.confirm("Qq9"));
  // confirm does not switch the login; only handOverLogin does, which the form calls when it
  // closes.
  EXPECT_EQ(app().login.StaffCode, "0010");  // still the cashier until the form closes
  h.handOverLogin("前台");
  const LoginState& l = app().login;
  // Every login field comes from the successor's staff row, and the password is the one typed at
  // confirmation.
  EXPECT_EQ(l.StaffCode, "0011");
  EXPECT_EQ(l.StaffID, "11");
  EXPECT_EQ(l.StaffName, "钱接班");
  EXPECT_EQ(l.DeptCode, "0101");
  EXPECT_EQ(l.LoginName, "qian");
  EXPECT_EQ(l.LoginPassword, "Qq9");
  EXPECT_EQ(l.RightsMenu, "'QT_XS'");
  EXPECT_EQ(l.RightsDoc, "'XSD1'");
  EXPECT_EQ(l.RightsDept, "'01','0101'");
  EXPECT_EQ(l.RightsOther, "'SEE_CB','SEE_ALL_HY'");
  EXPECT_FALSE(l.HideCost);
  EXPECT_FALSE(l.HideOtherMembers);
  EXPECT_TRUE(l.LockDocDate);
  // Two log rows in ID order: the cashier's exit marked as the handover, then the successor's
  // entry marked as taking over, each naming the given place.
  const db::Rows log = db().query("select BM,MC,CONTENT from GG_LOG order by ID");
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log.text(0, "BM"), "0010");
  EXPECT_EQ(log.text(0, "MC"), "孙收银");
  EXPECT_EQ(log.text(0, "CONTENT"), "退出系统(前台)-交班");
  EXPECT_EQ(log.text(1, "BM"), "0011");
  EXPECT_EQ(log.text(1, "MC"), "钱接班");
  EXPECT_EQ(log.text(1, "CONTENT"), "进入系统(前台)-接班");
  // No password in the log.
  EXPECT_EQ(db().scalar("select count(*) from GG_LOG where CONTENT like '%Qq9%'").toInt(), 0);
}

// Staff code 000 has no BM_YG row, so the counted opening cash is 0 and every active staff member,
// 0010 included, may take over.
TEST_P(HandoverTest, TheAdministratorHandsOverWithoutAStaffRow) {
  LoginState& l = app().login;
  l.StaffCode = "000";
  l.StaffID.clear();
  l.StaffName = "管理员";
  l.LoginName = "admin";
  addDoc("XSD", [] {
    Doc d{QStringLiteral("A1")};
    // The document is counted under the auditor's name, here the administrator's.
    d.shr = QStringLiteral("管理员");
    d.yjs = d.ejs = 12;
    d.pays = {{"01", "现金", 0, 12}};
    return d;
  }());
  Handover h;
  ASSERT_TRUE(h.open());
  EXPECT_DOUBLE_EQ(h.header.number(0, "CSJE"), 0);
  EXPECT_GE(h.successors.find("BM", "0010"), 0);  // every active staff member may take over
  h.chooseSuccessor("0010");
  // With QXJE 0 + 12 = 12, a cash left of 12 sits exactly at the upper bound.
  h.header.setValue(0, "BBYE", 12);
  msgs.answers = {ui::Answer::Yes};
  // The password checked is the successor's own; the form test shows Ab12 opening the lock for
  // cashier 0010.
  ASSERT_TRUE(h.confirm("Ab12"));
  EXPECT_EQ(stampOf("XSD_ZB", "A1"), h.number());
  EXPECT_DOUBLE_EQ(openingCash("0010"), 12);
}

// With LIMIT_YG on, the new staff member 0020 of department 01 is not offered; with it off, all
// four other active staff are.
TEST_P(HandoverTest, LimitedStaffListKeepsToTheDepartment) {
  db().exec("insert into BM_YG(BM,ID,MC,BMBM,MM,QY_FLAG) values('0020','20','周总部','01','x','T')");
  app().settings.LIMIT_YG = true;
  Handover h;
  ASSERT_TRUE(h.open());
  QStringList codes;
  for (int r = 0; r < h.successors.rowCount(); ++r) codes << h.successors.text(r, "BM");
  EXPECT_EQ(codes, QStringList({"0001", "0002", "0011"}));
  app().settings.LIMIT_YG = false;
  Handover all;
  ASSERT_TRUE(all.open());
  EXPECT_EQ(all.successors.rowCount(), 4);
}

// ReportVariable maps sheet variable names onto the header and the current line. Names match
// without regard to case, and a name with a leading label such as "交班人JBR" still resolves.
TEST_P(HandoverTest, TheSheetsVariables) {
  ReceiptRecord header{{"JBR", "孙收银"}, {"GBR", "钱接班"}, {"SL1", 3}, {"SL2", QVariant()}, {"SL3", 2},
                       {"XJ1", 190.0}, {"XJ2", 30.0}, {"XJ3", 200.0}, {"CSJE", 150.0}, {"QXJE", 510.0},
                       {"YYJE", 360.0}, {"BBYE", 120.5}, {"YJS1", 260.0}, {"EJS1", 240.0}, {"WJS1", 20.0},
                       {"TJE1", 5.0}, {"ZZK1", 3.0}};
  ReceiptLines lines;
  lines.rows = {ReceiptRecord{{"MC", "现金"}, {"YE", 360.0}}, ReceiptRecord{{"MC", "银行卡"}, {"YE", QVariant()}},
                ReceiptRecord{{"MC", "微信"}, {"YE", -40.0}}};
  lines.current = 2;
  struct Case { const char* name; std::optional<QString> value; };
  // A null SL2 prints as "0" under TDSL. SJJE 389.5 matches QXJE 510 less BBYE 120.5. TITLE and
  // NOW give no value from this hook.
  const Case cases[] = {
      {"JBR", "孙收银"},    {"交班人JBR", "孙收银"}, {"gbr", "钱接班"},  {"KDSL", "3"},      {"TDSL", "0"},
      {"CZSL", "2"},      {"BBSK", "190"},       {"BBTK", "30"},     {"BBCZ", "200"},    {"CSJE", "150"},
      {"QXJE", "510"},    {"YYJE", "360"},       {"BBYE", "120.5"},  {"SJJE", "389.5"},  {"SKHJ", "320"},
      {"YJS_JB", "260"},  {"EJS_JB", "240"},     {"WJS_JB", "20"},   {"TJE_JB", "5"},    {"ZZK_JB", "3"},
      {"JSFS_JB", "微信"}, {"JSJE_JB", "-40"},    {"TITLE", std::nullopt}, {"NOW", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Handover::ReportVariable(QString::fromUtf8(c.name), header, lines), c.value) << c.name;
  // JSFS_JB and JSJE_JB read lines.current. Row 2 gives 微信 and −40; row 1, whose YE is null, gives
  // an empty string rather than no value.
  lines.current = 1;
  EXPECT_EQ(Handover::ReportVariable("JSJE_JB", header, lines), QString());
}

TEST_P(HandoverTest, TheSheetComesOutOfTheTemplateWithTheStoredHandover) {
  addShift();
  Handover h;
  ASSERT_TRUE(h.open());
  h.chooseSuccessor("0011");
  h.header.setValue(0, "BBYE", 100);
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(h.confirm("Qq9"));
  // The stored header and lines feed the built-in template, and ReportVariable is hooked in for
  // names the data itself does not resolve.
  const auto tpl = report::ReportTemplate::load(":/PrintFormatDJ/JBD.rtpl");
  ASSERT_TRUE(tpl);
  DocumentReportData data(h.storedHeader(), h.storedLines(), "交(接)班单", 0);
  data.setVariableHook([](const QString& name, const DocumentReportData& d) {
    return Handover::ReportVariable(name, d.header(), d.lines());
  });
  const report::ReportDocument doc = report::LayoutReport(*tpl, data);
  ASSERT_GE(doc.pageCount(), 1);
  QStringList texts;
  for (const report::ReportPage& p : doc.pages)
    for (const report::PlacedText& t : p.items) texts << t.text;
  // Money prints with two decimals, and counts print as whole numbers.
  for (const QString& expected : {QString("交(接)班单"), "单号：" + h.number(), QString("交班人：孙收银"), QString("接班人：钱接班"),
                                  QString("现金"), QString("微信"), QString("360.00"), QString("-40.00"), QString("留存现金：100.00"),
                                  QString("开单数量：3")})  // counts are whole numbers
    EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " in " << texts.join('|').toStdString();
}

// DeleteHeldTickets removes only the cashier's own held sales tickets, with their lines and
// payments. It needs the deletion right and a Yes to its question.
TEST_P(HandoverTest, DeletingHeldTicketsTakesTheCashiersUnauditedTickets) {
  addShift();  // S5 is the cashier's held ticket
  Doc other{QStringLiteral("H2")};
  other.sh = QStringLiteral("F");
  other.zdr = QStringLiteral("李店长");
  other.shr.clear();
  other.pays = {{"01", "现金", 0, 1}};
  other.lines = {{"0201001", 1, 29, 8, 21}};
  addDoc("XSD", other);
  // S5 is given a line so the deletion of XSD_MX is checked too.
  db().exec("insert into XSD_MX(ID,XH,SPBM,SL) values('S5',1,'0201001',1)");
  const auto count = [this](const char* table, const char* id) {
    return db().scalar(QStringLiteral("select count(*) from %1 where ID=?").arg(QLatin1String(table)), {QString::fromLatin1(id)}).toInt();
  };

  // 'XSD1' alone lacks the deletion right and is refused before the question; 'XSD3' passes that
  // check.
  app().login.RightsDoc = "'XSD1'";
  EXPECT_FALSE(DeleteHeldTickets());
  EXPECT_EQ(msgs.lastText(), "对不起，您没有该单据的[删除权]！\r\r请在[系统维护->权限设置->单据]中设置！");
  app().login.RightsDoc = "'XSD3'";
  msgs.clear();
  EXPECT_FALSE(DeleteHeldTickets());  // the question defaults to No
  EXPECT_EQ(msgs.texts(), QStringList({"您确信要删除所有被挂起的单据？"}));
  EXPECT_EQ(msgs.shown[0].title, "提示");
  EXPECT_EQ(count("XSD_ZB", "S5"), 1);

  msgs.clear();
  msgs.answers = {ui::Answer::Yes};
  EXPECT_TRUE(DeleteHeldTickets());
  EXPECT_EQ(msgs.lastText(), "删除成功！");
  EXPECT_EQ(msgs.shown.back().title, "提示：");
  for (const char* t : {"XSD_ZB", "XSD_MX", "XSD_JS"}) EXPECT_EQ(count(t, "S5"), 0) << t;
  // H2, held by another operator, keeps its header, line and payment.
  for (const char* t : {"XSD_ZB", "XSD_MX", "XSD_JS"}) EXPECT_EQ(count(t, "H2"), 1) << t;
  for (const char* id : {"S1", "S2", "S3"}) EXPECT_EQ(count("XSD_ZB", id), 1) << id;
  EXPECT_EQ(count("XSD_MX", "S1"), 1);
}

// A held ticket the payment program was paid for is the customer's money: the deletion leaves it
// held with its lines and payment and names it; an amount the program did not take (no received
// amount) does not keep a ticket.
TEST_P(HandoverTest, DeletingHeldTicketsLeavesATicketThePaymentProgramWasPaidFor) {
  // Each held ticket is a 27 sale with one line; the pays vary what the payment program took.
  const auto held = [this](const QString& id, std::vector<test::Pay> pays) {
    Doc d{id};
    d.sh = QStringLiteral("F");
    d.shr.clear();
    d.yjs = 27;
    d.pays = std::move(pays);
    d.lines = {{"0201001", 1, 27, 8, 19}};
    addDoc("XSD", d);
  };
  held("P1", {{"ZF", "支付宝", 5, 27}});
  held("P2", {{"01", "现金", 0, 7}, {"WX", "微信", 6, 20}});
  held("P3", {{"ZF", "支付宝", 5, 27}});  // chosen, never paid
  held("P4", {{"01", "现金", 0, 27}});
  // What the program took is the received amount of its lines.
  db().exec("update XSD_JS set SK=JSJE where ID in ('P1','P2')");
  db().exec("update XSD_JS set SK=0 where ID='P3'");
  const auto count = [this](const char* table, const char* id) {
    return db().scalar(QStringLiteral("select count(*) from %1 where ID=?").arg(QLatin1String(table)), {QString::fromLatin1(id)}).toInt();
  };
  msgs.answers = {ui::Answer::Yes};
  EXPECT_TRUE(DeleteHeldTickets());
  ASSERT_EQ(msgs.shown.size(), 2u);
  // Kept tickets are named in ID order, each with the method whose SK is positive and that amount.
  // P2's cash payment of 7 is not named.
  EXPECT_EQ(msgs.shown[1].text,
            "删除成功！\r\r单据[P1]：本单已通过[支付宝]收款27元，没有删除，提单后可以继续落单！"
            "\r单据[P2]：本单已通过[微信]收款20元，没有删除，提单后可以继续落单！");
  EXPECT_EQ(msgs.shown[1].icon, ui::Icon::Warning);
  for (const char* id : {"P1", "P2"}) {
    EXPECT_EQ(count("XSD_ZB", id), 1) << id;
    EXPECT_EQ(count("XSD_MX", id), 1) << id;
    // P2 keeps both of its payment rows, not only the one paid through the program.
    EXPECT_EQ(db().scalar("select count(*) from XSD_JS where ID=?", {QString::fromLatin1(id)}).toInt(),
              QLatin1String(id) == u"P2" ? 2 : 1)
        << id;
  }
  for (const char* t : {"XSD_ZB", "XSD_MX", "XSD_JS"})
    for (const char* id : {"P3", "P4"}) EXPECT_EQ(count(t, id), 0) << t << id;
  // They stay held tickets: unaudited, not counted by the handover, retrieved as held tickets.
  EXPECT_EQ(db().scalar("select count(*) from XSD_ZB where ID in ('P1','P2') and SH='F'").toInt(), 2);
  Handover h;
  ASSERT_TRUE(h.open());
  // Kept tickets stay held and unaudited, so the handover counts nothing from them.
  EXPECT_TRUE(h.header.value(0, "SL1").isNull());
  // With only such tickets left, nothing is deleted and they are named.
  msgs.clear();
  msgs.answers = {ui::Answer::Yes};
  // A run that deletes nothing still succeeds, and it names the kept tickets again.
  EXPECT_TRUE(DeleteHeldTickets());
  ASSERT_EQ(msgs.shown.size(), 2u);
  EXPECT_TRUE(msgs.shown[1].text.startsWith("单据[P1]：本单已通过[支付宝]收款27元")) << msgs.shown[1].text.toStdString();
  EXPECT_EQ(count("XSD_ZB", "P1"), 1);
}

// Two tills confirm a handover of the same cashier at once: the first holds the documents until
// it commits; the second waits, then finds them handed over and saves nothing.
TEST_P(HandoverTest, TwoTillsConfirmingAtOnceHandOverOnce) {
  addShift();
  auto second = testDb().connect();
  Handover first;
  ASSERT_TRUE(first.open());
  Handover other(*second);
  ASSERT_TRUE(other.open());
  first.chooseSuccessor("0011");
  other.chooseSuccessor("0011");
  first.header.setValue(0, "BBYE", 50);
  other.header.setValue(0, "BBYE", 70);

  std::atomic<bool> otherDone{false};
  QString otherError;
  bool otherConfirmed = false;
  {
    // The first till's commit runs inside an open transaction on the main connection, so its
    // stamps stay unseen and locked until tx.commit.
    db::Database::Transaction tx(db());
    first.commit("0011");
    // The second till commits on its own connection in a thread; on PostgreSQL it must block on
    // the first one's locks.
    std::thread till2([&] {
      try {
        other.commit("0011");
        otherConfirmed = true;
      } catch (const db::DbError& e) {
        otherError = e.text();
      }
      otherDone = true;
    });
    if (engine() == db::Engine::PostgreSQL) {
      EXPECT_TRUE(till::test::waitForLockWait(testDb())) << "the second till never waited";
      // While the first transaction is open, the second must not have finished.
      EXPECT_FALSE(otherDone.load());
    }
    tx.commit();
    till2.join();
  }
  EXPECT_TRUE(first.confirmed());
  EXPECT_FALSE(otherConfirmed);
  EXPECT_FALSE(other.confirmed());
  // Once the first commits, the second finds S1 already handed over and throws DbError naming it.
  EXPECT_EQ(otherError, "销售出库单[S1]已交班或已取消审核");
  EXPECT_EQ(handoverCount(), 1);
  for (const char* id : {"S1", "S2", "S6"}) EXPECT_EQ(stampOf("XSD_ZB", id), first.number());
  EXPECT_DOUBLE_EQ(openingCash("0010"), 0);
  // The successor gets the first till's 50, not the second's 70.
  EXPECT_DOUBLE_EQ(openingCash("0011"), 50);
}

// Two tills of the cashier confirm at once with nothing to hand over, so only the number is
// shared: the second waits for the first one's number and takes the next one.
TEST_P(HandoverTest, TwoHandoversConfirmedAtOnceTakeTwoNumbers) {
  // With the opening cash at 0 and nothing audited, the only contested row is the number.
  db().exec("update BM_YG set CSJE=0 where BM=?", {app().login.StaffCode});
  auto second = testDb().connect();
  Handover first;
  ASSERT_TRUE(first.open());
  Handover other(*second);
  ASSERT_TRUE(other.open());
  // Both open with the same free number, because probing reserves nothing.
  ASSERT_EQ(first.number(), other.number());
  first.chooseSuccessor("0011");
  other.chooseSuccessor("0011");
  QString otherError;
  {
    db::Database::Transaction tx(db());
    first.commit("0011");
    std::thread till2([&] {
      try {
        other.commit("0011");
      } catch (const db::DbError& e) {
        otherError = e.text();
      }
    });
    if (engine() == db::Engine::PostgreSQL) {
      EXPECT_TRUE(till::test::waitForLockWait(testDb())) << "the second till never waited";
    }
    tx.commit();
    till2.join();
  }
  // The second till waits, then takes the next number without an error; two records result.
  EXPECT_EQ(otherError, "");
  EXPECT_TRUE(first.confirmed());
  EXPECT_TRUE(other.confirmed());
  EXPECT_NE(other.number(), first.number());
  EXPECT_EQ(handoverCount(), 2);
}

// The line breaks at each message of the confirmation in turn, before the message reached the
// server or after the server answered it: the cashier reads the program's words, which say what
// the database holds; a handover the database holds is confirmed, and one it does not hold is
// confirmed by doing it again, stamping the documents and moving the cash once.
TEST_P(HandoverTest, ALineBrokenAtAnyMessageOfTheConfirmationIsToldAsTheDatabaseHoldsIt) {
  // Cutting a line needs a server connection, so the test runs only on the PostgreSQL engine.
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "a line to a server";
  test::TcpProxy proxy(testDb().params().host, quint16(testDb().params().port));
  db::ConnectParams p = testDb().params();
  p.port = proxy.port();
  // The app's connection is reopened through the proxy so each cut hits the messages of the
  // confirmation.
  ASSERT_TRUE(db().open(p));
  std::unique_ptr<Handover> h;  // a new window each time
  QString sale;
  int attempt = 0;
  // CutAtEachMessage runs the setup, then the action, then the check once per cut point and
  // returns how many cuts it made.
  const int cuts = test::CutAtEachMessage(
      proxy,
      [&] {
        // One cash sale of the cashier to hand over, his opening cash and his successor's.
        sale = QStringLiteral("CUT%1").arg(++attempt);
        Doc d{sale};
        d.yjs = d.ejs = 10;
        d.pays = {{"01", "现金", 0, 10}};
        addDoc("XSD", d);
        db().exec("update BM_YG set CSJE=? where BM=?", {150, "0010"});
        db().exec("update BM_YG set CSJE=? where BM=?", {80, "0011"});
        h = std::make_unique<Handover>();
        ASSERT_TRUE(h->open());
        h->chooseSuccessor("0011");
        h->header.setValue(0, "BBYE", 60);
        msgs.clear();
        msgs.answers = {ui::Answer::Yes};
      },
      [&] { return h->confirm("Qq9"); },
      [&](const test::MessageCut&, bool confirmed) {
        const QString stamp = stampOf("XSD_ZB", sale);
        // An empty stamp means the transaction did not land: nothing may have changed, the cashier
        // is told to try again, and doing so must succeed.
        if (stamp.isEmpty()) {
          EXPECT_FALSE(confirmed);
          EXPECT_FALSE(h->confirmed());
          EXPECT_DOUBLE_EQ(openingCash("0010"), 150);
          EXPECT_DOUBLE_EQ(openingCash("0011"), 80);
          EXPECT_EQ(db().scalar("select count(*) from JBD_ZB where ID=?", {h->number()}).toInt(), 0);
          // Broken before the question (reading the successor) or after it.
          EXPECT_EQ(msgs.lastText(), "交(接)班失败！原因：与数据库的连接中断了，本单没有交班，可以重新交班！");
          EXPECT_LE(msgs.shown.size(), 2u) << msgs.texts().join("\n").toStdString();
          msgs.clear();
          msgs.answers = {ui::Answer::Yes};
          ASSERT_TRUE(h->confirm("Qq9")) << msgs.texts().join("\n").toStdString();
        } else {
          // A stamp means the database holds the handover, so confirm must report success having
          // shown only the question.
          EXPECT_TRUE(confirmed);
          EXPECT_EQ(msgs.texts(), QStringList({"您确信要交班吗？"}));
        }
        // After either path the result is one record, one cash line, the cashier at 0 and the
        // successor at 60; the cash therefore moved once.
        EXPECT_TRUE(h->confirmed());
        EXPECT_EQ(stampOf("XSD_ZB", sale), h->number());
        EXPECT_EQ(db().scalar("select count(*) from JBD_ZB where ID=?", {h->number()}).toInt(), 1);
        EXPECT_EQ(db().scalar("select count(*) from JBD_MX where ID=?", {h->number()}).toInt(), 1);
        EXPECT_DOUBLE_EQ(openingCash("0010"), 0);
        EXPECT_DOUBLE_EQ(openingCash("0011"), 60);
      });
  // More than ten cut points guard against the proxy cutting nothing.
  EXPECT_GT(cuts, 10);
}

INSTANTIATE_TEST_SUITE_P(Engines, HandoverTest, TILL_ENGINES);

}  // namespace

namespace {

using namespace till;

// The demo shop's handovers and documents agree: every handover a document names is stored; each
// stored one holds what the documents naming it add up to when its cashier counts them with their
// stamps taken off (and nothing else of his is left to count); and no audited document of the
// demo waits for a cashier's first handover.
class DemoHandoversTest : public till::test::DbTest {};

// Every handover a document names must exist exactly once in JBD_ZB.
TEST_P(DemoHandoversTest, TheDemosHandoversAgreeWithTheirDocuments) {
  const auto& kinds = HandoverKinds();
  for (const HandoverKind& k : kinds) {
    const db::Rows named = db().query(
        QStringLiteral("select distinct ID_JBD from %1 where ID_JBD is not null and ID_JBD<>''").arg(QLatin1String(k.header)));
    for (int r = 0; r < named.size(); ++r)
      EXPECT_EQ(db().scalar("select count(*) from JBD_ZB where ID=?", {named.value(r, "ID_JBD")}).toInt(), 1)
          << k.header << " names " << named.text(r, "ID_JBD").toStdString();
  }
  const db::Rows handovers = db().query("select * from JBD_ZB order by ID");
  ASSERT_GE(handovers.size(), 1);
  // Reads a cell through db::Rows::number so stored and counted values compare as doubles.
  const auto number = [](const db::Rows& rows, int r, const QString& field) { return rows.number(r, field); };
  for (int h = 0; h < handovers.size(); ++h) {
    const QString id = handovers.text(h, "ID");
    SCOPED_TRACE(id.toStdString());
    // Holds one list per kind, indexed like t.ids.
    std::array<QStringList, 3> stamped;
    for (size_t i = 0; i < kinds.size(); ++i) {
      const QString table = QLatin1String(kinds[i].header);
      const db::Rows docs = db().query(QStringLiteral("select ID from %1 where ID_JBD=? order by ID").arg(table), {id});
      for (int r = 0; r < docs.size(); ++r) stamped[i] << docs.text(r, "ID");
      // Stamps are taken off so CountHandover, run as the handover's JBR, finds exactly the
      // documents this handover holds.
      db().exec(QStringLiteral("update %1 set ID_JBD=null where ID_JBD=?").arg(table), {id});
    }
    app().login.StaffName = handovers.text(h, "JBR");
    const HandoverTotals t = CountHandover(db());
    for (size_t i = 0; i < kinds.size(); ++i) {
      const QString n = QString::number(i + 1);
      EXPECT_EQ(t.ids[i], stamped[i]) << kinds[i].header;
      EXPECT_EQ(handovers.value(h, "SL" + n).toInt(), stamped[i].size()) << "SL" << i + 1;
      EXPECT_DOUBLE_EQ(number(handovers, h, "XJ" + n), t.cash[i]) << "XJ" << i + 1;
      // Only the first two kinds, sales and returns, carry the summed fields; top-ups have none.
      if (i < 2)
        for (size_t f = 0; f < HandoverSumFields().size(); ++f)
          EXPECT_DOUBLE_EQ(number(handovers, h, QLatin1String(HandoverSumFields()[f]) + n), t.sums[i][f])
              << HandoverSumFields()[f] << i + 1;
    }
    // Same rule as the worked 190 − 30 + 200 = 360.
    const double business = t.cash[0] - t.cash[1] + t.cash[2];
    EXPECT_DOUBLE_EQ(number(handovers, h, "YYJE"), business);
    EXPECT_DOUBLE_EQ(number(handovers, h, "QXJE"), business + number(handovers, h, "CSJE"));
    EXPECT_LE(number(handovers, h, "BBYE"), number(handovers, h, "QXJE"));
    // GBR must name exactly one active staff member.
    EXPECT_EQ(db().scalar("select count(*) from BM_YG where MC=? and QY_FLAG='T'", {handovers.value(h, "GBR")}).toInt(), 1);
    const db::Rows lines = db().query("select * from JBD_MX where ID=? order by XH", {id});
    ASSERT_EQ(lines.size(), int(t.lines.size()));
    for (int r = 0; r < lines.size(); ++r) {
      EXPECT_EQ(lines.text(r, "BM"), t.lines[size_t(r)].BM);
      EXPECT_EQ(lines.text(r, "MC"), t.lines[size_t(r)].MC);
      EXPECT_DOUBLE_EQ(number(lines, r, "SK"), t.lines[size_t(r)].SK);
      EXPECT_DOUBLE_EQ(number(lines, r, "TK"), t.lines[size_t(r)].TK);
      EXPECT_DOUBLE_EQ(number(lines, r, "YE"), t.lines[size_t(r)].SK - t.lines[size_t(r)].TK);
    }
    // The stamps are put back before the next handover, so later counts see only their own
    // documents and the demo is left as found.
    for (size_t i = 0; i < kinds.size(); ++i)
      for (const QString& doc : stamped[i])
        db().exec(QStringLiteral("update %1 set ID_JBD=? where ID=?").arg(QLatin1String(kinds[i].header)), {id, doc});
  }
  // Whoever logs in first, his first handover takes only what he audits himself.
  const db::Rows staff = db().query("select MC from BM_YG where QY_FLAG='T'");
  // The administrator and every active staff member are tried; none may find an audited document
  // waiting for a handover.
  QStringList names{QStringLiteral("管理员")};
  for (int r = 0; r < staff.size(); ++r) names << staff.text(r, "MC");
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    app().login.StaffName = name;
    const HandoverTotals t = CountHandover(db());
    for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(t.ids[i], QStringList()) << kinds[i].header;
  }
}

// Each suite runs once per engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, DemoHandoversTest, TILL_ENGINES);

}  // namespace
