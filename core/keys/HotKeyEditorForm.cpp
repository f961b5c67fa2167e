/*
 * Edits the hot-key rows of GG_KEY_HOT for one range. HotKeyDefEditor holds three row sets: the
 * range list, the key list and the hot-key rows of the current range. TFormHotKeyDef loads the
 * editor first, because its range box and key pick list read those row sets. Changing the range
 * reloads the rows. Editing a modifier or key recomputes the row's MOD_VALUE and KEY_LIST. Saving
 * checks the right once, then writes through SaveRowSets. EditHotKeys runs the dialog modally and
 * then reloads the caller's table.
 */
#include "core/keys/HotKeyEditorForm.h"

#include "core/DataModule.h"
#include "core/keys/GridLayouts.h"
#include "core/keys/HotKeys.h"
#include "core/keys/KeyFilter.h"
#include "core/keys/KeyMap.h"
#include "core/print/TablePrint.h"
#include "core/rules/Rights.h"
#include "core/sheets/ExcelExport.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/LookupCombo.h"
#include "core/ui/Messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace till {

namespace {

// Used as the window title and as the title of both the print and the export.
const QString kCaption = QStringLiteral("热键(快捷键)定义");

// The split-off document prints under the kind "CLD" but keeps its hot keys under its own range
// key "CLD_POS"; every other document form uses one name for both.
const QString kSplitOffKind = QStringLiteral("CLD");

}  // namespace

// Only the split-off range key is renamed: range::SplitOff becomes "CLD", while "XSD_POS" stays as
// it is.
QString HotKeyDefEditor::listedRange(const QString& rangeKey) {
  return rangeKey == QLatin1String(range::SplitOff) ? kSplitOffKind : rangeKey;
}

HotKeyDefEditor::HotKeyDefEditor() {
  // The table name gives the row set a table for its updates. Each of the four hooked fields
  // recomputes its row on every change.
  keys_.setTable(QStringLiteral("GG_KEY_HOT"));
  for (const char* f : {"CTRL", "ALT", "SHIFT", "KEY_VALUE"})
    keys_.setChangeHook(QString::fromLatin1(f), [this](db::RowSet&, int row, int) { recompute(row); });
}

void HotKeyDefEditor::load(const QString& range) {
  db::Database& db = mainDb();
  // The print-format kinds, and four rows of the editor's own that are never saved.
  std::vector<QVariantList> data;
  // Without GG_PZ the list holds only the four built-in rows.
  if (db.tableExists(QStringLiteral("GG_PZ"))) {
    // Only the columns the list shows (the table also holds the uploaded format files); Attribute
    // is a column the back office's table may lack.
    const bool attribute = db.columnNames(QStringLiteral("GG_PZ")).contains(QStringLiteral("attribute"), Qt::CaseInsensitive);
    const db::Rows pz = db.query(attribute ? QStringLiteral("select ID,ShortName,FullName,Attribute from GG_PZ where ID<80")
                                           : QStringLiteral("select ID,ShortName,FullName from GG_PZ where ID<80"));
    for (int r = 0; r < pz.size(); ++r)
      data.push_back({pz.integer(r, QStringLiteral("ID")), pz.text(r, QStringLiteral("ShortName")),
                      pz.text(r, QStringLiteral("FullName")),
                      attribute ? pz.text(r, QStringLiteral("Attribute")) : QString()});
  }
  // The built-in rows are added after the query and sorted in by ID below; the stable sort keeps
  // the query's order among equal IDs.
  data.push_back({0, QStringLiteral("%"), QStringLiteral("全部"), QString()});
  data.push_back({2, QStringLiteral("QCKCD"), QStringLiteral("期初库存单"), QString()});
  data.push_back({3, QStringLiteral("QCWLD"), QStringLiteral("期初往来单"), QString()});
  data.push_back({4, QStringLiteral("QCKMD"), QStringLiteral("期初科目单"), QString()});
  std::stable_sort(data.begin(), data.end(), [](const QVariantList& a, const QVariantList& b) {
    return a[0].toLongLong() < b[0].toLongLong();
  });
  // MC is FullName followed by Attribute; Attribute is empty when the column is missing.
  for (QVariantList& row : data) row << row[2].toString() + row[3].toString();
  // The column names follow the order of the values pushed above.
  ranges_.load(db::Rows({"ID", "ShortName", "FullName", "Attribute", "MC"}, data));

  keyList_.open(db, QStringLiteral("select XH,KEY_VALUE,KEY_NAME from GG_KEY_LIST order by XH"));
  names_.clear();
  for (int r = 0; r < keyList_.rowCount(); ++r)
    names_[keyList_.integer(r, QStringLiteral("KEY_VALUE"))] = keyList_.text(r, QStringLiteral("KEY_NAME"));
  // A split-off form's key opens the editor on its listed kind "CLD".
  setRange(listedRange(range));
}

