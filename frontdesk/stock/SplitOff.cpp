/*
 * The split-off document (CLD) takes one goods item out of a stock department and puts its
 * components in. Its header holds the item, colour, serial, quantity, unit cost and amount; its
 * lines hold the components read from SP_SPLIT. Finding the item, then its colour or serial, fills
 * the header and calls LoadSplitDefinition, which rebuilds the lines. recomputeComponents spreads
 * the header quantity and amount over the lines by SPLIT_NUM and CBBL. balance puts any rounding
 * difference on the current line, so the line amounts add up to the header amount. checkHeader and
 * checkLines guard the save; moveStock moves stock for the stored document in the direction given
 * by approve.
 */
#include "frontdesk/stock/SplitOff.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/FormLinks.h"
#include "core/SmallServices.h"
#include "core/db/Dialect.h"
#include "core/keys/GridLayouts.h"
#include "core/rules/DocNumbers.h"
#include "core/rules/Numbers.h"
#include "core/rules/Prices.h"
#include "core/ui/Messages.h"
#include "core/ui/MsgBox.h"
#include "frontdesk/stock/StockMove.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

const QString kSplitTitle = u"提示："_s;

// These round to the quantity and price decimals in the settings, read at each call.
double quantity(double v) { return RoundDecimals(app().settings.QuantityDecimals, QString(), v); }
double price(double v) { return RoundDecimals(app().settings.PriceDecimals, QString(), v); }

// A typed number of a decimal field through the number entry; false (after its message) when refused.
bool typedNumber(const db::RowSet& rs, int row, const QString& field, const QString& text, double& value) {
  return !ParseNumber(NumberEntryField(rs, row, rs.fieldIndex(field)), text, QString(), value);
}

}  // namespace

SplitOffDocument::SplitOffDocument() : GoodsDocument(u"CLD"_s, u"拆零单"_s) {
  // The hooks are installed once, here, so every grid edit of a line goes through the rules in
  // installLineHooks.
  installLineHooks();
  // A part deleted from the grid leaves its share of the set's cost on the line the cursor is
  // on, so what the set takes out of stock the parts still put in.
  QObject::connect(&lines_, &db::RowSet::rowsRemoved, &lines_, [this] {
    if (editable()) balance();
  });
}

void SplitOffDocument::setTicketDept(const QString& deptCode) {
  stockDept_ = deptCode;
  // The name is looked up for whatever code GetStockDeptCode leaves in stockDept_.
  GetStockDeptCode(stockDept_);
  stockDeptName_ = LookupName(u"BM_BM"_s, stockDept_);
}

bool SplitOffDocument::itemTakesSerial() const {
  // With no window and false, this only asks the question and shows no message.
  return isOpen() && AllowSerialInput(nullptr, text(u"SXBM"_s), false);
}

double SplitOffDocument::componentQuantity() const {
  double sum = 0;
  for (int r = 0; r < lines_.rowCount(); ++r) sum += lines_.number(r, u"SL"_s);
  return quantity(sum);
}

void SplitOffDocument::newHeader() {
  const LoginState& l = app().login;
  setField(u"JBRMC"_s, l.StaffName);
  setField(u"JBRBM"_s, l.StaffCode);
  // The department comes from setTicketDept, so that must run before a new header is made, or
  // these fields stay empty.
  setField(u"BMBM"_s, stockDept_);
  setField(u"BMMC"_s, stockDeptName_);
}

void SplitOffDocument::opened() {
  if (lines_.rowCount() > 0) {
    // Opening a stored document makes the first line current, and balance puts any rounding
    // difference on that line.
    lines_.setCurrentRow(0);
    balance();
  }
}

// ---------------------------------------------------------------- the item

