#include "frontdesk/returns/ReturnTicket.h"

#include "core/AppState.h"
#include "core/db/Dialect.h"
#include "core/db/Search.h"
#include "core/keys/DocumentKeys.h"
#include "core/rules/DocNumbers.h"
#include "core/rules/LineCalc.h"
#include "core/rules/Numbers.h"
#include "core/rules/Rights.h"
#include "core/ui/Messages.h"
#include "core/ui/MsgBox.h"
#include "frontdesk/returns/ReturnSettlement.h"
#include "frontdesk/sales/SalesLineEntry.h"
#include "frontdesk/sales/SalesTotals.h"
#include "frontdesk/stock/StockMove.h"

#include <QSet>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

using Focus = SalesTicketUi::Focus;

namespace {

const QString kPrintDJ = u"PrintDJ"_s;

QString PointsText(double points) { return QString::number(points, 'f', app().settings.PointsDecimals); }

QString serialInStockText(const QStringList& serials) {
  return u"串号卡号["_s + serials.join(u',') + u"]已在库存中，不能退货！"_s;
}

// ---------------------------------------------------------------- the approval's transaction

void bookReturnOnce(db::Database& db, const ReturnBooking& b, const std::function<void(db::Database&)>& beforeCommit) {
  db::Database::Transaction tx(db);
  // Against a sales ticket no more is taken back than it sold less what its returns took, for no
  // more than the lines' shares of what it took; its header is locked first (the tickets in
  // number order), so a second return of it waits and counts this one.
  double reduction = 0, points = b.freePoints;
  for (const auto& [sale, lines] : b.referenced) {
    const SoldTicket sold = ReadSoldTicket(db, sale, b.ticketId, true);
    if (const QString refusal = ShareRefusal(sold, lines, reduction); !refusal.isEmpty())
      throw db::DbError(db::DbError::Kind::Conflict, refusal);
    points += PointsLeft(sold);
  }
  if (const QString refusal = ReductionRefusal(b.referenced, b.reduction, reduction); !refusal.isEmpty())
    throw db::DbError(db::DbError::Kind::Conflict, refusal);
  if (const QString refusal = PointsRefusal(b.referenced, b.member.BCJF, points); !refusal.isEmpty())
    throw db::DbError(db::DbError::Kind::Conflict, refusal);
  // No negative-stock test; a stock row the return creates is dated with the return.
  StockMoveOptions options;
  options.negative = NegativeStock::Allowed;
  options.newRowDate = b.date;
  options.writeColourName = true;
  // The customer, then the goods and the stock rows (with every row of a returned serial when
  // repeats are refused: a serial in stock anywhere is refused, and a second till returning it at
  // the same moment waits and finds it back in stock) in key order, as the sale takes them: no
  // deadlock between the two.
  AuditAndBookCustomer(db, u"XTD_ZB"_s, b.ticketId, b.auditor,
                       {b.customerCode, b.memberCustomer, u"YINFYE"_s, b.unsettled, b.member, MemberAccountMode::Reverse},
                       [&] {
                         // The goods and the stock rows are read (and locked) in one round trip.
                         const db::Database::ReadAhead reads(
                             db, HoldAndMoveReads(db, b.goods, b.stockDept, b.lines, b.refuseRepeatedSerials));
                         HoldLineGoods(db, b.goods, u"审核"_s);
                         MoveStockLines(db, b.stockDept, b.lines, StockDirection::In, u"审核"_s, options,
                                        b.refuseRepeatedSerials);
                       });
  // The points taken back must still be there: spent on another till since the return was saved,
  // they refuse it (saved again, the return takes what is left).
  if (b.memberCustomer && b.member.BCJF > 0) {
    const db::Rows m = db.query(u"select BM,MC,SYJF from BM_WLDW where BM=? and DWLX=3"_s, {b.customerCode});
    if (!m.empty() && RoundDecimals(app().settings.PointsDecimals, QString(), m.number(0, u"SYJF"_s)) < 0)
      throw db::DbError(db::DbError::Kind::Conflict,
                        m.text(0, u"MC"_s) + u'(' + m.text(0, u"BM"_s) + u")的[剩余积分]不足以扣回本单积分("_s +
                            PointsText(b.member.BCJF) + u")！"_s);
  }
  if (beforeCommit) beforeCommit(db);
  tx.commit();
}

}  // namespace

void BookReturn(db::Database& db, const ReturnBooking& b, const std::function<void(db::Database&)>& beforeCommit) {
  db.retryOnContention([&] { bookReturnOnce(db, b, beforeCommit); });
}

// ---------------------------------------------------------------- creation

ReturnTicket::ReturnTicket(SalesTicketUi* ui, ReturnDialogs* dialogs, TicketPrinter* printer, db::Database& db)
    : dialogs_(dialogs ? dialogs : &defaultDialogs_), ticket_(ui, printer, db, TicketKind::Return()) {}

