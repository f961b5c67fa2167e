/*
 * Builds the bench account set: fixed rows for the tables the benchmarks read, each derived from
 * its index by small arithmetic helpers that benchmarks can also call to name a row without
 * reading it. generate empties those tables and fills them through BulkInsert, one group per
 * transaction, timing each group on stderr. ensureAccountSet keeps one set per catalogue shape,
 * generator version and sizes, as a SQLite file in the cache directory or as a PostgreSQL
 * database. The set is built under a temporary name, renamed once complete, and guarded by a lock
 * so concurrent runs build it once. benchDatabase opens each engine's set once per process,
 * upgrades its indexes and keeps it until closeBenchDatabases.
 */
#include "bench/Generator.h"

#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/db/Schema.h"
#include "core/db/Search.h"
#include "core/text/Pinyin.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace till::bench {
namespace {

// Bump when the generated rows change, so cached sets are made again.
constexpr int kGeneratorVersion = 4;

// Indexed by g % 10 in goods names and brand columns, so it must keep ten entries.
const char* const kBrands[] = {"星辰", "华彩", "青柠", "极光", "蓝海", "金盾", "飞鸿", "天成", "雷霆", "白鹭"};
struct Kind {
  const char* word;  // goods name ending
  const char* sxbm;
  const char* sxmc;
  const char* unit;
};
// Indexed by the goods' top category 0..9 in makeGoods, one entry per top category; an sxbm of "S"
// is what fillGoods gives 12 in BXQX.
const Kind kKinds[] = {{"手机", "S", "手机", "台"},   {"数据线", "P", "配件", "条"}, {"充电器", "P", "配件", "个"},
                       {"保护套", "T", "机套", "个"}, {"充值卡", "K", "卡号", "张"}, {"耳机", "P", "配件", "副"},
                       {"音箱", "Q", "其它", "个"},   {"贴膜", "F", "费用", "次"},   {"电池", "P", "配件", "块"},
                       {"支架", "Q", "其它", "个"}};
// The ten top category names, in the order fillGoodsCategories numbers them "01".."10".
const char* const kTopNames[] = {"手机", "数据线", "充电器", "机套", "充值卡", "耳机", "音箱", "贴膜服务", "电池", "支架"};
const char* const kOrigins[] = {"深圳", "东莞", "广州", "上海", "杭州", "宁波", "苏州", "厦门"};
const char* const kConfigs[] = {"4G+64G", "6G+128G", "8G+256G", "12G+512G", "1米", "2米", "快充", "标准"};
// Names pick entries by index % 20, so both tables need twenty entries.
const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                 "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                              "勇", "艳", "杰", "娟", "涛", "明", "超", "秀", "霞", "平"};
const char* const kDistricts[] = {"城东", "城西", "城南", "城北"};
const char* const kKindNames[] = {"", "供货商", "经销商", "会员", "客户"};
// Row i is level code pad(i + 1, 2); memberLevel compares points with sx, and fillPartners reads
// zk back through the code minus one, so the order must stay ascending by sx.
const struct {
  const char* name;
  double zk, sx, xx;
} kLevels[kMemberLevels] = {{"普通会员", 98, 0, 1000},
                            {"银卡会员", 96, 1000, 3000},
                            {"金卡会员", 95, 3000, 6000},
                            {"白金会员", 92, 6000, 10000},
                            {"钻石会员", 90, 10000, 0}};

// "101".."405": the kind, "0", the category's number within the kind.
QString partnerCategoryCode(int kind, int n) { return QString::number(kind) + u'0' + QString::number(n); }

// Never returns zero: 100 goods at scale 0.004 give 0.4, which rounds to 0 and becomes 1, keeping
// the counts used with % and / positive.
int scaled(int n, double f) { return std::max(1, int(std::lround(n * f))); }

void progress(const char* what, const QElapsedTimer& t) {
  std::fprintf(stderr, "  %-28s %7.1f s\n", what, double(t.elapsed()) / 1000.0);
}

QString pad(qint64 v, int width) { return QString::number(v).rightJustified(width, u'0'); }

// TILL_BENCH_CACHE first, else till-bench under XDG_CACHE_HOME, else under .cache in the home
// directory; the directory is made if missing.
QString cacheDir() {
  QString dir = qEnvironmentVariable("TILL_BENCH_CACHE");
  if (dir.isEmpty()) {
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    dir = (xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : xdg) + QStringLiteral("/till-bench");
  }
  QDir().mkpath(dir);
  return dir;
}

// The tables and columns of the catalogue, without its indexes: a set whose indexes are missing
// gets them from the upgrade when it is opened (as a shop's database does), so a new index does
// not make a new set.
QString shapeFingerprint(const db::Catalogue& cat) {
  // A change to any table's name, isUse or local flag, or to a column's name, type, width,
  // decimals, nullability or default, gives another set name; so does reordering tables or
  // columns.
  QCryptographicHash h(QCryptographicHash::Sha1);
  for (const db::TableDef& t : cat.tables()) {
    h.addData(QStringLiteral("%1|%2|%3\n").arg(t.name, t.isUse, t.local ? "L" : "").toUtf8());
    for (const db::ColumnDef& c : t.columns)
      h.addData(QStringLiteral("%1|%2|%3|%4|%5|%6\n")
                    .arg(c.name, c.type, QString::number(c.width), QString::number(c.decimals), c.allowNull ? "1" : "0",
                         c.defaultClause)
                    .toUtf8());
  }
  return QString::fromLatin1(h.result().toHex().left(16));
}

// Fingerprint and tag are lower-case hex, so the name equals what PostgreSQL stores for it
// unquoted in ALTER DATABASE, which the pg_database lookup compares exactly.
QString setName(const Sizes& s) {
  return QStringLiteral("till_bench_%1_g%2_%3")
      .arg(shapeFingerprint(db::Catalogue::builtIn()))
      .arg(kGeneratorVersion)
      .arg(s.tag())
      .toLower();
}

// The catalogue's tables and the demo rows: the settings, payment methods and the small tables.
void createSchema(db::Database& d) {
  const db::Catalogue& cat = db::Catalogue::builtIn();
  QString failure;
  // The callback keeps the text it is given and returns false to stop, and that text becomes the
  // thrown DbError's message.
  const auto stop = [&failure](const QString& q) {
    failure = q;
    return false;
  };
  if (!db::createTables(d, cat.accountSetTables(), stop) || !db::loadInitialData(d, cat, true, stop))
    throw db::DbError(db::DbError::Kind::Usage, failure);
}

void timed(const char* what, const std::function<void()>& step) {
  QElapsedTimer t;
  t.start();
  step();
  progress(what, t);
}

// The commit happens only after body returns; an exception leaves through the transaction's
// destructor without a commit.
void inTransaction(db::Database& d, const std::function<void()>& body) {
  db::Database::Transaction tx(d);
  body();
  tx.commit();
}

// Built once by makeGoods and shared by every fill, so stock, sales and prices repeat the same
// code, name and prices.
struct GoodsItem {
  QString code, barcode, name, sxbm, sxmc, unit;
  double price = 0, cost = 0;
};

std::vector<GoodsItem> makeGoods(const Sizes& s) {
  std::vector<GoodsItem> goods(size_t(s.goods));
  const int perLeaf = goodsPerLeaf(s);
  for (int g = 0; g < s.goods; ++g) {
    GoodsItem& it = goods[size_t(g)];
    // g / perLeaf is the leaf category and a hundred leaves make a top category: with 20 goods a
    // leaf, g = 2345 is leaf 117, top 1.
    const int top = (g / perLeaf) / 100;
    const Kind& k = kKinds[top];
    it.code = goodsCode(s, g);
    it.barcode = goodsBarcode(g);
    // g = 1234 takes brand 4, letter 'A' + 123 % 26 = 'T' and number 1234 % 997 = 237, then the
    // kind's word.
    it.name = QString::fromUtf8(kBrands[g % 10]) + QLatin1Char('A' + (g / 10) % 26) + QString::number(g % 997) +
              QString::fromUtf8(k.word);
    it.sxbm = QString::fromLatin1(k.sxbm);
    it.sxmc = QString::fromUtf8(k.sxmc);
    it.unit = QString::fromUtf8(k.unit);
    // Top category 0 costs 800..2750 in steps of 50, the rest 5..64; the price is the cost times
    // 1.3, rounded, so 850 gives 1105.
    it.cost = top == 0 ? 800 + (g % 40) * 50 : 5 + (g % 60);
    it.price = std::round(it.cost * 1.3);
  }
  return goods;
}

void fillDepartmentsAndStaff(db::Database& d) {
  BulkInsert dept(d, QStringLiteral("BM_BM"), {"BM", "MC", "MZ", "JP", "LX", "FL", "CC", "QY_FLAG"});
  for (int i = 0; i < kDepartments; ++i) {
    // Department 0 is the top one with code "01"; the others get "01" plus two digits and type 1.
    const QString name = i == 0 ? QStringLiteral("总部") : QStringLiteral("第%1门店").arg(i);
    dept.add({departmentCode(i), name, name, GetPinyinInitials(name), i == 0 ? QString() : QStringLiteral("门店"), QString(),
              i == 0 ? 0 : 1, QStringLiteral("T")});
  }
  dept.finish();
  BulkInsert staff(d, QStringLiteral("BM_YG"), {"BM", "ID", "MC", "JP", "BMBM", "DLMC", "MM", "QY_FLAG"});
  for (int i = 0; i < kStaff; ++i) {
    const QString name = QString::fromUtf8(kSurnames[i % 20]) + QString::fromUtf8(kGiven[(i / 20) % 20]) +
                         QString::fromUtf8(kGiven[i % 20]);
    // Codes are pad(i + 1, 4), and staff go in turn to departments 1..kDepartments - 1, never to
    // 0.
    staff.add({pad(i + 1, 4), pad(i + 1, 2), name, GetPinyinInitials(name), departmentCode(1 + i % (kDepartments - 1)),
               QStringLiteral("user%1").arg(i + 1), QStringLiteral("1234"), QStringLiteral("T")});
  }
  staff.finish();
}

void fillGoodsCategories(db::Database& d) {
  BulkInsert ins(d, QStringLiteral("BM_SPLB"), {"BM", "MC", "FL", "QY_FLAG"});
  // Three levels of ten with two digits a level: top "03", middle "0305", leaf "030507"; FL holds
  // the parent code, "*" at the top, the same codes goodsCategoryCode gives a leaf.
  for (int top = 0; top < 10; ++top) {
    const QString t = pad(top + 1, 2);
    ins.add({t, QString::fromUtf8(kTopNames[top]), QStringLiteral("*"), QStringLiteral("T")});
    for (int mid = 0; mid < 10; ++mid) {
      const QString m = t + pad(mid + 1, 2);
      ins.add({m, QString::fromUtf8(kTopNames[top]) + QStringLiteral("%1类").arg(mid + 1), t, QStringLiteral("T")});
      for (int low = 0; low < 10; ++low)
        ins.add({m + pad(low + 1, 2), QString::fromUtf8(kTopNames[top]) + QStringLiteral("%1-%2").arg(mid + 1).arg(low + 1), m,
                 QStringLiteral("T")});
    }
  }
  ins.finish();
}

void fillGoods(db::Database& d, const Sizes& s, const std::vector<GoodsItem>& goods) {
  BulkInsert ins(d, QStringLiteral("BM_SP"),
                 {"BM", "TM", "HH", "MC", "JP", "LB", "PZMC", "CDMC", "PPMC", "SXBM", "SXMC", "JLDW", "JJ", "PFJ", "LSJ",
                  "HYJ", "ZDJ", "RT", "BXQX", "HWBH", "QY_FLAG"});
  const int perLeaf = goodsPerLeaf(s);
  for (int g = 0; g < s.goods; ++g) {
    const GoodsItem& it = goods[size_t(g)];
    // Cost, price times 0.9, price and price times 0.95 fill the four price columns; every goods
    // with g % 50 == 49 gets QY_FLAG "F".
    ins.add({it.code, it.barcode, QStringLiteral("H%1").arg(g), it.name, GetPinyinInitials(it.name),
             goodsCategoryCode(g / perLeaf), QString::fromUtf8(kConfigs[g % 8]), QString::fromUtf8(kOrigins[g % 8]),
             QString::fromUtf8(kBrands[g % 10]), it.sxbm, it.sxmc, it.unit, it.cost, it.price * 0.9, it.price,
             it.price * 0.95, it.cost, 17, it.sxbm == u"S" ? 12 : 0,
             QStringLiteral("%1-%2-%3").arg(QChar('A' + g % 6)).arg(pad(g % 30 + 1, 2), pad(g % 12 + 1, 2)),
             g % 50 == 49 ? QStringLiteral("F") : QStringLiteral("T")});
  }
  ins.finish();
}

void fillStock(db::Database& d, const Sizes& s, const std::vector<GoodsItem>& goods) {
  BulkInsert ins(d, QStringLiteral("KC_KCDTB"), {"BMBM", "SPBM", "YSBM", "CHKH", "KCSL", "KCJE", "CBJJ"});
  for (int r = 0; r < s.stockRows; ++r) {
    // Row r holds goods r % goods in department 1 + (r / goods) % kStockDepartments, so rows run
    // through all goods once per department; handsets are one unit with colour and serial, other
    // goods r % 50 + 1.
    const int g = stockGoods(s, r);
    const GoodsItem& it = goods[size_t(g)];
    const bool serial = isHandset(s, g);
    const double qty = serial ? 1 : r % 50 + 1;
    ins.add({stockDepartment(s, r), it.code, serial ? stockColour(r) : QString(), serial ? stockSerial(r) : QString(),
             qty, qty * it.cost, it.cost});
  }
  ins.finish();
}

void fillPartners(db::Database& d, const Sizes& s) {
  BulkInsert cats(d, QStringLiteral("BM_DWLB"), {"BM", "MC", "LX", "FL", "QY_FLAG"});
  for (int kind = 1; kind <= 4; ++kind)
    for (int n = 1; n <= 5; ++n)
      cats.add({partnerCategoryCode(kind, n), QString::fromUtf8(kKindNames[kind]) + QStringLiteral("%1类").arg(n),
                kind, QStringLiteral("*"), QStringLiteral("T")});
  cats.finish();
  BulkInsert ins(d, QStringLiteral("BM_WLDW"),
                 {"BM", "MC", "JP", "LB", "DWLX", "DH", "SJ", "DZ", "CZ", "SR", "XYTS", "QY_FLAG", "YINSYE", "YUSYE",
                  "YINFYE", "YUFYE", "WLYE", "HYJB", "SYJG", "SYZK", "LJXF", "LJJF", "DXJF", "SYJF", "ZJXFRQ", "SJ_FLAG",
                  "CARD_CZ", "CARD_XF", "CARD_YE"});
  const QDateTime lastVisit(QDate(2024, 6, 1), QTime(0, 0));
  for (int p = 0; p < s.partners; ++p) {
    const int kind = partnerKind(p);
    QString name = QString::fromUtf8(kSurnames[p % 20]) + QString::fromUtf8(kGiven[(p / 20) % 20]) +
                   QString::fromUtf8(kGiven[(p / 400) % 20]);
    if (kind <= 2) name = QString::fromUtf8(kOrigins[p % 8]) + name + QStringLiteral("通讯器材行");
    const QString code = partnerCode(p);
    // The first twelve columns; each branch appends the other seventeen in column order, and add
    // throws when the count differs.
    QVariantList row{code, name, GetPinyinInitials(name), code.left(3), kind, QStringLiteral("0571-8%1").arg(pad(p, 7)),
                     partnerMobile(p),
                     QString::fromUtf8(kDistricts[p % 4]) + QStringLiteral("路%1号").arg(p % 300 + 1), QString(),
                     QStringLiteral("%1-%2").arg(pad(p % 12 + 1, 2), pad(p % 28 + 1, 2)), kind <= 2 ? 30 : 0,
                     QStringLiteral("T")};
    if (kind == 3) {
      // p = 5 gives 185 points, 46 redeemed, 139 left, level "01" and a card balance of 700, held
      // as YUSYE and as -700 in WLYE.
      const double points = memberPoints(p), redeemed = std::floor(points / 4), card = memberCardBalance(p);
      const double spent = p % 300;
      const QString level = memberLevel(points);
      row << 0 << card << 0 << 0 << -card << level << QStringLiteral("会员价") << kLevels[level.toInt() - 1].zk
          << points * 10 << points << redeemed << points - redeemed << lastVisit << QStringLiteral("T") << card + spent
          << spent << card;
    } else {
      // Kind 1 gets only a payable of (p % 100) * 100; kinds 2 and 4 get only a receivable of (p %
      // 50) * 20.
      const double receivable = kind == 1 ? 0 : (p % 50) * 20, payable = kind == 1 ? (p % 100) * 100 : 0;
      row << receivable << 0 << payable << 0 << receivable - payable << QVariant() << QVariant() << QVariant() << 0 << 0
          << 0 << 0 << QVariant() << QStringLiteral("F") << 0 << 0 << 0;
    }
    ins.add(row);
  }
  ins.finish();
}

void fillMemberCards(db::Database& d, const Sizes& s) {
  BulkInsert ins(d, QStringLiteral("HY_CARD"), {"CARD", "KHBM", "KHMC", "FKRQ", "YXQZ", "STATE", "MM"});
  const QDateTime issued(QDate(2023, 1, 1), QTime(0, 0)), until(QDate(2099, 12, 31), QTime(0, 0));
  // One card per kind-3 partner, "C" and nine digits of the partner's index, the same value
  // memberCard gives benchmarks.
  for (int p = 0; p < s.partners; ++p)
    if (partnerKind(p) == 3)
      ins.add({memberCard(p), partnerCode(p), QStringLiteral("会员%1").arg(p), issued, until, QStringLiteral("在用"), QString()});
  ins.finish();
}

void fillSales(db::Database& d, const Sizes& s, const std::vector<GoodsItem>& goods) {
  BulkInsert head(d, QStringLiteral("XSD_ZB"),
                  {"ID", "RQ", "DWBM", "DWMC", "BMBM", "BMMC", "JBRBM", "ZDR", "SHR", "JSFSBM", "JSFSMC", "ZSL", "ZJE",
                   "ZHJ", "YJS", "XJS", "EJS", "WJS", "ZCB", "ZML", "ZY", "JQH", "LX", "SH"});
  BulkInsert lines(d, QStringLiteral("XSD_MX"),
                   {"ID", "XH", "SPBM", "SPTM", "SPMC", "SXBM", "SXMC", "YSBM", "CHKH", "JLDW", "SL", "YJ", "ZK", "DJ",
                    "JE", "RT", "SE", "HJ", "CBJJ", "XSCB", "XSML", "ZP", "DZ", "JF"});
  // Every ticket has exactly kLinesPerTicket lines, so the rows written are salesLines rounded
  // down to a whole ticket, with at least one ticket.
  const int tickets = std::max(1, s.salesLines / kLinesPerTicket);
  const QDateTime start(QDate(2023, 1, 1), QTime(9, 0));
  for (int t = 0; t < tickets; ++t) {
    const QString id = ticketId(t);
    const int dept = 1 + t % kStockDepartments;
    double qtySum = 0, amount = 0, cost = 0;
    QString firstName;
    for (int xh = 1; xh <= kLinesPerTicket; ++xh) {
      const int g = ticketGoods(s, t, xh);
      const GoodsItem& it = goods[size_t(g)];
      const bool serial = isHandset(s, g);
      // The inverse of stockGoods and stockDepartment: goods g's row in this department, so a
      // handset line names that row's colour, and its serial only when the row exists.
      const int stockRow = g + (dept - 1) * s.goods;
      const double qty = serial ? 1 : xh % 3 + 1;
      const double je = qty * it.price;
      qtySum += qty;
      amount += je;
      cost += qty * it.cost;
      if (firstName.isEmpty()) firstName = it.name;
      lines.add({id, xh, it.code, it.barcode, it.name, it.sxbm, it.sxmc, serial ? stockColour(stockRow) : QString(),
                 serial && stockRow < s.stockRows ? stockSerial(stockRow) : QString(), it.unit, qty, it.price, 100,
                 it.price, je, 0, 0, je, it.cost, qty * it.cost, je - qty * it.cost, QStringLiteral("F"),
                 QStringLiteral("T"), QStringLiteral("T")});
    }
    const int partner = ticketPartner(s, t);
    // Tickets fill days kTicketsPerDay at a time, one minute apart, matching the day and order
    // ticketId encodes; every total column carries the whole amount.
    head.add({id, start.addDays(t / kTicketsPerDay).addSecs((t % kTicketsPerDay) * 60), partnerCode(partner),
              QStringLiteral("客户%1").arg(partner), departmentCode(dept), QStringLiteral("第%1门店").arg(dept),
              pad(t % kStaff + 1, 4), QStringLiteral("收银%1").arg(t % kStaff + 1), QStringLiteral("收银%1").arg(t % kStaff + 1),
              QStringLiteral("01"), QStringLiteral("现金"), qtySum, amount, amount, amount, amount, amount, 0, cost,
              amount - cost, QStringLiteral("销售[%1]").arg(firstName), QStringLiteral("POS%1").arg(dept),
              QStringLiteral("零售"), QStringLiteral("T")});
  }
  head.finish();
  lines.finish();
}

void fillMemberLevels(db::Database& d) {
  BulkInsert ins(d, QStringLiteral("BM_HYJB"), {"BM", "MC", "JG", "ZK", "SB_FLAG", "SJ_FLAG", "SX", "XX"});
  for (int i = 0; i < kMemberLevels; ++i)
    ins.add({pad(i + 1, 2), QString::fromUtf8(kLevels[i].name), QStringLiteral("会员价"), kLevels[i].zk, QStringLiteral("F"),
             QStringLiteral("T"), kLevels[i].sx, kLevels[i].xx});
  ins.finish();
}

void fillDepartmentPrices(db::Database& d, const Sizes& s, const std::vector<GoodsItem>& goods) {
  BulkInsert ins(d, QStringLiteral("SP_PRICE"), {"BMBM", "SPBM", "CBJJ", "PFJ", "LSJ", "HYJ", "P1", "P2", "P3", "P4", "P5"});
  for (int dept = 1; dept <= kStockDepartments; ++dept)
    for (int g = 0; g < s.goods; ++g) {
      if (!hasDepartmentPrice(dept, g)) continue;
      const GoodsItem& it = goods[size_t(g)];
      // A quarter of the department and goods pairs get a price of (100 - dept)%: price 1105 in
      // department 2 gives round(1082.9) = 1083.
      const double lsj = std::round(it.price * (100 - dept) / 100);
      ins.add({departmentCode(dept), it.code, it.cost, std::round(lsj * 0.9), lsj, std::round(lsj * 0.95), lsj, 0, 0, 0, 0});
    }
  ins.finish();
}

void fillSpecialPrices(db::Database& d, const Sizes& s, const std::vector<GoodsItem>& goods) {
  BulkInsert head(d, QStringLiteral("TJD_ZB"), {"ID", "RQ", "BMBM", "SSSJ1", "SSSJ2", "SH"});
  BulkInsert lines(d, QStringLiteral("TJD_MX"), {"ID", "XH", "SPBM", "CBJJ", "PFJ", "LSJ", "HYJ", "P1", "P2", "P3", "P4", "P5"});
  const int docs = specialDocuments(s);
  for (int k = 0; k < docs; ++k) {
    const QString id = specialDocId(k);
    // Written the day before the window opens; every fourth document uses "%" as its department,
    // and every tenth is left unapproved.
    head.add({id, QDateTime(specialFrom(k).addDays(-1), QTime(10, 0)), specialDepartment(k),
              QDateTime(specialFrom(k), QTime(0, 0)), QDateTime(specialTo(k), QTime(0, 0)),
              specialApproved(k) ? QStringLiteral("T") : QStringLiteral("F")});
    for (int line = 0; line < kSpecialLines; ++line) {
      const GoodsItem& it = goods[size_t(specialGoods(s, k, line))];
      // Each line sells at 85% of the goods price, rounded.
      const double lsj = std::round(it.price * 0.85);
      lines.add({id, line + 1, it.code, it.cost, std::round(lsj * 0.9), lsj, std::round(lsj * 0.95), 0, 0, 0, 0, 0});
    }
  }
  head.finish();
  lines.finish();
}

}  // namespace