bool SplitOffDocument::findItem(const QString& text, bool exact) {
  focus_ = DocFocus::None;
  if (!editable()) return false;
  // Whatever is found, the components of the item shown before go.
  while (lines_.rowCount() > 0) lines_.deleteRow(lines_.rowCount() - 1);
  if (text.isEmpty()) return false;
  const bool negative = app().settings.ALLOW_FKC;
  // With ALLOW_FKC set, a left join keeps goods with no stock rows in the department, and KCSL may
  // be null. Otherwise only goods whose positive stock rows in the department exist are found.
  QString sql = u"select S.*,K.SL as KCSL from BM_SP S\n"_s + (negative ? u"left  join"_s : u"inner join"_s) +
                u" (select SPBM,sum(KCSL) as SL from KC_KCDTB where BMBM=?\n"_s +
                (negative ? QString() : u"and KCSL>0\n"_s) + u"group by SPBM) K on S.BM=K.SPBM where\n"_s;
  QVariantList args{stockDept_};
  // The argument order matches the placeholders: the department for the subquery, then whatever
  // goodsCondition appends, then 'T' for QY_FLAG.
  sql += goodsCondition(u"S."_s, text, exact, args) + u"\nand S.QY_FLAG=? order by S.LB,S.BM"_s;
  args << u"T"_s;
  db::RowSet goods;
  goods.open(db(), sql, args);
  if (goods.rowCount() == 0) {
    ui::warning(u"无符合条件的商品！"_s, kSplitTitle, window());
    return refuse(DocFocus::Goods);
  }
  if (goods.rowCount() >= 2 && pickers_.goodsList(goods)) return refuse(DocFocus::Goods);
  takeItem(goods, std::max(0, goods.currentRow()));
  return true;
}

bool SplitOffDocument::chooseItem() {
  if (!editable()) return false;
  QStringList list{stockDept_, u"LSJ"_s, u"CLD"_s, u"0"_s};
  if (!pickers_.chooseStockGoods(list) || list.isEmpty()) return false;
  return itemCode(list.first());
}

double SplitOffDocument::costOf(double cbjj) const {
  // Only with ALLOW_FKC set does a zero stock cost fall back to the item's JJ; otherwise 0 is
  // kept.
  if (app().settings.ALLOW_FKC && cbjj == 0) return GetGoodsField(u"JJ"_s, text(u"SPBM"_s));
  return cbjj;
}

void SplitOffDocument::setItemCost(double cost) {
  setField(u"DJ"_s, price(cost));
  // Example: DJ 12.5 and SL 3 give JE 37.5.
  setField(u"JE"_s, RoundMoney(value(u"DJ"_s) * value(u"SL"_s)));
}

void SplitOffDocument::takeItem(const db::RowSet& goods, int g) {
  setField(u"SPBM"_s, goods.text(g, u"BM"_s));
  setField(u"SPMC"_s, goods.text(g, u"MC"_s));
  for (const char* f : {"PZMC", "CDMC", "SXBM", "SXMC", "JLDW"}) setField(QLatin1String(f), goods.text(g, QLatin1String(f)));
  // Colour, serial, quantity and cost are reset before the stock lookup, so nothing of the
  // previous item remains when the lookup settles nothing.
  setField(u"YSBM"_s, QString());
  setField(u"YSMC"_s, QString());
  setField(u"CHKH"_s, QString());
  setField(u"SL"_s, 1);
  setField(u"DJ"_s, 0);
  setField(u"JE"_s, 0);
  const db::Rows stock = db().query(
      u"select YSBM,YSMC,CHKH,CBJJ from KC_KCDTB where BMBM=? and SPBM=? and KCSL>0 order by CHKH asc"_s,
      {stockDept_, text(u"SPBM"_s)});
  if (stock.empty()) {
    ui::warning(u"该商品库存数量为零！"_s, kSplitTitle, window());
    // With no stock row, the header keeps the item at a cost of 0 and the lines stay empty.
    return;
  }
  // With several stock rows, the lines stay empty until a colour, serial or serial pick loads the
  // definition.
  if (stock.size() > 1) return;  // the cashier completes colour or serial number
  setField(u"YSBM"_s, stock.text(0, u"YSBM"_s));
  setField(u"YSMC"_s, stock.text(0, u"YSMC"_s));
  setField(u"CHKH"_s, stock.text(0, u"CHKH"_s));
  setItemCost(costOf(stock.number(0, u"CBJJ"_s)));
  LoadSplitDefinition();
}

bool SplitOffDocument::itemTakes(DocFocus box) {
  // Without an item code, the focus goes back to the goods box before the colour or serial kind is
  // asked about.
  if (CheckRequired(window(), header_.value(0, u"SPBM"_s), u"商品编码"_s)) return refuse(DocFocus::Goods);
  const QString kind = text(u"SXBM"_s);
  const bool takes = box == DocFocus::Colour ? AllowColorInput(window(), kind, true) : AllowSerialInput(window(), kind, true);
  // refuse is only reached when the item's kind does not take this box.
  return takes || refuse(box);
}