void ReturnTicket::installHooks() {
  db::RowSet& l = ticket_.lines();
  l.setTextHook(u"SPBM"_s, [this](db::RowSet& rs, int row, int, const QString& text) {
    rs.setCurrentRow(row);
    if (!text.isEmpty()) LookupGoods(text, 2);
  });
  // A serial typed into the grid is taken unless it is in stock already (the approval checks it
  // against the stock again).
  l.setTextHook(u"CHKH"_s, [this](db::RowSet& rs, int row, int col, const QString& text) {
    if (keptFromSale(row, u"串号卡号"_s)) return;
    if (const QStringList refused = serialsInStock({text}); !refused.isEmpty()) {
      ui::warning(serialInStockText(refused), u"提示："_s, ticket_.ui().window());
      ticket_.ui().focus(Focus::StepBack);
      return;
    }
    rs.setValue(row, col, text);
  });
  // A line copied from a sales ticket takes back no more than the ticket has left.
  l.setTextHook(u"SL"_s, [this](db::RowSet& rs, int row, int col, const QString& text) { quantityText(rs, row, col, text); });
  // It keeps the ticket's prices, discount, tax and flags: what is paid back follows from them.
  for (const auto& [name, column] : LineRecalcColumns()) {
    const QString field = QString::fromLatin1(name);
    if (field == u"SL" || field == u"ZP") continue;
    const QString label = lineColumnLabel(column);
    if (column == LineColumn::ZK)
      l.setTextHook(field, [this, label](db::RowSet& rs, int row, int, const QString& text) {
        if (keptFromSale(row, label)) return;
        rs.setCurrentRow(row);
        ticket_.entry().DiscountText(text);
      });
    else
      l.setTextHook(field, [this, label](db::RowSet& rs, int row, int col, const QString& text) {
        if (!keptFromSale(row, label)) LineNumberText(rs, row, col, text);
      });
  }
  for (const auto& [field, label] : {std::pair{u"ZP"_s, u"赠品"_s}, std::pair{u"DZ"_s, u"打折"_s}, std::pair{u"JF"_s, u"积分"_s}})
    l.setTextHook(field, [this, label](db::RowSet& rs, int row, int col, const QString& text) {
      if (!keptFromSale(row, label)) rs.setValue(row, col, text);
    });
  // The line's cost stays what the goods or the copied sale gave it.
  l.setChangeHook(u"YSBM"_s, {});
  ticket_.totals().BeforeTotals = [this] { applyShares(); };
  ticket_.totals().PointsAtMost = [this] { return pointsAtMost(); };
}

bool ReturnTicket::keptFromSale(int row, const QString& label) {
  const QString sale = ticket_.lines().text(row, u"ID_XSD"_s);
  if (sale.isEmpty()) return false;
  ui::warning(u"该行商品参考销售单["_s + sale + u"]退货，不能修改["_s + label + u"]！"_s, u"提示："_s,
              ticket_.ui().window());
  return true;
}

void ReturnTicket::quantityText(db::RowSet& rs, int row, int col, const QString& text) {
  const QString sale = rs.text(row, u"ID_XSD"_s);
  if (!sale.isEmpty()) {
    // A copied cash-off line goes back with its goods, as it was sold.
    if (IsCashOffLine(rs, row) && keptFromSale(row, u"数量"_s)) return;
    if (const std::optional<double> typed = parsePlainDecimal(QStringView(text).trimmed())) {
      if (ShowRefusal(ticket_.ui().window(), LineQuantityRefusal(rs, row, *typed))) return;
      // What the ticket has left, less what the other lines of this return take of it.
      std::vector<ReferencedLine> lines = ReferencedLines(rs)[sale];
      for (ReferencedLine& x : lines)
        if (x.row == row) x.quantity = *typed;
      if (ShowRefusal(ticket_.ui().window(), ShareOut(soldTicket(sale), lines).refusal)) return;
    }
  }
  LineNumberText(rs, row, col, text);
}

const SoldTicket& ReturnTicket::soldTicket(const QString& id, bool fresh) {
  auto it = sold_.find(id);
  if (it == sold_.end() || fresh)
    it = sold_.insert_or_assign(id, ReadSoldTicket(ticket_.database(), id, ticket_.TicketId)).first;
  return it->second;
}