// ---------------------------------------------------------------- sizes and rows by index

Sizes Sizes::fromEnvironment() {
  Sizes s;
  bool ok = false;
  // Applied only when the value parses, is positive and is not 1; each count rounds and stays at
  // least 1.
  const double f = qEnvironmentVariable("TILL_BENCH_SCALE").toDouble(&ok);
  if (ok && f > 0 && f != 1) {
    s.goods = scaled(s.goods, f);
    s.stockRows = scaled(s.stockRows, f);
    s.salesLines = scaled(s.salesLines, f);
    s.partners = scaled(s.partners, f);
  }
  return s;
}

QString Sizes::tag() const {
  // Eight hex digits of a SHA-1 of the four counts, so each scale caches its own set.
  const QByteArray key = QStringLiteral("%1/%2/%3/%4").arg(goods).arg(stockRows).arg(salesLines).arg(partners).toUtf8();
  return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(8));
}

QString departmentCode(int d) { return d == 0 ? QStringLiteral("01") : QStringLiteral("01") + pad(d, 2); }

QString goodsCategoryCode(int leaf) {
  // Leaf 347 gives "04", "05", "08", so "040508".
  return pad(leaf / 100 + 1, 2) + pad((leaf / 10) % 10 + 1, 2) + pad(leaf % 10 + 1, 2);
}