void SplitOffDocument::colourText(const QString& typed) {
  focus_ = DocFocus::None;
  if (!editable()) return;
  if (!itemTakes(DocFocus::Colour)) return;
  // Every colour entry clears the serial, so a serial kept from another colour cannot stay on the
  // header.
  setField(u"CHKH"_s, QString());
  if (typed.isEmpty()) {
    setField(u"YSBM"_s, QString());
    setField(u"YSMC"_s, QString());
    return;
  }
  QString code, name;
  // FindColour gets a chooser limited to this item and department, for when the typed text does
  // not settle on one colour.
  if (!FindColour(db(), typed, code, name, [&](QString& c, QString& n) {
        return pickers_.chooseColour(c, n, text(u"SPBM"_s), stockDept_, typed);
      }))
    return;
  setField(u"YSBM"_s, code);
  setField(u"YSMC"_s, name);
  // A colour of one stock row gives its serial number and cost.
  QString sql = u"select CHKH,CBJJ from KC_KCDTB where BMBM=? and SPBM=? and YSBM=?"_s;
  QVariantList args{stockDept_, text(u"SPBM"_s), code};
  if (!text(u"CHKH"_s).isEmpty()) {
    sql += u" and CHKH=?"_s;
    args << text(u"CHKH"_s);
  }
  const db::Rows stock = db().query(sql, args);
  // When the colour matches no stock row or several, the serial and cost are left unset and the
  // lines are not reloaded.
  if (stock.size() != 1) return;
  setField(u"CHKH"_s, stock.text(0, u"CHKH"_s));
  setItemCost(costOf(stock.number(0, u"CBJJ"_s)));
  LoadSplitDefinition();
}

void SplitOffDocument::chooseColour() {
  if (!editable() || !AllowColorInput(window(), text(u"SXBM"_s), true)) return;
  QString code, name;
  if (!pickers_.chooseColour(code, name, text(u"SPBM"_s), stockDept_, QString())) return;
  // A chosen colour is passed through colourText, so it takes the same path and lookups as a typed
  // one.
  colourText(code);
}

void SplitOffDocument::serialText(const QString& typed) {
  focus_ = DocFocus::None;
  if (!editable()) return;
  if (!itemTakes(DocFocus::Serial)) return;
  setField(u"CHKH"_s, typed);
  // The cost comes from the stock of the current colour and the typed serial, and then the
  // components are rebuilt from it.
  setItemCost(GetStockCost(stockDept_, text(u"SPBM"_s), text(u"YSBM"_s), typed, db()));
  LoadSplitDefinition();
}

void SplitOffDocument::chooseSerial() {
  if (!editable() || !AllowSerialInput(window(), text(u"SXBM"_s), true)) return;
  // The serial picker of core/FormLinks.h (splitSerial); while it is not set the button opens nothing.
  const SplitSerialChooser& chooser = formLinks().splitSerial;
  SerialPick pick;
  if (!chooser || !chooser(window(), header_, stockDept_, pick)) return;
  setField(u"YSBM"_s, pick.YSBM);
  setField(u"YSMC"_s, pick.YSMC);
  setField(u"CHKH"_s, pick.CHKH);
  setItemCost(pick.CBJJ);
  LoadSplitDefinition();
}

bool SplitOffDocument::quantityText(const QString& typed) {
  focus_ = DocFocus::None;
  if (!editable()) return false;
  double sl = 0;
  // A number the entry refuses sends the focus back to the quantity box.
  if (!typedNumber(header_, 0, u"SL"_s, typed, sl)) return refuse(DocFocus::Quantity);
  if (sl <= 0) {
    ui::warning(u"拆零数量必须大于零！"_s, kSplitTitle, window());
    return refuse(DocFocus::Quantity);
  }
  if (ShowRefusal(window(), SerialQuantityRefusal(text(u"SXBM"_s), sl, u"拆零数量"_s))) return refuse(DocFocus::Quantity);
  setField(u"SL"_s, sl);
  // The order matters: JE from the new quantity, then the components from the new SL and JE, then
  // balance.
  setField(u"JE"_s, RoundMoney(value(u"DJ"_s) * value(u"SL"_s)));
  recomputeComponents();
  balance();
  return true;
}

// ---------------------------------------------------------------- components