void HotKeyDefEditor::setRange(const QString& range) {
  range_ = range;
  // Whole range keys, as the forms load them: "_" in "XSD_POS" is no wildcard. The kind of the
  // split-off shows the rows of its form's range key too.
  const db::Rows all = mainDb().query(QStringLiteral("select * from GG_KEY_HOT order by XH"));
  // "%" shows all rows. "CLD" also shows rows whose RANGE lists range::SplitOff.
  const auto holds = [&range](const QString& text) {
    return range == u"%" || RangeHolds(text, range) ||
           (range == kSplitOffKind && RangeHolds(text, QLatin1String(range::SplitOff)));
  };
  std::vector<QVariantList> shown;
  for (int r = 0; r < all.size(); ++r)
    if (holds(all.text(r, QStringLiteral("RANGE")))) shown.push_back(all.data()[size_t(r)]);
  keys_.load(db::Rows(all.columns(), shown));
}

QString HotKeyDefEditor::keyName(const QVariant& keyValue) const {
  if (keyValue.isNull()) return {};
  const auto it = names_.find(keyValue.toLongLong());
  // A key missing from GG_KEY_LIST falls back to ui::virtualKeyName.
  return it != names_.end() ? it->second : ui::virtualKeyName(int(keyValue.toLongLong()));
}

void HotKeyDefEditor::recompute(int row) {
  const bool ctrl = keys_.flag(row, QStringLiteral("CTRL"));
  const bool alt = keys_.flag(row, QStringLiteral("ALT"));
  const bool shift = keys_.flag(row, QStringLiteral("SHIFT"));
  // Ctrl counts 2, Alt 1 and Shift 4, so Ctrl+Shift stores 6 and all three store 7.
  keys_.setValue(row, QStringLiteral("MOD_VALUE"), (ctrl ? 2 : 0) + (alt ? 1 : 0) + (shift ? 4 : 0));
  const QVariant key = keys_.value(row, QStringLiteral("KEY_VALUE"));
  // Without a key, KEY_LIST is empty whatever the modifiers.
  keys_.setValue(row, QStringLiteral("KEY_LIST"),
                 key.isNull() ? QString() : ui::bindingText(ctrl, alt, shift, keyName(key)));
}

bool HotKeyDefEditor::save(QWidget* window) {
  // A refused right returns false and is asked again on the next save; once passed, it is not
  // asked again for this editor.
  if (!rightPassed_) {
    if (LacksRight(window, QStringLiteral("SetupHotKey"))) return false;
    rightPassed_ = true;
  }
  return SaveRowSets(window, {&keys_});
}

bool HotKeyDefEditor::canClose(QWidget* window) {
  // Without pending changes the dialog closes at once; askYesNo is passed false.
  return !keys_.hasPendingChanges() ||
         ui::askYesNo(QStringLiteral("数据还没有保存，您确信要退出吗？"), QStringLiteral("提示"), false, window);
}

// ---------------------------------------------------------------- the form

TFormHotKeyDef::~TFormHotKeyDef() { ui::DropChildWidgets(this); }