// Rounds up so g / perLeaf stays below kLeafCategories for every g.
int goodsPerLeaf(const Sizes& s) { return (s.goods + kLeafCategories - 1) / kLeafCategories; }

QString goodsCode(const Sizes& s, int g) {
  const int perLeaf = goodsPerLeaf(s);
  // The leaf's code and a four-digit position in the leaf.
  return goodsCategoryCode(g / perLeaf) + pad(g % perLeaf + 1, 4);
}

// "69" and g + 10000000 padded to eleven digits: g = 5 gives "6900010000005".
QString goodsBarcode(int g) { return QStringLiteral("69") + pad(qint64(g) + 10000000, 11); }

// Leaves below 100 are top category 0, the goods makeGoods gives handset prices from kKinds[0].
bool isHandset(const Sizes& s, int g) { return g / goodsPerLeaf(s) < 100; }

int stockGoods(const Sizes& s, int r) { return r % s.goods; }

QString stockDepartment(const Sizes& s, int r) { return departmentCode(1 + (r / s.goods) % kStockDepartments); }

QString stockSerial(int r) { return QStringLiteral("86") + pad(r, 13); }

QString stockColour(int r) { return pad(r % 3 + 1, 3); }

int partnerKind(int p) {
  const int m = p % 20;
  // Of every twenty partners, one is kind 1, two kind 2, twelve kind 3 and five kind 4.
  return m == 0 ? 1 : m <= 2 ? 2 : m <= 14 ? 3 : 4;
}

