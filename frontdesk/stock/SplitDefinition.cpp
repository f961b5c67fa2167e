/*
 * Keeps the SP_SPLIT rows of one goods item and the rules they must meet. The constructor binds
 * the table, a text hook on the component code and the number ranges. open reads the item's name
 * and unit for the caption, then the rows ordered by component code. A typed component code goes
 * through componentText, which searches the active goods and copies a match into the row with
 * takeGoods; chooseComponent does the same from the goods chooser. save runs CheckMX, which
 * validates every row and fills SPBM and empty shares, then writes all the rows and reports the
 * outcome.
 */
#include "frontdesk/stock/SplitDefinition.h"

#include "core/DataModule.h"
#include "core/db/Dialect.h"
#include "core/db/Search.h"
#include "core/keys/GridLayouts.h"
#include "core/rules/Numbers.h"
#include "core/ui/Messages.h"

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

const QString kDefinitionTitle = u"提示："_s;

}  // namespace

SplitDefinition::SplitDefinition(const QString& goodsCode) : goods_(goodsCode) {
  rows_.setTable(u"SP_SPLIT"_s);
  rows_.setTextHook(u"SPLIT_SPBM"_s, [this](db::RowSet&, int row, int, const QString& text) {
    // When componentText refuses the text and a callback is set, the callback gets the row so the
    // form can put the cursor back on the code cell.
    if (!componentText(row, text) && backToCode_) backToCode_(row);
  });
  // One unit of the item yields a quantity above 0 of each component, which carries a share of
  // its cost between 0 and 100.
  rows_.setNumberRange(u"SPLIT_NUM"_s, {NumberSign::Positive, std::nullopt, {}, {}, u"数量"_s});
  rows_.setNumberRange(u"CBBL"_s, {NumberSign::NotNegative, 100.0, {}, {}, u"分摊成本比例"_s});
}

void SplitDefinition::open() {
  db::Database& db = mainDb();
  const db::Rows item = db.query(u"select MC,JLDW from BM_SP where BM=?"_s, {goods_});
  // An unknown item code leaves the name and unit empty in the caption; the rows are still opened.
  name_ = item.empty() ? QString() : item.text(0, u"MC"_s);
  unit_ = item.empty() ? QString() : item.text(0, u"JLDW"_s);
  rows_.open(db, u"select * from SP_SPLIT where SPBM=? order by SPLIT_SPBM"_s, {goods_});
  ApplyDecimals(rows_);
  SetBCDSetText(rows_, FieldNumberEntry);
}

QString SplitDefinition::caption() const {
  return u"商品拆零定义"_s + u" － 品名："_s + name_ + u" 单位："_s + unit_;
}

void SplitDefinition::takeGoods(int row, const db::RowSet& goods, int g) {
  rows_.setValue(row, u"SPLIT_SPBM"_s, goods.text(g, u"BM"_s));
  for (const char* f : {"PZMC", "CDMC", "JLDW"}) rows_.setValue(row, QLatin1String(f), goods.text(g, QLatin1String(f)));
  rows_.setValue(row, u"SPMC"_s, goods.text(g, u"MC"_s));
  // Each take resets the quantity to 1, so replacing a component's code drops any quantity typed
  // for the old one.
  rows_.setValue(row, u"SPLIT_NUM"_s, 1);
}

bool SplitDefinition::componentText(int row, const QString& text) {
  // focusRow_ follows the row even for empty text, which is accepted without a lookup.
  focusRow_ = row;
  if (text.isEmpty()) return true;
  db::Database& db = mainDb();
  db::RowSet goods;
  goods.open(db,
             u"select * from BM_SP where (BM=? or JP "_s + db.dialect().like() + u" ? ) and QY_FLAG='T' order by LB,BM"_s,
             {text, db::ContainsPattern(text)});
  if (goods.rowCount() == 0) {
    ui::warning(u"无符合条件的商品！"_s, kDefinitionTitle, window_);
    return false;
  }
  if (goods.rowCount() >= 2 && pickers_.goodsList(goods)) return false;
  // max guards a current row of -1, falling back to the first match.
  takeGoods(row, goods, std::max(0, goods.currentRow()));
  return true;
}

bool SplitDefinition::chooseComponent(int row) {
  QStringList list{QString(), u"0"_s};
  // When the chooser declines or hands back an empty list, the row is left as it was.
  if (!pickers_.chooseGoods(list) || list.isEmpty()) return false;
  db::RowSet goods;
  goods.open(mainDb(), u"select * from BM_SP where BM=?"_s, {list.first()});
  if (goods.rowCount() == 0) return false;
  takeGoods(row, goods, 0);
  return true;
}

bool SplitDefinition::CheckMX() {
  const int n = rows_.rowCount();
  if (n == 0) return true;
  // The equal share is used for rows whose share is 0. Example with two money decimals: three rows
  // get 33.33, 33.33, and then 100 − 66.66 = 33.34 for the last row. A typed 50 followed by two
  // empty rows gives 50, 33.33, and 16.67.
  const double share = RoundMoney(QString(), 100.0 / n);
  double total = 0;
  for (int r = 0; r < n; ++r) {
    QString missing;
    if (rows_.number(r, u"SPLIT_NUM"_s) <= 0) missing = u"数量"_s;
    // The code check comes after the quantity check, so when both are missing the message names
    // the code.
    if (rows_.text(r, u"SPLIT_SPBM"_s).isEmpty()) missing = u"商品编码"_s;
    if (!missing.isEmpty()) {
      focusRow_ = r;
      rows_.setCurrentRow(r);
      ui::warning(u"当前行的["_s + missing + u"]还没有填写呢！"_s, kDefinitionTitle, window_);
      return false;
    }
    if (const QString refusal = rows_.numberRefusal(r); !refusal.isEmpty()) {
      focusRow_ = r;
      rows_.setCurrentRow(r);
      ui::warning(u"当前行的"_s + refusal, kDefinitionTitle, window_);
      return false;
    }
    // Rows appended in the grid get the item's code here, before the save.
    if (rows_.text(r, u"SPBM"_s) != goods_) rows_.setValue(r, u"SPBM"_s, goods_);
    // An empty share is only filled while the running total is under 100; a 0 found after the
    // total has reached 100 stays 0.
    if (rows_.number(r, u"CBBL"_s) == 0 && total < 100)
      rows_.setValue(r, u"CBBL"_s, r == n - 1 ? RoundMoney(QString(), 100 - total) : share);
    total = RoundMoney(QString(), total + rows_.number(r, u"CBBL"_s));
  }
  // The total is rounded at each step, which is why an exact comparison with 100 can hold.
  if (total != 100) {
    ui::warning(u"[分摊成本比例]的合计不等于100！"_s, kDefinitionTitle, window_);
    return false;
  }
  return true;
}

bool SplitDefinition::save() {
  // Nothing is written when a row fails; focusRow() then names that row.
  if (!CheckMX()) return false;
  try {
    rows_.save(mainDb());
  } catch (const db::DbError& e) {
    ui::warning(u"保存失败！原因："_s + e.text(), kDefinitionTitle, window_);
    return false;
  }
  ui::info(u"保存成功！"_s, kDefinitionTitle, window_);
  return true;
}

}  // namespace till::frontdesk