void SplitOffDocument::recomputeComponents() {
  const double sl = value(u"SL"_s), je = value(u"JE"_s);
  for (int r = lines_.rowCount() - 1; r >= 0; --r) {
    // Example: header SL 2 and JE 100, with a component of SPLIT_NUM 3 and CBBL 40, gives SL 6, JE
    // 40, and DJ 40/6 = 6.67 with two price decimals.
    const double q = quantity(sl * lines_.number(r, u"SPLIT_NUM"_s));
    const double amount = RoundMoney(lines_.number(r, u"CBBL"_s) * je / 100);
    lines_.setValue(r, u"SL"_s, q);
    lines_.setValue(r, u"JE"_s, amount);
    // A zero quantity gets price 0, which avoids dividing by zero.
    lines_.setValue(r, u"DJ"_s, q == 0 ? 0 : price(amount / q));
  }
}

void SplitOffDocument::DefinitionSaved() {
  if (!editable() || text(u"SPBM"_s).isEmpty()) return;
  const QString kind = text(u"SXBM"_s);
  // The lines are not rebuilt while a colour or serial that the item's kind requires is still
  // empty.
  if (AllowColorInput(nullptr, kind, false) && text(u"YSBM"_s).isEmpty()) return;
  if (AllowSerialInput(nullptr, kind, false) && text(u"CHKH"_s).isEmpty()) return;
  LoadSplitDefinition();
}

bool SplitOffDocument::LoadSplitDefinition() {
  const QString item = text(u"SPBM"_s);
  db::Database& d = db();
  const db::Rows def = d.query(u"select * from SP_SPLIT where SPBM=? order by SPLIT_SPBM"_s, {item});
  // Without a definition, the existing lines are left in place, since they are only cleared after
  // a definition is found.
  if (def.empty()) {
    ui::warning(u"该商品无拆零信息！"_s, kSplitTitle, window());
    return refuse(DocFocus::Goods);
  }
  while (lines_.rowCount() > 0) lines_.deleteRow(lines_.rowCount() - 1);
  for (int i = 0; i < def.size(); ++i) {
    const int r = lines_.appendRow();
    const QString code = def.text(i, u"SPLIT_SPBM"_s);
    const db::Rows goods = d.query(u"select SXBM,SXMC from BM_SP where BM=?"_s, {code});
    // A component code missing from BM_SP gets an empty kind and name.
    const QString kind = goods.empty() ? QString() : goods.text(0, u"SXBM"_s);
    lines_.setValue(r, u"ID"_s, text(u"ID"_s));
    lines_.setValue(r, u"XH"_s, r + 1);
    lines_.setValue(r, u"SPBM"_s, code);
    for (const char* f : {"SPMC", "PZMC", "CDMC", "JLDW", "CBBL", "SPLIT_NUM"})
      lines_.setValue(r, QLatin1String(f), def.value(i, QLatin1String(f)));
    lines_.setValue(r, u"SXBM"_s, kind);
    lines_.setValue(r, u"SXMC"_s, goods.empty() ? QString() : goods.text(0, u"SXMC"_s));
    // A component copies the header's colour or serial only when its own kind takes one.
    if (AllowColorInput(nullptr, kind, false)) {
      lines_.setValue(r, u"YSBM"_s, text(u"YSBM"_s));
      lines_.setValue(r, u"YSMC"_s, text(u"YSMC"_s));
    }
    if (AllowSerialInput(nullptr, kind, false)) lines_.setValue(r, u"CHKH"_s, text(u"CHKH"_s));
  }
  recomputeComponents();
  // The first line becomes current, so balance puts the rounding difference on it.
  lines_.setCurrentRow(0);
  balance();
  return true;
}

void SplitOffDocument::balance() {
  const int row = lines_.currentRow();
  if (!isOpen() || row < 0) return;
  double total = 0;
  for (int r = 0; r < lines_.rowCount(); ++r) total += lines_.number(r, u"JE"_s);
  // Example: header JE 100 and three lines of 33.33 give diff −0.01, so the current line becomes
  // 33.34.
  const double diff = RoundMoney(total - value(u"JE"_s));
  if (diff != 0) lines_.setValue(row, u"JE"_s, RoundMoney(lines_.number(row, u"JE"_s) - diff));
}