QString partnerCode(int p) { return partnerCategoryCode(partnerKind(p), p % 5 + 1) + pad(p, 5); }

// Even tickets go to kWalkInPartner, odd ones to t * 13 % partners.
int ticketPartner(const Sizes& s, int t) { return t % 2 == 0 ? kWalkInPartner : int(qint64(t) * 13 % s.partners); }

int ticketGoods(const Sizes& s, int t, int xh) { return int((qint64(t) * kLinesPerTicket + xh) * 7919 % s.goods); }

// Member m is the (m % 12)-th of the twelve kind-3 partners in block m / 12: m = 13 gives 24, and
// 24 % 20 = 4 is kind 3.
int memberPartner(int m) { return (m / 12) * 20 + 3 + m % 12; }

double memberPoints(int p) { return double(qint64(p) * 37 % 12000); }

QString memberCard(int p) { return QStringLiteral("C") + pad(p, 9); }

// "13", one digit and eight more: eleven characters.
QString partnerMobile(int p) { return QStringLiteral("13%1%2").arg(p % 10).arg(pad(qint64(p) * 37 % 100000000, 8)); }

double memberCardBalance(int p) { return 200 + (p % 10) * 100; }

// Walks down from the highest level and takes the first whose sx the points reach: 3500 gives
// "03", anything under 1000 "01".
QString memberLevel(double points) {
  for (int i = kMemberLevels - 1; i > 0; --i)
    if (points >= kLevels[i].sx) return pad(i + 1, 2);
  return QStringLiteral("01");
}

