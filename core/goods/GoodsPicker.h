#pragma once
// The goods pickers without widgets. Both list the active goods of one category of the goods
// category tree, page by page, narrowed by a filter, and gather the codes the user ticks, in the
// order ticked, across pages, categories and filters:
//
// - GoodsPicker (TFormChoiceSP, `ChooseGoods`): the rows of BM_SP, at the same time the editor of
//   the goods master table (a new row under a leaf category takes the next free code and the
//   remembered values, typed codes, barcodes, names, kinds, configurations, origins, brands and
//   units follow the shop's rules, the batch is saved in one transaction with the right SPTZ);
// - StockGoodsPicker (TFormChoiceSP_KC, `ChooseStockGoods`): read-only, with the stock quantity
//   of one department beside each goods item and one price level.
//
// The caller's list carries the picker's arguments on entry (cleared when the picker is made)
// and the ticked codes afterwards:
//   ChooseGoods:      0 supplier code (may be empty), 1 "0" single choice
//   ChooseStockGoods: 0 stock department, 1 price column (PFJ, LSJ, HYJ, P1..P5; CBJJ is LSJ),
//                     2 document kind ("XSD" for the sales ticket), 3 "0" single choice

#include "core/db/Condition.h"
#include "core/db/RowSet.h"
#include "core/lists/Paging.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QWidget;

namespace till {

// The goods kinds: letter of SXBM and name of SXMC.
struct GoodsKind {
  QString letter;
  QString name;
};
// S 手机, P 配件, T 机套, K 卡号, F 费用, Q 其它.
const QList<GoodsKind>& GoodsKinds();
// A typed kind: one of the six names, or one of the letters in any case; none otherwise.
std::optional<GoodsKind> GoodsKindOf(const QString& text);

// What both goods pickers share: the caller's list of ticked codes, the rows of the page with
// the tick column XZ, the category, the filter and the pages.
class GoodsPickerBase : public ListPages {
 public:
  GoodsPickerBase(QStringList& chosen, QString layoutName);
  virtual ~GoodsPickerBase() = default;
  GoodsPickerBase(const GoodsPickerBase&) = delete;
  GoodsPickerBase& operator=(const GoodsPickerBase&) = delete;

  void setWindow(QWidget* w) { window_ = w; }
  QWidget* window() const { return window_; }
  // The grid layout's name and the Default.ini section of the page size.
  const QString& layoutName() const { return layoutName_; }

  db::RowSet& rows() { return rows_; }
  const db::RowSet& rows() const { return rows_; }
  bool single() const { return single_; }
  // The ticked codes, in the order ticked (the caller's list).
  const QStringList& chosen() const { return chosen_; }

  // ---- category, filter, pages
  // The selected node of the tree: its code ("%" the root) and its text; page 1.
  void setCategory(const QString& code, const QString& nodeText);
  const QString& category() const { return category_; }
  const QString& categoryText() const { return categoryText_; }
  void setFilter(const QString& item, const QString& text) {
    filterItem_ = item;
    filterText_ = text;
  }
  const QString& filterText() const { return filterText_; }
  void writePageSize() const;

  // Loads the current page (pending changes are dropped) and marks the ticked rows.
  virtual void loadPage() = 0;

  // ---- ticking and choosing
  // "T" when the row's code is ticked; the tick column of a row set to "T" or "F" ticks or unticks.
  void toggleTick(int row);
  // "全选(&C)": every code of the page not yet ticked, in row order; "全撤(&R)": none of the page.
  void tickAll();
  void untickAll();
  // "选中[&O]", "+", a double click: with nothing ticked the current row's code (when it has
  // one) is taken; true when at least one code is chosen.
  bool choose(int currentRow);

 protected:
  // The tick column of every row from the list (no change hooks run).
  void markTicks();
  // The tick field and its hook; called once the rows have their fields.
  void attachTickColumn();

  db::RowSet rows_;
  QStringList& chosen_;
  QWidget* window_ = nullptr;
  QString layoutName_;
  bool single_ = false;
  QString category_ = QStringLiteral("%");
  QString categoryText_ = QStringLiteral("商品类别");
  QString filterItem_ = QStringLiteral("全部");
  QString filterText_;

 private:
  bool marking_ = false;
};

// ---------------------------------------------------------------- TFormChoiceSP

class GoodsPicker : public GoodsPickerBase {
 public:
  static constexpr const char* kLayoutName = "FormChoiceSP";

