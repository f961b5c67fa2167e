/*
 * Implements ReplenishmentOrder on top of GoodsDocument. The header's department and handler are
 * set through setDept and setHandler, which also reopen the staff list. The lines live in lines_,
 * and the text hooks installed at construction route typing in the grid to FindGoods, colourText
 * and number parsing. Every line change ends in lineAmount (JE from DJ and SL) and RecalcTotals,
 * which writes ZSL and ZJE into the header. newHeader fills a new order from the shortfall of the
 * sales order set by setSalesOrder, or else adds one empty line; checkHeader and checkLines run
 * before saving. Most entry points return early while editable() is false.
 */
#include "frontdesk/stock/Replenishment.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/SmallServices.h"
#include "core/db/Dialect.h"
#include "core/keys/GridLayouts.h"
#include "core/lists/Lists.h"
#include "core/rules/DocNumbers.h"
#include "core/rules/Numbers.h"
#include "core/rules/Prices.h"
#include "core/ui/Messages.h"
#include "core/ui/MsgBox.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

// The caption of every warning box this document shows.
const QString kOrderTitle = u"提示："_s;


}  // namespace

ReplenishmentOrder::ReplenishmentOrder() : GoodsDocument(u"BHD"_s, u"销售补货单"_s) {
  // The hooks are installed once, here, so every line typed in the grid later goes through them.
  installLineHooks();
  // A line added in the grid (Down on the last line) is numbered like one added by the entry.
  QObject::connect(&lines_, &db::RowSet::rowsInserted, &lines_, [this](int first, int last) {
    for (int r = first; r <= last; ++r) {
      // XH is filled only when empty, with the row count after the insert: a row appended to 3
      // lines gets XH 4. ID is copied from the header only once the document is open.
      if (lines_.value(r, u"XH"_s).isNull()) lines_.setValue(r, u"XH"_s, lines_.rowCount());
      if (lines_.text(r, u"ID"_s).isEmpty() && isOpen()) lines_.setValue(r, u"ID"_s, text(u"ID"_s));
    }
  });
}

void ReplenishmentOrder::openLists() {
  OpenDeptList(depts_, false, true, false);
  // The staff list starts with the login's department; setDept and newHeader reopen it for the
  // department actually chosen.
  openStaffFor(app().login.DeptCode);
}

void ReplenishmentOrder::openStaffFor(const QString& dept) {
  // An empty department passes "%" instead of an empty code.
  OpenStaffList(staff_, dept.isEmpty() ? u"%"_s : dept, false);
}

void ReplenishmentOrder::setDept(const QString& code) {
  // Changing the department clears JBRBM and JBRMC, so a handler chosen for the old department is
  // not kept, and reopens the staff list for the new code.
  if (!editable()) return;
  setField(u"BMBM"_s, code);
  setField(u"BMMC"_s, LookupName(u"BM_BM"_s, code));
  setField(u"JBRBM"_s, QVariant());
  setField(u"JBRMC"_s, QVariant());
  openStaffFor(code);
}

void ReplenishmentOrder::setHandler(const QString& code) {
  if (!editable()) return;
  setField(u"JBRBM"_s, code);
  // An empty code clears the name instead of looking it up.
  setField(u"JBRMC"_s, code.isEmpty() ? QString() : LookupName(u"BM_YG"_s, code));
}

void ReplenishmentOrder::newHeader() {
  const LoginState& l = app().login;
  // The id is copied and cleared before use, so a later new document starts without a sales order.
  const QString order = salesOrder_;
  salesOrder_.clear();  // the order fills one document only
  // An empty or unknown sales order gives no rows and falls back to the login's department with
  // one empty line.
  const db::Rows xdd = order.isEmpty() ? db::Rows() : db().query(u"select * from XDD_ZB where ID=?"_s, {order});
  if (!xdd.empty()) {
    setField(u"BMBM"_s, xdd.text(0, u"BMBM"_s));
    setField(u"BMMC"_s, LookupName(u"BM_BM"_s, xdd.text(0, u"BMBM"_s)));
    setField(u"ID_XDD"_s, order);
    fillFromSalesOrder(order);
  } else {
    setField(u"BMBM"_s, l.DeptCode);
    setField(u"BMMC"_s, LookupName(u"BM_BM"_s, l.DeptCode));
    appendLine();
  }
  // The staff list follows whichever department was set above before the login's staff code
  // becomes the handler.
  openStaffFor(text(u"BMBM"_s));
  setField(u"JBRBM"_s, l.StaffCode);
  setField(u"JBRMC"_s, l.StaffName);
  // The window puts the cursor in the goods cell of the first line.
  focus_ = DocFocus::LineGoods;
  focusRow_ = 0;
}