bool hasDepartmentPrice(int d, int g) { return (g + d) % 4 == 0; }

int specialDocuments(const Sizes& s) { return std::max(1, s.goods * 2 / kSpecialLines); }

QString specialDocId(int k) { return QStringLiteral("TJ") + pad(k + 1, 8); }

// Line i = k * kSpecialLines + line runs over twice the goods; as 7919 is a prime, i and i + goods
// (about half the documents apart) name the same goods and no other line does.
int specialGoods(const Sizes& s, int k, int line) {
  return int((qint64(k) * kSpecialLines + line) * 7919 % s.goods);
}

QString specialDepartment(int k) { return k % 4 == 0 ? QStringLiteral("%") : departmentCode(1 + k % kStockDepartments); }

QDate specialFrom(int k) { return QDate(2023, 1, 1).addDays(k % 730); }

QDate specialTo(int k) { return specialFrom(k).addDays(29); }

bool specialApproved(int k) { return k % 10 != 9; }

QString ticketId(int t) {
  // Within a day, inDay maps to one pair of staff number and sequence, so ids never repeat across
  // tickets.
  const QDate day = QDate(2023, 1, 1).addDays(t / kTicketsPerDay);
  const int inDay = t % kTicketsPerDay;
  return day.toString(QStringLiteral("yyMMdd")) + pad(inDay % kStaff + 1, 2) + pad(inDay / kStaff + 1, 4);
}