void SplitOffDocument::lineColourText(int row, const QString& typed) {
  const QString kind = lines_.text(row, u"SXBM"_s);
  if (!AllowColorInput(window(), kind, true)) return;
  QString code, name;
  // Empty text skips the lookup and clears the line's colour; a lookup that finds nothing leaves
  // the line unchanged.
  if (!typed.isEmpty() && !FindColour(db(), typed, code, name, [&](QString& c, QString& n) {
        return pickers_.chooseCode(c, n, u"商品颜色"_s, u"BM_YS"_s, typed);
      }))
    return;
  lines_.setValue(row, u"YSBM"_s, code);
  lines_.setValue(row, u"YSMC"_s, name);
  // The cost is only looked up when IsStockGoods accepts the kind and a colour is set.
  if (!IsStockGoods(kind) || code.isEmpty()) return;
  lines_.setValue(row, u"DJ"_s, price(GetStockCost(stockDept_, lines_.text(row, u"SPBM"_s), code, QString(), db())));
  lines_.setValue(row, u"JE"_s, RoundMoney(lines_.number(row, u"DJ"_s) * lines_.number(row, u"SL"_s)));
  balance();
}

void SplitOffDocument::lineSerialText(int row, const QString& typed) {
  if (AllowSerialInput(window(), lines_.text(row, u"SXBM"_s), true)) lines_.setValue(row, u"CHKH"_s, typed);
}

void SplitOffDocument::installLineHooks() {
  // Each wrapped hook ignores edits when the document is not editable, and it makes the edited row
  // current, so balance adjusts that row.
  const auto onRow = [this](void (SplitOffDocument::*fn)(int, const QString&)) {
    return [this, fn](db::RowSet& rs, int row, int, const QString& text) {
      if (!editable()) return;
      rs.setCurrentRow(row);
      (this->*fn)(row, text);
    };
  };
  // What a component puts into stock is never negative: its share of the set's cost lies
  // between 0 and 100, its price and amount are not below 0.
  lines_.setNumberRange(u"CBBL"_s, {NumberSign::NotNegative, 100.0, {}, {}, u"分摊成本比例"_s});
  lines_.setNumberRange(u"DJ"_s, {NumberSign::NotNegative, std::nullopt, {}, {}, u"单价"_s});
  lines_.setNumberRange(u"JE"_s, {NumberSign::NotNegative, std::nullopt, {}, {}, u"金额"_s});
  lines_.setTextHook(u"YSBM"_s, onRow(&SplitOffDocument::lineColourText));
  lines_.setTextHook(u"CHKH"_s, onRow(&SplitOffDocument::lineSerialText));
  lines_.setTextHook(u"DJ"_s, [this](db::RowSet& rs, int row, int, const QString& typed) {
    double v = 0;
    if (!editable() || !typedNumber(rs, row, u"DJ"_s, typed, v)) return;
    // The edited row becomes current, so the difference balance finds is applied to this same row.
    rs.setCurrentRow(row);
    rs.setValue(row, u"DJ"_s, price(v));
    rs.setValue(row, u"JE"_s, RoundMoney(rs.number(row, u"DJ"_s) * rs.number(row, u"SL"_s)));
    balance();
  });
  lines_.setTextHook(u"JE"_s, [this](db::RowSet& rs, int row, int, const QString& typed) {
    double v = 0;
    if (!editable() || !typedNumber(rs, row, u"JE"_s, typed, v)) return;
    rs.setCurrentRow(row);
    rs.setValue(row, u"JE"_s, RoundMoney(v));
    balance();
  });
}

// ---------------------------------------------------------------- checks and the audit

bool SplitOffDocument::checkHeader() {
  // The date is set at midnight before any check runs, so it is set even when a check refuses.
  setField(u"RQ"_s, QDateTime(date(), QTime(0, 0)));
  if (!requireField(u"SPBM"_s, u"拆零商品"_s, DocFocus::Goods)) return false;
  const QString kind = text(u"SXBM"_s);
  if (AllowColorInput(nullptr, kind, false) && text(u"YSBM"_s).isEmpty()) {
    ui::warning(u"还没有填写[商品颜色]呢！"_s, kSplitTitle, window());
    return refuse(DocFocus::Colour);
  }
  if (AllowSerialInput(nullptr, kind, false) && text(u"CHKH"_s).isEmpty()) {
    ui::warning(u"还没有填写[串号卡号]呢！"_s, kSplitTitle, window());
    return refuse(DocFocus::Serial);
  }
  if (value(u"SL"_s) <= 0) {
    ui::warning(u"[拆零数量]不正确！"_s, kSplitTitle, window());
    return refuse(DocFocus::Quantity);
  }
  // The quantity is checked against the serial rules of the item's kind, as in quantityText.
  if (ShowRefusal(window(), SerialQuantityRefusal(kind, value(u"SL"_s), u"拆零数量"_s))) return refuse(DocFocus::Quantity);
  return true;
}