void ReplenishmentOrder::opened() {
  openStaffFor(text(u"BMBM"_s));
  // Totals are recomputed only when lines were loaded; an order without lines keeps its stored ZSL
  // and ZJE.
  if (lines_.rowCount() > 0) RecalcTotals();
}

void ReplenishmentOrder::fillFromSalesOrder(const QString& id) {
  QString stockDept = text(u"BMBM"_s);
  GetStockDeptCode(stockDept);
  // Only sales order lines whose SL exceeds their KCSL are read, in XH order.
  const db::Rows short_ = db().query(u"select * from XDD_MX where ID=? and SL>KCSL order by XH"_s, {id});
  for (int i = 0; i < short_.size(); ++i) {
    const double inStock =
        db().scalar(u"select sum(KCSL) as KCSL from KC_KCDTB where BMBM=? and SPBM=? and YSBM=?"_s,
                    {stockDept, short_.text(i, u"SPBM"_s), short_.text(i, u"YSBM"_s)})
            .toDouble();
    // The missing quantity is the ordered SL less the summed stock of the same SPBM and YSBM in
    // the stock department, rounded to the quantity decimals. SL 10 with 4 in stock gives 6; with
    // 12 in stock it gives -2 and no line is added. A null sum counts as 0.
    const double missing = RoundDecimals(app().settings.QuantityDecimals, QString(), short_.number(i, u"SL"_s) - inStock);
    // Goods the stock covers by now need no replenishment.
    if (missing <= 0) continue;
    const int r = appendLine();
    for (const char* f : {"SPBM", "SPTM", "SPMC", "PZMC", "CDMC", "SXBM", "SXMC", "YSBM", "YSMC", "JLDW"})
      lines_.setValue(r, QLatin1String(f), short_.value(i, QLatin1String(f)));
    lines_.setValue(r, u"SL"_s, missing);
    // The price comes from the sales order's DJ_LSJ, and lineAmount derives JE from it.
    lines_.setValue(r, u"DJ"_s, short_.value(i, u"DJ_LSJ"_s));
    lineAmount(r);
  }
  // Row 0 is made current even when no line was added.
  lines_.setCurrentRow(0);
  RecalcTotals();
}

// ---------------------------------------------------------------- lines

int ReplenishmentOrder::appendLine() {
  // Returns -1 without adding while not editable. The new row becomes current, so FindGoods and
  // the hooks fill it.
  if (!editable()) return -1;
  const int r = lines_.appendRow();
  lines_.setCurrentRow(r);
  return r;
}

bool ReplenishmentOrder::deleteLine() {
  // False with no current row or while not editable; otherwise ZSL and ZJE follow the deletion.
  const int r = lines_.currentRow();
  if (!editable() || r < 0) return false;
  lines_.deleteRow(r);
  RecalcTotals();
  return true;
}

void ReplenishmentOrder::takeGoods(int row, const db::RowSet& goods, int g) {
  // Copies goods row g into the line. The colour is cleared and SL reset to 1; when
  // AllowColorInput accepts the goods' SXBM, the first enabled BM_YS colour by code is taken. DJ
  // is the goods' LSJ.
  lines_.setValue(row, u"SPBM"_s, goods.text(g, u"BM"_s));
  lines_.setValue(row, u"SPTM"_s, goods.text(g, u"TM"_s));
  lines_.setValue(row, u"SPMC"_s, goods.text(g, u"MC"_s));
  for (const char* f : {"PZMC", "CDMC", "SXBM", "SXMC", "JLDW"})
    lines_.setValue(row, QLatin1String(f), goods.text(g, QLatin1String(f)));
  lines_.setValue(row, u"YSBM"_s, QString());
  lines_.setValue(row, u"YSMC"_s, QString());
  lines_.setValue(row, u"SL"_s, 1);
  if (AllowColorInput(nullptr, goods.text(g, u"SXBM"_s), false)) {
    const db::Rows c =
        db().query(u"select BM,MC from BM_YS where QY_FLAG=? order by BM"_s + db().dialect().limit(1), {u"T"_s});
    if (!c.empty()) takeColour(row, c.text(0, u"BM"_s), c.text(0, u"MC"_s));
  }
  lines_.setValue(row, u"DJ"_s, goods.value(g, u"LSJ"_s));
  lineAmount(row);
}