// ---------------------------------------------------------------- bulk inserts

BulkInsert::BulkInsert(db::Database& db, const QString& table, const QStringList& columns)
    : db_(db), columns_(int(columns.size())) {
  // The table name goes into the SQL text as it is, so it must be an identifier; column names go
  // through the dialect.
  if (!db::isIdentifier(table)) throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("非法的表名[%1]").arg(table));
  QStringList names;
  for (const QString& c : columns) names << db::sqlColumnName(c, db.dialect());
  head_ = QStringLiteral("insert into %1 (%2) values ").arg(table, names.join(u','));
  QStringList marks;
  for (int i = 0; i < columns_; ++i) marks << QStringLiteral("?");
  rowMarks_ = QLatin1Char('(') + marks.join(u',') + QLatin1Char(')');
  // SQLite runs one prepared single-row statement per row (its cost grows with the number of
  // values in one statement); the server takes many rows to a statement.
  batch_ = db.engine() == Engine::SQLite;
  // The server takes 6000 / columns rows a statement, between 1 and 200: 21 columns give 285, so
  // 200; 40 columns would give 150.
  rowsPerStatement_ = batch_ ? 2000 : std::clamp(6000 / std::max(columns_, 1), 1, 200);
}

void BulkInsert::add(const QVariantList& row) {
  if (row.size() != columns_) throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("字段个数不符"));
  if (batch_) rows_.push_back(row);
  else pending_ << row;
  // Only full statements are written here; finish writes the rest.
  if (++pendingRows_ == rowsPerStatement_) flush();
}