void ReturnTicket::applyShares() {
  if (!editing()) return;
  db::RowSet& l = ticket_.lines();
  const auto keep = [&l](int row, const QString& field, const QVariant& v) {
    const bool number = l.field(field).type == db::FieldType::Decimal;
    if (number ? RoundDecimals(6, QString(), l.number(row, field) - db::toNumber(v)) != 0 || l.value(row, field).isNull()
               : l.text(row, field) != v.toString())
      l.setValue(row, field, v);
  };
  double reduction = 0;
  {
    GuardOff off(ticket_.RecalcOn);
    for (const auto& [sale, lines] : ReferencedLines(l)) {
      const SoldTicket& sold = soldTicket(sale);
      const ReturnShares shares = ShareOut(sold, lines);
      for (size_t k = 0; k < lines.size(); ++k) {
        const ReturnShares::Line& x = shares.lines[k];
        if (x.sold < 0) continue;
        const int row = lines[k].row;
        for (const char* c : {"YJ", "YJ_HS", "ZK", "DJ", "DJ_HS", "RT", "ZP", "DZ", "JF", "CBJJ"})
          keep(row, QString::fromLatin1(c), sold.rows.value(x.sold, QString::fromLatin1(c)));
        keep(row, u"JE"_s, x.je);
        keep(row, u"SE"_s, x.se);
        keep(row, u"HJ"_s, x.hj);
      }
      reduction += shares.reduction;
    }
  }
  // The reduction: the tickets' share, and what the cashier typed above it. A return just opened
  // keeps a larger reduction it was saved with.
  const double typed = ticket_.headerNumber(u"TJE"_s);
  const bool opened = shareTicket_ != ticket_.TicketId;
  if (opened) shareTicket_ = ticket_.TicketId;
  if (!opened && reduction == 0 && lastShare_ == 0) return;
  const double tje = RoundMoney(QString(), reduction + std::max(0.0, typed - (opened ? reduction : lastShare_)));
  lastShare_ = reduction;
  if (tje != typed) ticket_.setHeaderValue(u"TJE"_s, tje);
}

QString ReturnTicket::shareRefusal() {
  const ReferencedBySale referenced = ReferencedLines(ticket_.lines());
  double reduction = 0;
  for (const auto& [sale, lines] : referenced)
    if (const QString refusal = ShareRefusal(soldTicket(sale), lines, reduction); !refusal.isEmpty()) return refusal;
  return ReductionRefusal(referenced, ticket_.headerNumber(u"TJE"_s), reduction);
}

QStringList ReturnTicket::serialsInStock(const QStringList& serials) {
  QStringList asked;
  for (const QString& s : serials)
    if (!s.isEmpty() && !asked.contains(s)) asked << s;
  if (asked.isEmpty() || app().settings.ALLOW_Repeat) return {};
  QVariantList args;
  for (const QString& s : asked) args << s;
  const db::Rows found = ticket_.database().query(
      u"select distinct CHKH from KC_KCDTB where KCSL>0 and CHKH in ("_s +
          QStringList(QList<QString>(asked.size(), u"?"_s)).join(u',') + u')',
      args);
  QSet<QString> stocked;
  for (int r = 0; r < found.size(); ++r) stocked.insert(found.text(r, u"CHKH"_s));
  QStringList inStock;
  for (const QString& s : asked)
    if (stocked.contains(s)) inStock << s;
  return inStock;
}

double ReturnTicket::reductionShare() {
  double share = 0;
  for (const auto& [sale, lines] : ReferencedLines(ticket_.lines()))
    share += ShareOut(soldTicket(sale), lines).reduction;
  return RoundMoney(QString(), share);
}

void ReturnTicket::ReductionEntered() {
  if (!editing() || ReferencedLines(ticket_.lines()).empty()) return;
  const double share = reductionShare();
  if (RoundMoney(QString(), share - ticket_.headerNumber(u"TJE"_s)) <= 0) return;
  ticket_.setHeaderValue(u"TJE"_s, share);
  const QString amount = QString::number(share, 'f', 2);
  ui::warning(u"[调减]不能少于参考销售单分摊到本单的调减("_s + amount + u")，已改为"_s + amount + u"！"_s, u"提示："_s,
              ticket_.ui().window());
}

double ReturnTicket::freePoints() {
  const db::RowSet& l = ticket_.lines();
  double base = 0, rule = 0;
  for (int r = 0; r < l.rowCount(); ++r) {
    if (!l.text(r, u"ID_XSD"_s).isEmpty()) continue;
    const LinePoints p = PointsOfLine(l, r);
    base += p.base;
    rule += p.rule;
  }
  return base == 0 && rule == 0 ? 0 : EarnedPoints(base, rule, ticket_.DoublePoints);
}

double ReturnTicket::pointsAtMost() {
  const ReferencedBySale referenced = ReferencedLines(ticket_.lines());
  ticketsPoints_ = std::numeric_limits<double>::infinity();
  if (!referenced.empty()) {
    ticketsPoints_ = freePoints();
    for (const auto& [sale, lines] : referenced) ticketsPoints_ += PointsLeft(soldTicket(sale));
  }
  memberPoints_ = memberPointsHeld();
  return std::min(ticketsPoints_, memberPoints_);
}