bool ReplenishmentOrder::FindGoods(const QString& typed, bool exact, bool keepFilledLine) {
  // focus_ is reset first, so only a refusal below tells the window where to put the cursor.
  focus_ = DocFocus::None;
  int row = lines_.currentRow();
  if (!editable() || typed.isEmpty()) return false;
  // A line is appended only after the text was found non-empty, so empty text adds nothing.
  if (row < 0) row = appendLine();
  QVariantList args;
  const QString sql = u"select * from BM_SP where\n"_s + goodsCondition(QString(), typed, exact, args) +
                      u"\nand QY_FLAG=? order by LB,BM"_s;
  // goodsCondition appends its own arguments first; QY_FLAG's argument goes last because its
  // placeholder is last in the SQL.
  args << u"T"_s;
  db::RowSet goods;
  goods.open(db(), sql, args);
  if (goods.rowCount() == 0) {
    ui::warning(u"无符合条件的商品！"_s, kOrderTitle, window());
    return refuse(DocFocus::LineGoods, row);
  }
  // listShown_ tells the SPBM hook that several goods matched. When goodsList returns true,
  // nothing is taken and the cursor goes back to the goods cell.
  listShown_ = goods.rowCount() >= 2;
  if (listShown_ && pickers_.goodsList(goods)) return refuse(DocFocus::LineGoods, row);
  // With keepFilledLine, the goods go on a new line only when the current one already holds an
  // SPBM.
  if (keepFilledLine && !lines_.text(row, u"SPBM"_s).isEmpty()) row = appendLine();
  // The goods taken are the list's current row, or row 0 when none is current.
  takeGoods(row, goods, std::max(0, goods.currentRow()));
  RecalcTotals();
  return true;
}

bool ReplenishmentOrder::chooseGoods() {
  if (!editable()) return false;
  QStringList list{QString(), u"1"_s};
  // The list is passed to the chooser and comes back holding the codes; each is then looked up as
  // an exact code.
  if (!pickers_.chooseGoods(list) || list.isEmpty()) return false;
  for (int i = 0; i < list.size(); ++i) {
    // The first code fills the current line when there is one, and each further code gets a new
    // line: three codes with a current line fill that line plus two new ones.
    if (i > 0 || lines_.currentRow() < 0) appendLine();
    FindGoods(list.at(i), true);
  }
  return true;
}

bool ReplenishmentOrder::entryText(const QString& typed) {
  const QString t = typed.trimmed();
  // Empty text returns false so the window moves the focus on; text typed while not editable still
  // counts as used.
  if (t.isEmpty()) return false;
  if (!editable()) return true;
  int row = lines_.currentRow();
  // "+5" sets SL of the current line to 5 and "12.50" sets DJ; with no current line both are
  // ignored.
  if (t.startsWith(u'+') && IsPlusNumber(t)) {
    if (row >= 0) lines_.setText(row, u"SL"_s, t.mid(1));
  } else if (IsDecimalText(t)) {
    if (row >= 0) lines_.setText(row, u"DJ"_s, t);
  } else {
    // A scan adds goods: the goods already on the current line stay there.
    FindGoods(t, false, true);
  }
  return true;
}

void ReplenishmentOrder::takeColour(int row, const QString& code, const QString& name) {
  lines_.setValue(row, u"YSBM"_s, code);
  lines_.setValue(row, u"YSMC"_s, name);
}

void ReplenishmentOrder::colourText(int row, const QString& typed) {
  focus_ = DocFocus::None;
  // When CheckRequired reports the line's SPBM, the colour is refused and the cursor sent to the
  // goods cell.
  if (CheckRequired(window(), lines_.value(row, u"SPBM"_s), u"商品编码"_s)) {
    refuse(DocFocus::LineGoods, row);
    return;
  }
  // Goods whose SXBM takes no colour keep theirs untouched; an empty text clears the colour.
  if (!AllowColorInput(window(), lines_.text(row, u"SXBM"_s), true)) return;
  if (typed.isEmpty()) {
    takeColour(row, QString(), QString());
    return;
  }
  QString code, name;
  // FindColour resolves the typed text; the lambda is how it opens the BM_YS chooser, given the
  // typed text.
  if (FindColour(db(), typed, code, name, [&](QString& c, QString& n) {
        return pickers_.chooseCode(c, n, u"商品颜色"_s, u"BM_YS"_s, typed);
      }))
    takeColour(row, code, name);
}

void ReplenishmentOrder::chooseColour() {
  const int row = lines_.currentRow();
  if (!editable() || row < 0) return;
  if (CheckRequired(window(), lines_.value(row, u"SPBM"_s), u"商品编码"_s)) {
    refuse(DocFocus::LineGoods, row);
    return;
  }
  if (!AllowColorInput(window(), lines_.text(row, u"SXBM"_s), true)) return;
  QString code, name;
  if (pickers_.chooseCode(code, name, u"商品颜色"_s, u"BM_YS"_s, QString())) takeColour(row, code, name);
}

void ReplenishmentOrder::lineAmount(int row) {
  // JE is DJ times SL rounded as money: DJ 12.5 and SL 3 give 37.5.
  lines_.setValue(row, u"JE"_s, RoundMoney(lines_.number(row, u"DJ"_s) * lines_.number(row, u"SL"_s)));
}