void BulkInsert::flush() {
  // Nothing to write after an exact multiple of the batch size.
  if (pendingRows_ == 0) return;
  if (batch_) {
    db_.execBatch(head_ + rowMarks_, rows_);
    rows_.clear();
  } else {
    QString sql = head_;
    sql.reserve(head_.size() + pendingRows_ * (rowMarks_.size() + 1));
    for (int i = 0; i < pendingRows_; ++i) {
      if (i) sql += QLatin1Char(',');
      sql += rowMarks_;
    }
    db_.exec(sql, pending_);
    pending_.clear();
  }
  pendingRows_ = 0;
}

void BulkInsert::finish() { flush(); }

// ---------------------------------------------------------------- generating and caching

void generate(db::Database& d, const Sizes& s) {
  // Generation skips SQLite's disk syncs on this connection; the set only gets its final name
  // after it is complete.
  if (d.engine() == Engine::SQLite) d.exec(QStringLiteral("PRAGMA synchronous=OFF"));
  QElapsedTimer all;
  all.start();
  std::fprintf(stderr, "Generating the bench account set on %s (%d goods, %d stock rows, %d sales lines, %d partners)\n",
               qPrintable(db::engineName(d.engine())), s.goods, s.stockRows, s.salesLines, s.partners);
  // Empties every table the fills write, so generating again over existing rows does not duplicate
  // them.
  for (const char* t : {"BM_BM", "BM_YG", "BM_SPLB", "BM_SP", "KC_KCDTB", "BM_DWLB", "BM_WLDW", "XSD_ZB", "XSD_MX",
                        "BM_HYJB", "SP_PRICE", "TJD_ZB", "TJD_MX", "HY_CARD"})
    d.exec(QStringLiteral("delete from ") + QLatin1String(t));
  const std::vector<GoodsItem> goods = makeGoods(s);
  // Each group commits on its own, and its time includes the commit.
  timed("departments, staff", [&] { inTransaction(d, [&] { fillDepartmentsAndStaff(d); }); });
  timed("goods categories, goods", [&] { inTransaction(d, [&] { fillGoodsCategories(d); fillGoods(d, s, goods); }); });
  timed("stock", [&] { inTransaction(d, [&] { fillStock(d, s, goods); }); });
  timed("partners", [&] { inTransaction(d, [&] { fillPartners(d, s); fillMemberCards(d, s); }); });
  timed("sales tickets and lines", [&] { inTransaction(d, [&] { fillSales(d, s, goods); }); });
  timed("member levels", [&] { inTransaction(d, [&] { fillMemberLevels(d); }); });
  timed("department prices", [&] { inTransaction(d, [&] { fillDepartmentPrices(d, s, goods); }); });
  timed("special prices", [&] { inTransaction(d, [&] { fillSpecialPrices(d, s, goods); }); });
  progress("total", all);
}