double ReturnTicket::memberPointsHeld() {
  if (!ticket_.IsMember) return std::numeric_limits<double>::infinity();
  const db::Rows m = ticket_.database().query(u"select SYJF from BM_WLDW where BM=? and DWLX=3"_s,
                                              {ticket_.headerText(u"DWBM"_s)});
  if (m.empty()) return std::numeric_limits<double>::infinity();
  // The settlement's points given back come to him before the return's points are taken.
  return std::max(0.0, RoundDecimals(app().settings.PointsDecimals, QString(),
                                     m.number(0, u"SYJF"_s) + ticket_.headerNumber(u"DXJF"_s)));
}

void ReturnTicket::Create(const QString& number) {
  if (const IniFile* ini = app().DefaultIni.get()) PrintAfterApproval = ini->readBool(u"XTD_POS"_s, kPrintDJ, false);
  ticket_.Create(number);
  // The return's own lookups replace the sale's on the line columns (opening a return enters no
  // goods, so nothing ran through the sale's hooks yet).
  installHooks();
}

void ReturnTicket::Close() {
  if (IniFile* ini = app().DefaultIni.get()) ini->writeBool(u"XTD_POS"_s, kPrintDJ, PrintAfterApproval);
  ticket_.Close();
}

// ---------------------------------------------------------------- editing

bool ReturnTicket::departmentChosen() {
  if (CheckRequired(ticket_.ui().window(), ticket_.headerValue(u"BMBM"_s), u"部门"_s)) {
    ticket_.ui().focus(Focus::Department);
    return false;
  }
  return true;
}

void ReturnTicket::EntryBoxEnter(const QString& typed) {
  if (!editing()) return;
  const QString text = EntryBoxText(ticket_.kind(), typed);
  if (text.isEmpty()) {
    ticket_.ui().focus(ticket_.pos.BX ? Focus::Salesperson : Focus::FinalizeButton);
    return;
  }
  db::RowSet& l = ticket_.lines();
  if (l.currentRow() < 0) ticket_.entry().AppendLine();
  const int row = l.currentRow();
  if (IsPlusNumber(text)) {
    l.setText(row, u"SL"_s, text.mid(1));
  } else if (IsDecimalText(text) && !ticket_.rights.pricesReadOnly) {
    l.setText(row, TypedPriceColumn(), text);
  } else {
    const int rowsBefore = l.rowCount();
    if (!l.text(row, u"SPBM"_s).isEmpty()) ticket_.entry().AppendLine();
    LookupGoods(text, 3);
    ticket_.entry().TakeBackUnfilledLine(rowsBefore, row);
  }
}

bool ReturnTicket::LookupGoods(const QString& text, int mode) {
  if (!editing() || !departmentChosen()) return false;
  db::Database& db = ticket_.database();
  QString sql = u"select * from BM_SP where\n"_s;
  QVariantList args;
  if (mode == 1) {
    sql += u"BM=?"_s;
    args << text;
  } else {
    sql += u"(TM=? or BM=? or JP "_s + db.dialect().like() + u" ?)"_s;
    args << text << text << db::ContainsPattern(text);
  }
  sql += u"\nand QY_FLAG=? order by LB,BM"_s;
  args << u"T"_s;
  const db::Rows found = db.query(sql, args);
  SalesTicketUi& ui = ticket_.ui();
  if (found.empty()) {
    ui::warning(u"无符合条件的商品！"_s, u"提示："_s, ui.window());
    if (mode == 2) ui.focus(Focus::StepBack);
    return false;
  }
  int pick = 0;
  if (found.size() >= 2 && !ui.chooseGoodsRow(found, ticket_.PriceField, pick)) {
    if (mode == 2) ui.focus(Focus::StepBack);
    return false;
  }
  pick = std::clamp(pick, 0, found.size() - 1);
  db::RowSet& l = ticket_.lines();
  if (l.currentRow() < 0) ticket_.entry().AppendLine();
  const int row = l.currentRow();
  // A return that copies from sales tickets takes back their goods only, at their prices and
  // within what they have left.
  if (!ReferencedLines(l).empty()) {
    if (takeFromSale(row, found.text(pick, u"BM"_s), found.text(pick, u"MC"_s))) return true;
    if (mode == 2) ui.focus(Focus::StepBack);
    return false;
  }
  {
    GuardOff off(ticket_.RecalcOn);
    const auto take = [&](const char* to, const char* from) {
      l.setValue(row, QString::fromLatin1(to), found.value(pick, QString::fromLatin1(from)));
    };
    take("SPBM", "BM");
    take("SPTM", "TM");
    take("SPMC", "MC");
    for (const char* c : {"PZMC", "CDMC", "SXBM", "SXMC", "JLDW", "JFGZ"}) take(c, c);
    // What a goods item takes from the line it replaces would belong to the other goods.
    // and so would the sales ticket and line it was copied from.
    for (const char* c : {"YSBM", "YSMC", "CHKH", "DWBM", "DWMC", "ID_XSD"}) l.setValue(row, QString::fromLatin1(c), QString());
    l.setValue(row, u"XH_XSD"_s, QVariant());
    const auto flag = [&](const char* c) { return found.flag(pick, QString::fromLatin1(c)) ? u"T"_s : u"F"_s; };
    l.setValue(row, u"JF"_s, flag("JF_FLAG"));
    l.setValue(row, u"ZP"_s, flag("ZP_FLAG"));
    l.setValue(row, u"DZ"_s, flag("DZ_FLAG"));
    double rt = found.number(pick, u"RT"_s);
    if (rt == 0 && app().settings.RT > 0) rt = app().settings.RT;
    l.setValue(row, u"RT"_s, rt);
    l.setValue(row, u"SL"_s, 1);
    l.setValue(row, u"YJ"_s, QVariant());
    l.setValue(row, u"YJ_HS"_s, QVariant());
    l.setValue(row, u"CBJJ"_s, found.number(pick, u"JJ"_s));
    if (AllowColorInput(nullptr, l.text(row, u"SXBM"_s), false)) {
      const db::Rows colour =
          db.query(u"select BM,MC from BM_YS where QY_FLAG=? order by BM"_s + db.dialect().limit(1), {u"T"_s});
      if (!colour.empty()) {
        l.setValue(row, u"YSBM"_s, colour.text(0, u"BM"_s));
        l.setValue(row, u"YSMC"_s, colour.text(0, u"MC"_s));
      }
    }
    ticket_.LastGoodsName = found.text(pick, u"MC"_s);
  }
  ticket_.entry().PriceLine(row, true);
  return true;
}