void ReplenishmentOrder::RecalcTotals() {
  // Nothing is summed before the document is open. Both sums are rounded as money and written only
  // when they differ from the header, so an unchanged total writes nothing.
  if (!isOpen()) return;
  double sl = 0, je = 0;
  for (int r = 0; r < lines_.rowCount(); ++r) {
    sl += lines_.number(r, u"SL"_s);
    je += lines_.number(r, u"JE"_s);
  }
  if (RoundMoney(sl) != value(u"ZSL"_s)) setField(u"ZSL"_s, RoundMoney(sl));
  if (RoundMoney(je) != value(u"ZJE"_s)) setField(u"ZJE"_s, RoundMoney(je));
}

void ReplenishmentOrder::installLineHooks() {
  // A goods code typed in the grid is looked up on that row. When nothing was taken, or the goods
  // list was shown, backToGoods_ returns the cursor to the code cell.
  lines_.setTextHook(u"SPBM"_s, [this](db::RowSet& rs, int row, int, const QString& typed) {
    if (!editable()) return;
    rs.setCurrentRow(row);
    listShown_ = false;
    const bool taken = FindGoods(typed.trimmed(), false);
    if ((!taken || listShown_) && backToGoods_) backToGoods_(row);
  });
  lines_.setTextHook(u"YSBM"_s, [this](db::RowSet& rs, int row, int, const QString& typed) {
    if (!editable()) return;
    rs.setCurrentRow(row);
    colourText(row, typed.trimmed());
  });
  // SL, DJ and JE share one hook. JE is parsed with 2 decimals and rounded as money, without
  // touching SL or DJ; SL and DJ use their field's decimals and recompute JE.
  for (const char* f : {"SL", "DJ", "JE"}) {
    const QString field = QLatin1String(f);
    lines_.setTextHook(field, [this, field](db::RowSet& rs, int row, int, const QString& typed) {
      if (!editable()) return;
      DecimalField d;
      d.displayLabel = rs.field(field).title();
      d.size = field == u"JE" ? 2 : rs.field(field).decimals;
      d.value = rs.value(row, field);
      double v = 0;
      // A true result from ParseNumber leaves the row unchanged.
      if (ParseNumber(d, typed, QString(), v)) return;
      rs.setValue(row, field, field == u"JE" ? RoundMoney(v) : v);
      if (field != u"JE") lineAmount(row);
      RecalcTotals();
    });
  }
}

// ---------------------------------------------------------------- checks

bool ReplenishmentOrder::checkHeader() {
  // RQ takes the date with the time set to midnight. The first missing field, department before
  // handler, refuses with focus on its box.
  setField(u"RQ"_s, QDateTime(date(), QTime(0, 0)));
  return requireField(u"BMBM"_s, u"部门"_s, DocFocus::Dept) && requireField(u"JBRBM"_s, u"经办人"_s, DocFocus::Handler);
}

bool ReplenishmentOrder::checkLines() {
  // Lines without SPBM are deleted without advancing r: after deleting row 2, the old row 3 is
  // checked as row 2.
  for (int r = 0; r < lines_.rowCount();) {
    if (lines_.text(r, u"SPBM"_s).isEmpty()) {
      lines_.deleteRow(r);
      continue;
    }
    QString missing;
    if (lines_.number(r, u"SL"_s) == 0) missing = u"数量"_s;
    if (AllowColorInput(nullptr, lines_.text(r, u"SXBM"_s), false) && lines_.text(r, u"YSBM"_s).isEmpty())
      missing = u"颜色"_s;
    if (!missing.isEmpty())
      return refuseLine(r, missing, missing == u"颜色" ? DocFocus::LineColour : DocFocus::LineQuantity);
    // XH and ID are rewritten only where they differ: the third kept line gets XH 3 whatever it
    // held.
    if (lines_.integer(r, u"XH"_s) != r + 1) lines_.setValue(r, u"XH"_s, r + 1);
    if (lines_.text(r, u"ID"_s) != text(u"ID"_s)) lines_.setValue(r, u"ID"_s, text(u"ID"_s));
    ++r;
  }
  RecalcTotals();
  // Totals follow the deletions above, and an order left without lines is refused.
  if (lines_.rowCount() == 0) {
    ui::warning(u"还没有填写商品明细呢！"_s, kOrderTitle, window());
    return refuse(DocFocus::Lines);
  }
  return true;
}

QString ReplenishmentOrder::summaryExtra() const {
  // The first line's SPMC, or empty with no lines.
  return lines_.rowCount() > 0 ? lines_.text(0, u"SPMC"_s) : QString();
}

}  // namespace till::frontdesk