TFormHotKeyDef::TFormHotKeyDef(QWidget* owner, const QString& rangeKey) : QDialog(owner) {
  setWindowTitle(kCaption);
  // Loaded before any widget, because the range box and the pick list read these row sets.
  editor_.load(rangeKey);

  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("适用范围："), this));
  rangeBox_ = new ui::LookupCombo(this);
  rangeBox_->setList(&editor_.ranges(), QStringLiteral("ShortName"), {QStringLiteral("MC")});
  rangeBox_->setKeyValue(HotKeyDefEditor::listedRange(rangeKey));
  rangeBox_->setMinimumWidth(200);
  // Picking another range reloads the rows shown.
  connect(rangeBox_, &ui::LookupCombo::keyValueChanged, this,
          [this](const QVariant& key) { editor_.setRange(key.toString()); });
  top->addWidget(rangeBox_);
  top->addStretch();
  lay->addLayout(top);

  using ui::gridColumn;
  using ui::CellEditor;
  QList<ui::GridColumn> cols = {
      gridColumn("XH", "序号", 50),  // the action number identifies the row
      gridColumn("ITEM", "命令", 160),
      gridColumn("CTRL", "Ctrl", 50, true, CellEditor::Check),
      gridColumn("ALT", "Alt", 50, true, CellEditor::Check),
      gridColumn("SHIFT", "Shift", 50, true, CellEditor::Check),
      gridColumn("KEY_VALUE", "其它", 90, true, CellEditor::Pick),
      gridColumn("KEY_LIST", "热键", 130),
  };
  // Index of KEY_VALUE in cols; it must follow if the columns are reordered.
  const int key = 5;
  // The first pick entry is null, which clears the key.
  cols[key].pickList.emplace_back(QVariant(), QString());  // no key: the row is inactive
  db::RowSet& list = editor_.keyList();
  for (int r = 0; r < list.rowCount(); ++r)
    cols[key].pickList.emplace_back(list.value(r, QStringLiteral("KEY_VALUE")), list.text(r, QStringLiteral("KEY_NAME")));
  cols[key].pickRows = 20;
  grid_ = new ui::DataGrid(this);
  grid_->setRowSet(&editor_.keys(), cols);
  lay->addWidget(grid_);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  auto* save = new QPushButton(QStringLiteral("保存[&S]"), this);
  btPrint_ = new QPushButton(QStringLiteral("打印[&P]"), this);
  btExport_ = new QPushButton(QStringLiteral("导出[&O]"), this);
  auto* quit = new QPushButton(QStringLiteral("退出[&E]"), this);
  for (QPushButton* b : {save, btPrint_, btExport_, quit}) {
    // With autoDefault off, no button becomes the default when it has focus.
    b->setAutoDefault(false);
    bottom->addWidget(b);
  }
  // The result of save is not used; the dialog stays open either way.
  connect(save, &QPushButton::clicked, this, [this] { editor_.save(this); });
  // The rows shown, as the grid shows them, with the dialog's caption as the title.
  connect(btPrint_, &QPushButton::clicked, this, [this] {
    // The columns passed are the grid's own, so the printout follows the grid.
    PrintDataSet(kCaption, QString(), QString(), editor_.keys(), 9, false, 0, 0, this, TableColumnsOf(*grid_));
  });
  connect(btExport_, &QPushButton::clicked, this, [this] { ExportToExcel(grid_, kCaption, QStringLiteral("黑体"), 18, this); });
  // Quitting goes through reject, so it asks just as Esc does.
  connect(quit, &QPushButton::clicked, this, &TFormHotKeyDef::reject);
  lay->addLayout(bottom);
  ui::installEnterToNext(this);
  resize(620, 480);
}

void TFormHotKeyDef::reject() {
  // The dialog stays open when canClose returns false.
  if (editor_.canClose(this)) QDialog::reject();
}

void EditHotKeys(const QString& rangeKey, HotKeyTable* table) {
  {
    // The dialog is destroyed at the end of this block, before the table is reloaded.
    TFormHotKeyDef form(nullptr, rangeKey);
    form.exec();
  }
  // An active table reloads its own range key, otherwise the one given; a null table is not
  // reloaded.
  if (table) LoadHotKeys(table->active() ? table->rangeKey() : rangeKey, *table);
}

}  // namespace till