void ReturnTicket::ChooseGoods() {
  if (!editing() || !departmentChosen()) return;
  QStringList codes;
  if (!dialogs_->chooseGoods(codes)) return;
  for (const QString& code : codes) {
    if (ticket_.entry().LineForPickedGoods() < 0) return;
    LookupGoods(code, 1);
  }
}

void ReturnTicket::EnterSerials() {
  if (!editing()) return;
  db::RowSet& l = ticket_.lines();
  const int row = l.currentRow();
  if (row < 0) return;
  if (CheckRequired(ticket_.ui().window(), l.value(row, u"SPBM"_s), u"商品编码"_s)) {
    ticket_.ui().focus(Focus::GridGoodsCode);
    return;
  }
  if (!AllowSerialInput(nullptr, l.text(row, u"SXBM"_s), false) || keptFromSale(row, u"串号卡号"_s)) return;
  QStringList serials;
  if (!dialogs_->enterSerials(l.text(row, u"CHKH"_s), serials) || serials.isEmpty()) return;
  // The serials in stock already are refused here, the others taken.
  if (const QStringList refused = serialsInStock(serials); !refused.isEmpty()) {
    ui::warning(serialInStockText(refused), u"提示："_s, ticket_.ui().window());
    for (const QString& s : refused) serials.removeAll(s);
    if (serials.isEmpty()) return;
  }
  {
    GuardOff off(ticket_.RecalcOn);
    const QVariantList before = ticket_.entry().LineValues(row);
    for (int i = 0; i < serials.size(); ++i) {
      const int target = i == 0 ? row : ticket_.entry().AppendLineWith(before);
      if (target < 0) break;
      l.setValue(target, u"CHKH"_s, serials.at(i));
      l.setValue(target, u"SL"_s, 1);
      RowSetLine line(l, target);
      RecalcLineFrom(u"SJ"_s, line);
    }
  }
  ticket_.RecalcOn = true;
  ticket_.totals().RecalcTotals(false);
}