db::ConnectParams ensureAccountSet(Engine engine, const Sizes& sizes) {
  const QString name = setName(sizes);
  if (engine == Engine::SQLite) {
    db::ConnectParams p;
    p.engine = Engine::SQLite;
    p.file = QDir(cacheDir()).filePath(name + QStringLiteral(".db"));
    QLockFile lock(p.file + QStringLiteral(".lock"));
    // A stale time of 0 never breaks another run's lock, so a long generation elsewhere is waited
    // for; after the lock, the file check sees a set that run has finished.
    lock.setStaleLockTime(0);
    lock.lock();
    if (!QFile::exists(p.file)) {
      // Building under ".new" and renaming at the end means an interrupted run never leaves a
      // partial set under the final name; a leftover ".new" is removed first.
      const QString tmp = p.file + QStringLiteral(".new");
      QFile::remove(tmp);
      {
        db::Database d;
        db::ConnectParams tp = p;
        tp.file = tmp;
        QString err;
        if (!d.open(tp, &err)) throw db::DbError(db::DbError::Kind::Connect, err);
        createSchema(d);
        generate(d, sizes);
        // Moves the write-ahead log into the main file before the connection closes, so the
        // renamed file holds the whole set.
        d.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
      }
      if (!QFile::rename(tmp, p.file)) throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("cannot keep ") + p.file);
    }
    return p;
  }

  db::ConnectParams admin;
  admin.engine = Engine::PostgreSQL;
  admin.host = qEnvironmentVariable("TILL_BENCH_PGHOST");
  if (admin.host.isEmpty())
    throw db::DbError(db::DbError::Kind::Connect, QStringLiteral("no PostgreSQL for the benchmarks: run bench/run.sh"));
  admin.port = qEnvironmentVariableIntValue("TILL_BENCH_PGPORT");
  // 5432 when TILL_BENCH_PGPORT is unset or not positive.
  if (admin.port <= 0) admin.port = 5432;
  admin.user = qEnvironmentVariable("TILL_BENCH_PGUSER");
  admin.password = qEnvironmentVariable("TILL_BENCH_PGPASSWORD");
  admin.database = QStringLiteral("postgres");
  db::Database a;
  QString err;
  // Making the large set waits for the other runs' and runs statements of minutes.
  db::ConnectParams patient = admin;
  patient.answerTimeoutMs = 0;
  patient.idleInTransactionMs = 0;
  if (!a.open(patient, &err)) throw db::DbError(db::DbError::Kind::Connect, err);
  // A session lock serialising runs that check for and build the set; the check below then sees a
  // database another run has finished.
  a.query(QStringLiteral("select pg_advisory_lock(774412)"));
  if (a.scalar(QStringLiteral("select 1 from pg_database where datname=?"), {name}).isNull()) {
    const QString tmp = name + QStringLiteral("_new");
    // Drops a leftover temporary database from an interrupted build before making a fresh one.
    db::dropPostgresDatabase(a, tmp);
    db::createPostgresDatabase(a, tmp);
    {
      db::Database d;
      db::ConnectParams p = patient;
      p.database = tmp;
      if (!d.open(p, &err)) throw db::DbError(db::DbError::Kind::Connect, err);
      createSchema(d);
      generate(d, sizes);
    }
    // The block above closed the temporary database's connection first, as PostgreSQL refuses to
    // rename a database that has connections.
    a.exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(tmp, name));
  }
  a.query(QStringLiteral("select pg_advisory_unlock(774412)"));
  // Returned from admin, not patient, so the benchmarks keep the usual timeouts.
  db::ConnectParams p = admin;
  p.database = name;
  return p;
}

std::vector<Engine> availableEngines() {
  std::vector<Engine> out{Engine::SQLite};
  // PostgreSQL only when TILL_BENCH_PGHOST names a host.
  if (!qEnvironmentVariable("TILL_BENCH_PGHOST").isEmpty()) out.push_back(Engine::PostgreSQL);
  return out;
}

namespace {
std::map<Engine, std::unique_ptr<db::Database>>& openDatabases() {
  // One connection per engine for the whole process; closeBenchDatabases clears the map to close
  // them.
  static std::map<Engine, std::unique_ptr<db::Database>> open;
  return open;
}
}  // namespace

void closeBenchDatabases() { openDatabases().clear(); }

db::Database& benchDatabase(Engine engine) {
  // operator[] adds an empty slot; if opening throws, the slot stays empty and the next call tries
  // again.
  auto& slot = openDatabases()[engine];
  if (!slot) {
    const db::ConnectParams p = ensureAccountSet(engine);
    auto d = std::make_unique<db::Database>();
    QString err;
    if (!d->open(p, &err)) throw db::DbError(db::DbError::Kind::Connect, err);
    // As a shop's account set is upgraded: the indexes and search structures made since the set
    // was generated, and the statistics the upgrade gathers (the generator gathers none).
    db::upgradeLookupIndexes(*d);
    slot = std::move(d);
  }
  return *slot;
}

}  // namespace till::bench