bool SplitOffDocument::checkLines() {
  if (lines_.rowCount() == 0) {
    ui::warning(u"还没有填写拆零商品明细呢！"_s, kSplitTitle, window());
    return refuse(DocFocus::Lines);
  }
  for (int r = 0; r < lines_.rowCount(); ++r) {
    const QString kind = lines_.text(r, u"SXBM"_s);
    QString missing;
    if (AllowSerialInput(nullptr, kind, false) && lines_.text(r, u"CHKH"_s).isEmpty()) missing = u"串号卡号"_s;
    // Colour is checked after serial, so when both are missing the colour is named and the focus
    // goes to the line's colour cell.
    if (AllowColorInput(nullptr, kind, false) && lines_.text(r, u"YSBM"_s).isEmpty()) missing = u"颜色"_s;
    if (!missing.isEmpty()) return refuseLine(r, missing, missing == u"颜色" ? DocFocus::LineColour : DocFocus::Lines);
    QString refusal = lines_.numberRefusal(r);
    // The range refusals of the row come before the serial-quantity refusal.
    if (refusal.isEmpty()) refusal = SerialQuantityRefusal(kind, lines_.number(r, u"SL"_s));
    if (!refusal.isEmpty()) {
      lines_.setCurrentRow(r);
      ui::warning(u"当前行的"_s + refusal, kSplitTitle, window());
      return refuse(DocFocus::Lines, r);
    }
    // XH is renumbered to the row's position, counting from 1.
    if (lines_.integer(r, u"XH"_s) != r + 1) lines_.setValue(r, u"XH"_s, r + 1);
  }
  return true;
}

void SplitOffDocument::moveStock(db::Database& d, bool approve, const QString& action) {
  // The moves follow the document as stored: its own department, item and components.
  const QString id = text(u"ID"_s);
  // The stored header and lines are read by ID, so edits not yet stored do not change the moves.
  const db::Rows h = d.query(u"select * from CLD_ZB where ID=?"_s, {id});
  const db::Rows l = d.query(u"select * from CLD_MX where ID=? order by XH"_s, {id});
  const QString dept = h.text(0, u"BMBM"_s);
  const auto stockLine = [](const db::Rows& rows, int r) {
    return StockLine{rows.text(r, u"SPBM"_s), rows.text(r, u"YSBM"_s), rows.text(r, u"CHKH"_s), rows.text(r, u"YSMC"_s),
                     rows.text(r, u"SXBM"_s)};
  };
  // With approve, the item goes out and its components come in; without it, both directions are
  // reversed.
  const StockDirection itemWay = approve ? StockDirection::Out : StockDirection::In;
  const StockDirection partWay = approve ? StockDirection::In : StockDirection::Out;
  // Items whose kind IsFeeGoods accepts move no stock, and the same holds for fee components
  // below.
  if (!IsFeeGoods(h.text(0, u"SXBM"_s)))
    MoveStock(d, dept, stockLine(h, 0), h.number(0, u"SL"_s), h.number(0, u"JE"_s), itemWay, action, u"拆零商品"_s);
  for (int r = l.size() - 1; r >= 0; --r) {
    if (IsFeeGoods(l.text(r, u"SXBM"_s))) continue;
    MoveStock(d, dept, stockLine(l, r), l.number(r, u"SL"_s), l.number(r, u"JE"_s), partWay, action);
  }
}

void SplitOffDocument::afterAudit(bool) {
  // The result takes the item code, and the code and serial of the first line, or empty text when
  // there are no lines.
  result_.itemCode = text(u"SPBM"_s);
  result_.componentCode = lines_.rowCount() > 0 ? lines_.text(0, u"SPBM"_s) : QString();
  result_.componentSerial = lines_.rowCount() > 0 ? lines_.text(0, u"CHKH"_s) : QString();
}

}  // namespace till::frontdesk