void ReturnTicket::Reference() {
  if (!editing() || !departmentChosen()) return;
  QString number;
  if (!dialogs_->chooseReference(ticket_.StockDept, ticket_.headerText(u"DWBM"_s), number) || number.isEmpty())
    return;
  db::Database& db = ticket_.database();
  const db::Rows sale = db.query(u"select DWBM,DWMC,BMBM,JBRBM,SH from XSD_ZB where ID=?"_s, {number});
  if (sale.empty()) return;
  QWidget* w = ticket_.ui().window();
  // Only goods that were sold come back: a held ticket is no reference, and a ticket gives back
  // what it sold less what its returns (this one's lines included) already take, line by line
  // and serial by serial.
  if (WarnIf(w, sale.text(0, u"SH"_s) != u"T", u"销售单["_s + number + u"]还没有审核通过，不能作为参考单据！"_s))
    return;
  db::RowSet& l = ticket_.lines();
  const SoldTicket& sold = soldTicket(number, true);
  const ReturnShares here = ShareOut(sold, ReferencedLines(l)[number]);
  // The lines to copy with their quantities: every goods line with something left, and a
  // cash-off line not yet on the return while some of its goods come back and it is not all
  // given back yet.
  std::vector<std::pair<int, double>> copies;
  // After the copy the return holds all the ticket has left: of each goods item (not gifts) the
  // units its other returns did not take.
  std::map<QString, double> goodsBack;
  for (const SoldLine& s : sold.lines)
    if (!s.gift) goodsBack[s.goods] += s.quantity - s.backQuantity;
  for (size_t i = 0; i < sold.lines.size(); ++i) {
    const SoldLine& s = sold.lines[i];
    if (s.cashOff) {
      if (!here.taken[i] && RoundDecimals(4, QString(), goodsBack[s.goods]) > 0 &&
          RoundDecimals(2, QString(), s.hj - s.backHJ) != 0)
        copies.emplace_back(int(i), 0.0);
    } else if (here.left[i] > 0) {
      copies.emplace_back(int(i), here.left[i]);
    }
  }
  if (WarnIf(w, std::none_of(copies.begin(), copies.end(), [](const auto& c) { return c.second > 0; }),
             u"销售单["_s + number + u"]的商品已经全部退货！"_s))
    return;
  // A serial back in stock already is not taken back again, as when it is typed.
  QStringList serials;
  for (const auto& [i, quantity] : copies) serials << sold.lines[size_t(i)].serial;
  if (const QStringList refused = serialsInStock(serials); !refused.isEmpty()) {
    ui::warning(serialInStockText(refused), u"提示："_s, w);
    std::erase_if(copies, [&](const auto& c) { return refused.contains(sold.lines[size_t(c.first)].serial); });
    if (std::none_of(copies.begin(), copies.end(), [](const auto& c) { return c.second > 0; })) return;
  }
  // The department's rules empty the salesperson; the salesperson's give its name.
  ticket_.setHeaderValue(u"DWBM"_s, sale.value(0, u"DWBM"_s));
  ticket_.setHeaderValue(u"DWMC"_s, sale.value(0, u"DWMC"_s));
  ticket_.setHeaderValue(u"BMBM"_s, sale.value(0, u"BMBM"_s));
  ticket_.setHeaderValue(u"JBRBM"_s, sale.value(0, u"JBRBM"_s));
  ticket_.CardNo.clear();
  if (!ticket_.ReadCustomer(sale.text(0, u"DWBM"_s))) {
    ui::warning(u"参考单据中的客户不存在！"_s, u"提示："_s, w);
    return;
  }
  {
    GuardOff off(ticket_.RecalcOn);
    for (const auto& [i, quantity] : copies) {
      int row = l.currentRow();
      if (row < 0 || !l.text(row, u"SPBM"_s).isEmpty()) row = ticket_.entry().AppendLine();
      if (row < 0) break;
      copySoldLine(row, sold, size_t(i), quantity);
    }
  }
  l.setCurrentRow(0);
  ticket_.RecalcOn = true;
  ticket_.totals().RecalcTotals(false);
}

void ReturnTicket::copySoldLine(int row, const SoldTicket& sold, size_t i, double quantity) {
  db::RowSet& l = ticket_.lines();
  for (const char* c : {"SPBM", "SPTM", "SPMC", "PZMC", "CDMC", "SXBM", "SXMC", "YSBM", "YSMC", "JLDW",
                        "CHKH", "JFGZ", "DWBM", "DWMC", "YJ",   "YJ_HS", "ZK",  "DJ",  "DJ_HS", "JE",
                        "RT",   "SE",   "HJ",   "CBJJ", "ZP",   "DZ",   "JF"}) {
    const QString name = QString::fromLatin1(c);
    l.setValue(row, name, sold.rows.value(int(i), name));
  }
  // The amounts are the quantity's share of the line's (the totals put them in).
  l.setValue(row, u"SL"_s, quantity);
  l.setValue(row, u"ID_XSD"_s, sold.id);
  l.setValue(row, u"XH_XSD"_s, sold.lines[i].xh);
}

bool ReturnTicket::takeFromSale(int row, const QString& goods, const QString& name) {
  db::RowSet& l = ticket_.lines();
  ReferencedBySale referenced = ReferencedLines(l);
  QStringList sales;
  bool sold = false;
  for (auto& [sale, lines] : referenced) {
    sales << sale;
    // The line the goods go into gives back nothing of its own any more.
    std::erase_if(lines, [row](const ReferencedLine& x) { return x.row == row; });
    const SoldTicket& ticket = soldTicket(sale);
    const ReturnShares shares = ShareOut(ticket, lines);
    for (size_t i = 0; i < ticket.lines.size(); ++i) {
      const SoldLine& s = ticket.lines[i];
      if (s.goods != goods || s.gift || s.cashOff) continue;
      sold = true;
      if (shares.left[i] <= 0) continue;
      {
        GuardOff off(ticket_.RecalcOn);
        copySoldLine(row, ticket, i, std::min(1.0, shares.left[i]));
      }
      ticket_.RecalcOn = true;
      ticket_.LastGoodsName = name;
      ticket_.totals().RecalcTotals(false);
      return true;
    }
  }
  const QString list = sales.join(u',');
  ui::warning(sold ? u"销售单["_s + list + u"]的商品["_s + name + u"]已经全部退货！"_s
                   : u"商品["_s + name + u"]不是参考的销售单["_s + list + u"]中的商品，不能退货！"_s,
              u"提示："_s, ticket_.ui().window());
  return false;
}

