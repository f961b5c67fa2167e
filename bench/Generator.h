#pragma once
// The large account set the benchmarks run on, on either engine: the catalogue's tables with the
// demo rows, then 200,000 goods in a three-level category tree, 1,000,000 stock rows, 200,000
// sales tickets with 1,000,000 lines, 50,000 partners in categories (members with points, a level
// and a card balance), departments and staff, department prices and special-price documents.
// It is generated once and kept: a SQLite file in the bench cache folder, a database on the
// PostgreSQL server of bench/run.sh; a changed catalogue, generator or size makes a new one.
// Every row follows from its index (the functions below), so a benchmark can name existing
// goods, serials and partners without reading them first. See bench/README.md.

#include "core/db/Database.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <vector>

namespace till::bench {

using db::Engine;

struct Sizes {
  int goods = 200000;        // in 1,000 leaf categories (10 top × 10 × 10)
  int stockRows = 1000000;   // KC_KCDTB: each goods item in up to kStockDepartments departments
  int salesLines = 1000000;  // XSD_MX, kLinesPerTicket per XSD_ZB ticket
  int partners = 50000;      // BM_WLDW in 20 categories of the four kinds
  // The sizes scaled by TILL_BENCH_SCALE (e.g. 0.05 for a quick run; default 1).
  static Sizes fromEnvironment();
  QString tag() const;  // part of the cached set's name
};

inline constexpr int kDepartments = 20;       // "01" head office, "0101".."0119" shops
inline constexpr int kStockDepartments = 5;   // stock is kept in the shops "0101".."0105"
inline constexpr int kStaff = 50;             // "0001".."0050", staff id "01".."50"
inline constexpr int kLinesPerTicket = 5;
inline constexpr int kTicketsPerDay = 500;    // tickets from 2023-01-01 on
inline constexpr int kLeafCategories = 1000;

// ---- what the rows are, by index
QString departmentCode(int d);       // 0: "01"; d ≥ 1: "01" + two digits
QString goodsCategoryCode(int leaf);  // leaf 0..999 → "010101".."101010"
int goodsPerLeaf(const Sizes& s);
QString goodsCode(const Sizes& s, int g);  // leaf code + four-digit number
QString goodsBarcode(int g);          // 13 digits
bool isHandset(const Sizes& s, int g);  // the goods of top category "01" (the first tenth)
// Stock row r: goods r % goods, department departmentCode(1 + r / goods); a handset's row
// holds one serial (stockSerial(r)) in colour "001".."003", other goods none.
int stockGoods(const Sizes& s, int r);
QString stockDepartment(const Sizes& s, int r);
QString stockSerial(int r);
QString stockColour(int r);  // of a handset's row
QString partnerCode(int p);  // category code (kind + "0" + 1..5) + five digits
int partnerKind(int p);      // 1 supplier 5%, 2 dealer 10%, 3 member 60%, 4 customer 25%
QString partnerMobile(int p);  // SJ, 11 digits, one per partner
QString ticketId(int t);
// Ticket t is sold to partnerCode(ticketPartner(s, t)): the even tickets to the walk-in customer
// kWalkInPartner (an ordinary customer; a shop sells most tickets to it), the odd ones spread
// over all partners. Its line xh (1..kLinesPerTicket) holds goods ticketGoods(s, t, xh).
inline constexpr int kWalkInPartner = 15;  // "40100015", kind 4
int ticketPartner(const Sizes& s, int t);
int ticketGoods(const Sizes& s, int t, int xh);

// Members (partner kind 3) hold points, a level of kMemberLevels and a stored-value card with a
// balance of at least 200; the other partners a receivable (dealers, customers) or a payable
// (suppliers). WLYE is true for every row.
inline constexpr int kMemberLevels = 5;  // BM_HYJB "01".."05", points 0-1000-3000-6000-10000-open
int memberPartner(int m);                // the partner index of the m-th member
double memberPoints(int p);              // LJJF; DXJF is a quarter of it
double memberCardBalance(int p);         // CARD_YE (= YUSYE)
QString memberCard(int p);               // the member's card in use (HY_CARD), valid to 2099
QString memberLevel(double points);      // the level whose points range holds `points`

// Department prices (SP_PRICE): the stock departments d = 1..kStockDepartments
// (departmentCode(d)) price a quarter of the goods each.
bool hasDepartmentPrice(int d, int g);

// Special-price documents (TJD_ZB/TJD_MX): specialDocuments(s) documents of kSpecialLines lines;
// every goods is on two of them, with validities far apart. Document k is for
// specialDepartment(k) ("%" every department, else a stock department), valid from
// specialFrom(k) to specialTo(k) (whole days), approved unless k % 10 == 9.
inline constexpr int kSpecialLines = 100;
int specialDocuments(const Sizes& s);
QString specialDocId(int k);
int specialGoods(const Sizes& s, int k, int line);  // line 0..kSpecialLines-1
QString specialDepartment(int k);
QDate specialFrom(int k);
QDate specialTo(int k);
bool specialApproved(int k);
// Search texts that hit about a tenth of the goods names and a quarter of the partner addresses.
inline constexpr const char* kGoodsFilterText = "星辰";
inline constexpr const char* kPartnerFilterText = "城东";

// ---- the cached account sets
// Connection parameters of the generated set for the engine, generating it first when it is not
// in the cache. PostgreSQL needs TILL_BENCH_PGHOST, TILL_BENCH_PGPORT, TILL_BENCH_PGUSER and
// TILL_BENCH_PGPASSWORD (bench/run.sh sets them); the SQLite file lives in TILL_BENCH_CACHE.
db::ConnectParams ensureAccountSet(Engine engine, const Sizes& sizes = Sizes::fromEnvironment());
// The engines this run can use: SQLite always, PostgreSQL when its server is configured.
std::vector<Engine> availableEngines();
// One open connection per engine for the benchmarks (generating the set on first use).
db::Database& benchDatabase(Engine engine);
// Closes them (before the application object goes).
void closeBenchDatabases();

// Fills a database that holds the catalogue's tables with the demo rows (what ensureAccountSet
// does after creating them). Prints its progress to stderr.
void generate(db::Database& db, const Sizes& sizes);

// Bulk inserts inside the caller's transaction, every value bound: rows are collected and
// written many to a statement (PostgreSQL) or as a batch of one prepared statement (SQLite).
class BulkInsert {
 public:
  BulkInsert(db::Database& db, const QString& table, const QStringList& columns);
  void add(const QVariantList& row);
  void finish();  // writes what is left; call before the transaction commits

 private:
  void flush();
  db::Database& db_;
  QString head_;
  QString rowMarks_;
  int columns_;
  int rowsPerStatement_;
  bool batch_;
  QVariantList pending_;            // multi-row statements: the values of the rows so far
  std::vector<QVariantList> rows_;  // batches: the rows so far
  int pendingRows_ = 0;
};

}  // namespace till::bench