  // The code chooser of the configuration, origin, brand and unit cells (ChooseCode in the
  // program): true with the chosen code and name.
  using CodeChooser = std::function<bool(QString& code, QString& name, const QString& title, const QString& table,
                                         const QString& filterText)>;

  explicit GoodsPicker(QStringList& chosen);

  const QString& supplier() const { return supplier_; }
  void setCodeChooser(CodeChooser chooser) { chooseCode_ = std::move(chooser); }

  // The condition of the page: category, active, the supplier with LIMIT_GHS, the filter.
  db::SqlCondition condition() const;
  // Before the list changes: unsaved changes ask "数据没有保存，现在保存吗？"; Yes saves. No
  // drops them; false only when the save failed (the edits stay pending, the list stays).
  bool leavePage();
  // The columns of BM_SP without rows, for laying out the grid before the first page.
  void prepareFields();
  void loadPage() override;
  // Asks about unsaved changes, then loads; false when the list stayed.
  bool LoadGoodsPage();

  // ---- the editor
  // A new row at the end under a leaf category; -1 after the refusal elsewhere.
  int insertRow();
  bool hasSubCategories() const;
  // Refused (by CheckCodeInUse's message) while other rows use the stored code.
  bool deleteRow(int row);
  // "保存[&S]": the right SPTZ, every row's code, category and kind, one transaction, in which
  // a changed or deleted code that other rows use refuses the save.
  bool save(bool silent = false);
  int failedRow() const { return failedRow_; }
  // "简拼[&J]": the initials of every row again, written with the batch under the save's tests.
  bool regenerateInitials();
  bool canClose();

  // The values a new row takes from the row that was current last.
  void remember(int row);
  QVariantMap remembered() const { return remembered_; }
  // "整行复制(&F)" / "整行粘贴(&N)": every column but the tick and the code.
  void copyRow(int row);
  bool canPaste() const { return !copied_.isEmpty(); }
  void pasteRow(int row);
  // The ellipsis of PZMC, CDMC, PPMC and JLDW: the code chooser with an empty filter; the choice
  // is stored as the typed lookup stores it. False when cancelled or no such column.
  bool pickCode(int row, const QString& field);

 private:
  void attachEditorRules();
  // What the save and the initials test before they write (the right, the rows' required
  // columns) and inside their transaction (codes in use).
  bool mayWrite();
  void checkWriting(db::Database& db) const;
  // The typed configuration, origin, brand or unit.
  void lookupCode(int row, const QString& field, const QString& text);
  void storeChoice(int row, const QString& field, const QString& code, const QString& name);

  QString supplier_;
  QVariantMap remembered_;
  QVariantMap copied_;
  int failedRow_ = -1;
  CodeChooser chooseCode_;
};

// ---------------------------------------------------------------- TFormChoiceSP_KC

class StockGoodsPicker : public GoodsPickerBase {
 public:
  static constexpr const char* kLayoutName = "FormChoiceSP_KC";

  explicit StockGoodsPicker(QStringList& chosen);

  const QString& dept() const { return dept_; }
  // The price level shown beside LSJ; CBJJ reads LSJ, blank reads nothing.
  const QString& priceColumn() const { return priceColumn_; }
  const QString& docKind() const { return docKind_; }
  // The columns kept out of sight for this caller ("SL" for a sales ticket of an operator
  // without POS_SEE_KCSL).
  const QString& hiddenColumns() const { return hidden_; }
  // The price columns the grid shows: the chosen one and LSJ.
  QString priceColumns() const;

  // The statement of the stock picker: the select part (from the program), the goods joined to
  // the department's summed stock (inner join without negative stock or for any kind but
  // "XDD"), the category, the condition (starts with " and"), active goods; ordered by code when
  // asked; at most `limit` rows when above 0.
  db::SqlCondition GetCmd(const QString& selectPart, const db::SqlCondition& condition, bool withOrder, int limit = 0) const;
  // The columns of the statement without rows, for laying out the grid before the first page.
  void prepareFields();
  // The current page with the pager's counts.
  void ShowGoodsInfo();
  void loadPage() override { ShowGoodsInfo(); }

 private:
  QString dept_;
  QString priceColumn_;
  QString docKind_;
  QString hidden_;
};

// ---------------------------------------------------------------- the list of a typed code

// The labels of the list when the query's BM still has its plain label: 商品编码, 商品名称, 配置,
// 产地, 属性, 单位 (widths 15, 30, 15, 15, 15, 4); every other column hidden.
void LabelGoodsList(db::RowSet& goods);

}  // namespace till