bool ReturnTicket::DeleteLine(int row) {
  db::RowSet& l = ticket_.lines();
  if (!editing() || row < 0 || row >= l.rowCount()) return false;
  const QString sale = l.text(row, u"ID_XSD"_s), goods = l.text(row, u"SPBM"_s);
  const bool cashOff = !sale.isEmpty() && IsCashOffLine(l, row);
  // The lines of the same goods copied from the same ticket that are no gifts, but `except`.
  const auto goodsStay = [&](int except) {
    for (int r = 0; r < l.rowCount(); ++r)
      if (r != except && l.text(r, u"ID_XSD"_s) == sale && l.text(r, u"SPBM"_s) == goods && l.text(r, u"ZP"_s) != u"T")
        return true;
    return false;
  };
  if (cashOff && goodsStay(row)) {
    ui::warning(u"促销减现随商品一起退回，不能单独删除！"_s, u"提示："_s, ticket_.ui().window());
    return false;
  }
  if (!ticket_.entry().DeleteLine(row)) return false;
  if (sale.isEmpty() || cashOff || goodsStay(-1)) return true;
  // The last of its goods is gone: so is its cash-off.
  for (int r = l.rowCount() - 1; r >= 0; --r)
    if (l.text(r, u"ID_XSD"_s) == sale && l.text(r, u"SPBM"_s) == goods && IsCashOffLine(l, r)) l.deleteRow(r);
  ticket_.totals().RecalcTotals(false);
  return true;
}

void ReturnTicket::ShowConsumption() {
  if (ticket_.CanShowConsumption()) dialogs_->showConsumption(ticket_.headerText(u"DWBM"_s));
}

// ---------------------------------------------------------------- settlement, approval, printing

bool ReturnTicket::Settle() {
  if (!ticket_.isOpen()) return false;
  ReturnSettlement s(ticket_.header(), ticket_.settlement(), ticket_.paymentMethods(), u"XTD_POS"_s,
                     ticket_.ui().window());
  // What comes back of a sale is paid back as the sale was paid.
  if (editing()) s.Proposed = salesSplit();
  s.Show();
  const bool ok = dialogs_->settle(s) && s.Confirmed;
  s.Close();
  return ok;
}

std::vector<std::pair<QString, double>> ReturnTicket::salesSplit() {
  std::vector<std::pair<QString, double>> split;
  const auto add = [&split](const QString& method, double amount) {
    auto it = std::find_if(split.begin(), split.end(), [&](const auto& m) { return m.first == method; });
    if (it == split.end()) split.emplace_back(method, amount);
    else it->second += amount;
  };
  const db::RowSet& l = ticket_.lines();
  for (const auto& [sale, lines] : ReferencedLines(l)) {
    const SoldTicket& sold = soldTicket(sale);
    const double took = RoundMoney(QString(), sold.total - sold.reduction);
    if (took <= 0) continue;
    double back = -ShareOut(sold, lines).reduction;
    for (const ReferencedLine& x : lines) back += l.number(x.row, u"HJ"_s);
    const db::Rows paid =
        ticket_.database().query(u"select BM,JSJE from XSD_JS where ID=? and JSJE<>0 order by XH"_s, {sale});
    double paidTotal = 0;
    for (int i = 0; i < paid.size(); ++i) paidTotal += paid.number(i, u"JSJE"_s);
    // Each method its share; the last one takes what the rounding left of the whole share.
    double left = RoundMoney(QString(), std::min(paidTotal, took) * back / took);
    for (int i = 0; i < paid.size() && left > 0; ++i) {
      const double share =
          i + 1 == paid.size() ? left : std::min(left, RoundMoney(QString(), paid.number(i, u"JSJE"_s) * back / took));
      add(paid.text(i, u"BM"_s), share);
      left = RoundMoney(QString(), left - share);
    }
  }
  return split;
}

ReturnBooking ReturnTicket::Booking() {
  ReturnBooking b;
  SalesTicket& t = ticket_;
  b.ticketId = t.TicketId;
  b.customerCode = t.headerText(u"DWBM"_s);
  b.memberCustomer = t.IsMember;
  b.stockDept = t.StockDept;
  b.auditor = app().login.StaffName;
  b.date = t.isOpen() ? t.header().dateTime(0, u"RQ"_s) : QDateTime();
  b.unsettled = t.headerNumber(u"WJS"_s);
  b.member.YJS = t.headerNumber(u"YJS"_s);
  b.member.BCJF = t.headerNumber(u"BCJF"_s);
  b.member.DXJF = t.headerNumber(u"DXJF"_s);
  b.member.CZJE = t.headerNumber(u"CZJE"_s);
  b.refuseRepeatedSerials = !app().settings.ALLOW_Repeat;
  b.lines = StockMoveLines(t.lines());
  b.goods = DocumentLineGoods(t.lines());
  b.referenced = ReferencedLines(t.lines());
  b.reduction = t.headerNumber(u"TJE"_s);
  b.freePoints = freePoints();
  return b;
}

