#pragma once
// A shift of a cashier of its own on the demo account set: the cashier 孙收银 (0010, opening cash
// 150) and his successor 钱接班 (0011, password "Qq9", opening cash 80), with sales tickets,
// return tickets and top-ups that each test adds as it needs them.

#include "core/AppState.h"
#include "core/db/Database.h"
#include "tests/support/TestDb.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace till::test {

struct Pay {
  const char* bm;
  const char* mc;
  int lx;
  double je;
};

struct GoodsLine {
  const char* spbm;
  double sl, je, xscb, xsml;
  std::optional<double> hj = std::nullopt;  // the amount with tax; the amount when not given
};

struct Doc {
  explicit Doc(QString number) : id(std::move(number)) {}
  QString id;
  QString shr = QStringLiteral("孙收银");
  QString sh = QStringLiteral("T");
  QVariant idJbd;  // null: not handed over
  double yjs = 0, ejs = 0, wjs = 0, tje = 0, zzk = 0;
  std::vector<Pay> pays;
  std::vector<GoodsLine> lines;
  QDateTime rq = QDateTime(QDate::currentDate(), QTime(10, 0));  // today, one time for all
  QString zdr = QStringLiteral("孙收银");
};

class HandoverFixture : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The till's first handover: the demo's own are left out, so that the tests count theirs.
    db().exec(QStringLiteral("delete from JBD_MX"));
    db().exec(QStringLiteral("delete from JBD_ZB"));
    db().exec(QStringLiteral(
        "insert into BM_YG(BM,ID,MC,BMBM,DLMC,MM,QY_FLAG,QX_CD,QX_DJ,QX_BM,QX_QT,CSJE,PrintFormatDJ) values"
        "('0010','10','孙收银','0101','sun','Ab12','T','''QT_JB'',''QT_XSMX''','''XSD3''','''0101''',"
        "'''POS_SEE_JJBJL''',150,'2'),"
        "('0011','11','钱接班','0101','qian','Qq9','T','''QT_XS''','''XSD1''','''01'',''0101''',"
        "'''SEE_CB'',''SEE_ALL_HY''',80,'2')"));
    LoginState& l = app().login;
    l.StaffCode = QStringLiteral("0010");
    l.StaffID = QStringLiteral("10");
    l.StaffName = QStringLiteral("孙收银");
    l.DeptCode = QStringLiteral("0101");
    l.LoginName = QStringLiteral("sun");
    l.LoginPassword = QStringLiteral("Ab12");
    l.RightsMenu = QStringLiteral("'QT_JB','QT_XSMX'");
    l.RightsDoc = QStringLiteral("'XSD3'");
    l.RightsDept = QStringLiteral("'0101'");
    l.RightsOther = QStringLiteral("'POS_SEE_JJBJL'");
    l.HideCost = true;
    app().BusinessDate = QDate::currentDate();
    app().HostName = QStringLiteral("till-7");
  }

  // Adds a document of kind "XSD", "XTD" or "CZD" with its settlement and goods lines.
  void addDoc(const char* kind, const Doc& d) {
    addDocOn(db(), kind, d);
  }
  static void addDocOn(db::Database& on, const char* kind, const Doc& d) {
    const QString k = QLatin1String(kind);
    const QDateTime& rq = d.rq;
    double paid = 0;
    for (const Pay& p : d.pays) paid += p.je;
    if (k == u"CZD") {
      on.exec(QStringLiteral("insert into CZD_ZB(ID,RQ,SHR,SH,ID_JBD,JE,ZS,HJ,ZDR,DWMC) values(?,?,?,?,?,?,?,?,?,?)"),
              {d.id, rq, d.shr, d.sh, d.idJbd, paid, d.zzk, paid + d.zzk, d.zdr, QStringLiteral("王小明")});
    } else {
      on.exec(QStringLiteral("insert into %1_ZB(ID,RQ,SHR,SH,ID_JBD,YJS,EJS,XJS,WJS,TJE,ZZK,ZHJ,ZDR,DWMC) "
                             "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                  .arg(k),
              {d.id, rq, d.shr, d.sh, d.idJbd, d.yjs, d.ejs, d.ejs, d.wjs, d.tje, d.zzk, d.yjs + d.tje, d.zdr,
               QStringLiteral("周顾客")});
    }
    int xh = 0;
    for (const Pay& p : d.pays)
      on.exec(QStringLiteral("insert into %1_JS(ID,XH,BM,MC,LX,JSJE) values(?,?,?,?,?,?)").arg(k),
              {d.id, ++xh, QString::fromUtf8(p.bm), QString::fromUtf8(p.mc), p.lx, p.je});
    xh = 0;
    for (const GoodsLine& g : d.lines)
      on.exec(QStringLiteral("insert into %1_MX(ID,XH,SPBM,SL,JE,HJ,XSCB,XSML) values(?,?,?,?,?,?,?,?)").arg(k),
              {d.id, ++xh, QString::fromLatin1(g.spbm), g.sl, g.je, g.hj.value_or(g.je), g.xscb, g.xsml});
  }

  // The shift of the tests that count: three sales, two returns, two top-ups of the cashier and
  // documents that must not count (another cashier's, handed over, not audited).
  void addShift() {
    Doc s1{QStringLiteral("S1")};
    s1.yjs = 150, s1.ejs = 150;
    s1.pays = {{"01", "现金", 0, 100}, {"02", "银行卡", 1, 50}};
    s1.lines = {{"0101001", 1, 2399, 1800, 599}};
    addDoc("XSD", s1);
    Doc s2{QStringLiteral("S2")};
    s2.yjs = 100, s2.ejs = 80, s2.wjs = 20, s2.tje = 5, s2.zzk = 3;
    s2.pays = {{"01", "现金", 0, 80}, {"ZF", "支付宝", 5, 20}};
    s2.lines = {{"0201001", 3, 87, 24, 63}};
    addDoc("XSD", s2);
    Doc s6{QStringLiteral("S6")};
    s6.idJbd = QString(QLatin1String(""));  // the empty text counts as not handed over
    s6.yjs = 10, s6.ejs = 10;
    s6.pays = {{"01", "现金", 0, 10}};
    addDoc("XSD", s6);
    Doc other{QStringLiteral("S3")};
    other.shr = QStringLiteral("李店长");
    other.yjs = 999, other.ejs = 999;
    other.pays = {{"01", "现金", 0, 999}};
    addDoc("XSD", other);
    Doc covered{QStringLiteral("S4")};
    covered.idJbd = QStringLiteral("OLD");
    covered.yjs = 777, covered.ejs = 777;
    covered.pays = {{"01", "现金", 0, 777}};
    addDoc("XSD", covered);
    Doc held{QStringLiteral("S5")};
    held.sh = QStringLiteral("F");
    held.yjs = 555, held.ejs = 555;
    held.pays = {{"01", "现金", 0, 555}};
    addDoc("XSD", held);

    Doc r1{QStringLiteral("R1")};
    r1.yjs = 100, r1.ejs = 100;
    r1.pays = {{"01", "现金", 0, 30}, {"02", "银行卡", 1, 50}, {"zf", "支付宝", 5, 20}};
    r1.lines = {{"0201001", 1, 29, 8, 21}};
    addDoc("XTD", r1);
    Doc r2{QStringLiteral("R2")};
    r2.yjs = 40, r2.ejs = 40;
    r2.pays = {{"06", "微信", 6, 40}};
    r2.lines = {{"0601001", 1, 129, 60, 69}};
    addDoc("XTD", r2);

    Doc c1{QStringLiteral("C1")};
    c1.pays = {{"01", "现金", 0, 200}};
    addDoc("CZD", c1);
    Doc c2{QStringLiteral("C2")};
    c2.pays = {{"07", "转账", 1, 60}};
    addDoc("CZD", c2);
  }

  QString stampOf(const char* table, const QString& id) {
    return db().scalar(QStringLiteral("select ID_JBD from %1 where ID=?").arg(QLatin1String(table)), {id}).toString();
  }
  double openingCash(const QString& staff) {
    return db::toNumber(db().scalar(QStringLiteral("select CSJE from BM_YG where BM=?"), {staff}));
  }
  int handoverCount() { return db().scalar(QStringLiteral("select count(*) from JBD_ZB")).toInt(); }
};

}  // namespace till::test