bool ReturnTicket::Approve() {
  if (!editing()) return false;
  try {
    if (!approve()) return false;
  } catch (const db::DbError& e) {
    // Before the booking (its own failures are told where it runs): nothing was approved.
    ticket_.saving().ShowFailure(e, u"审核失败！"_s, u"审核"_s);
    return false;
  }
  ticket_.saving().TakeAudit();
  ui::info(u"审核成功！"_s, u"提示："_s, ticket_.ui().window());
  if (PrintAfterApproval) ticket_.printer().printTicket(ticket_);
  ticket_.StartNextTicket(u"本单已经审核成功"_s);
  return true;
}

bool ReturnTicket::approve() {
  SalesSave& save = ticket_.saving();
  SalesTicketUi& ui = ticket_.ui();
  QWidget* w = ui.window();
  if (LacksDocRight(u"XTD_POS"_s, u"OK"_s)) return false;
  if (!save.CheckHeader() || !save.CheckLines()) return false;
  // Before the settlement: what the referenced sales tickets have left now, and the shares of
  // the copied lines with it (the approval counts again).
  if (const ReferencedBySale referenced = ReferencedLines(ticket_.lines()); !referenced.empty()) {
    for (const auto& [sale, lines] : referenced) soldTicket(sale, true);
    ticket_.totals().RecalcTotals(false);
    if (ShowRefusal(w, shareRefusal())) return false;
  }
  if (!Settle() || !save.SaveTicket(true)) return false;
  // From here on a stop leaves the return saved and not audited.
  if (ticket_.IsMember) {
    // The member spent some of the points the return would take back: it takes what he holds.
    const double wanted = std::min(ticket_.totals().PointsUnbounded, ticketsPoints_);
    const double taken = ticket_.headerNumber(u"BCJF"_s);
    const double lost = RoundDecimals(app().settings.PointsDecimals, QString(), wanted - taken);
    if (lost > 0 && memberPoints_ < wanted)
      ui::warning(u"会员的[剩余积分]不足：本单应扣回积分"_s + PointsText(wanted) + u"，只扣回"_s + PointsText(taken) +
                      u"，其余"_s + PointsText(lost) + u"积分不能扣回！"_s,
                  u"提示："_s, w);
  }
  if (ticket_.headerNumber(u"XJS"_s) == 0 && !ui::askYesNo(u"您确信[本次现付]为零吗？"_s, u"提示"_s, false, w))
    return false;
  if ((ticket_.headerNumber(u"CZJE"_s) > 0 || !ticket_.CardNo.isEmpty()) && !save.CheckMemberCard()) return false;
  ui.setBusy(true);
  try {
    BookReturn(ticket_.database(), Booking(), bookingHook);
  } catch (const db::DbError& e) {
    ui.setBusy(false);
    // A commit whose answer the broken line took is looked up after the reconnect: what the
    // database holds is what the cashier is told.
    QString reason;
    if (!CommittedAfterAll(e, u"XTD"_s, ticket_.TicketId, true, u"审核"_s, reason, ticket_.database())) {
      MsgBoxReason(w, u"审核失败！"_s, reason);
      return false;
    }
  }
  ui.setBusy(false);
  sold_.clear();  // what the tickets have left changed
  return true;
}

void ReturnTicket::Print() { ticket_.saving().Print(); }

// ---------------------------------------------------------------- hot keys

bool ReturnTicket::RunAction(int xh) {
  namespace a = action;
  if (editing()) {
    switch (xh) {
      case a::ChooseGoods:
        ticket_.ui().focus(Focus::GridGoodsCode);
        ChooseGoods();
        return true;
      case a::ChooseColor:
        ticket_.ui().focus(Focus::GridColour);
        ticket_.entry().ChooseColour();
        return true;
      case a::ChooseSerial:
        ticket_.ui().focus(Focus::GridSerial);
        EnterSerials();
        return true;
      case a::DeleteLine: DeleteLine(ticket_.lines().currentRow()); return true;
      default: break;
    }
  }
  // The sale's own actions do not belong to the return.
  switch (xh) {
    case a::PriceSignOff:
    case a::ScreenLock:
    case a::PayExact:
    case a::Finalize:
    case a::Hold:
    case a::Retrieve:
    case a::Print:
    case a::StockByDept: return false;
    default: return ticket_.RunAction(xh);
  }
}

}  // namespace till::frontdesk
