/*
 * Imports the rows of the sheet "Sheet1" of an Excel workbook into the row set behind a grid.
 * DataImport keeps a mapping row set (table GG_IMPORT, rows under BBName equal to the key) that
 * pairs each offered grid field (ZD, captioned ZDMC) with a sheet column name (BL) and a selection
 * flag (XZ). openWorkbook reads the sheet in the background, and import appends one target row per
 * sheet row starting at next_, so an import after a cancel or a failure resumes where the last one
 * stopped. TFormImportData is the dialog around it: a file box, the mapping grid whose BL
 * drop-down is rebuilt after each browse, and buttons that call DataImport.
 */
#include "core/sheets/ImportDataForm.h"

#include "core/DataModule.h"
#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/text/TypedText.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"
#include "core/ui/Progress.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <new>

namespace till {
namespace {

// The only sheet read from a workbook; another sheet name is never looked for.
const QString kSheetName = QStringLiteral("Sheet1");

// True for null and for any value whose text is empty, so both "" and null count as no column
// chosen.
bool emptyText(const QVariant& v) { return v.isNull() || v.toString().isEmpty(); }

}  // namespace

// Invalid and null cells, and cells bound for any field that is not text, are returned exactly as
// read.
QVariant importValue(const QVariant& cell, const db::FieldInfo& field) {
  if (!cell.isValid() || cell.isNull() || field.type != db::FieldType::Text) return cell;
  // A cell is taken as a box takes what is typed into it.
  return TypedText(xlsCellText(cell), field.size);
}

// ---------------------------------------------------------------- DataImport

QList<DataImport::Column> DataImport::editableColumns(const ui::DataGrid& grid) {
  // A read-only grid offers nothing; otherwise a visible, editable column is offered unless its
  // field is read-only or a client field, and a column with no field is offered.
  QList<Column> cols;
  if (grid.isReadOnly()) return cols;
  for (int c = 0; c < grid.columnCount(); ++c) {
    const ui::GridColumn& col = grid.column(c);
    const db::FieldInfo* f = grid.fieldOf(c);
    if (col.visible && !col.readOnly && (!f || (!f->readOnly && !f->client))) cols.push_back({col.fieldName, col.caption});
  }
  return cols;
}

// The field names are compared case-insensitively, so a saved "qty" still matches the column
// "QTY".
bool DataImport::offers(const QString& field) const {
  for (const Column& c : columns_)
    if (c.field.compare(field, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The offered columns are fixed here; with a null target the mapping can still be edited, but
// import returns 0.
DataImport::DataImport(db::RowSet* target, QList<Column> columns, QString key)
    : target_(target), columns_(std::move(columns)), key_(std::move(key)) {
  mapping_.setTable(QStringLiteral("GG_IMPORT"));
  // Choosing a sheet column takes the row into the import; emptying it ("空") leaves the row out
  // and keeps no column (null, as in a new row).
  mapping_.setChangeHook(QStringLiteral("BL"), [](db::RowSet& rs, int row, int col) {
    const QVariant v = rs.value(row, col);
    // The "空" choice stores "", which is turned into null here; the nested call then sets XZ, so
    // XZ is written once per choice.
    if (!v.isNull() && v.toString().isEmpty()) {
      rs.setValue(row, col, QVariant());  // runs this hook again, with null
      return;
    }
    // For example, choosing column "Name" sets XZ to "T", and going back to null sets it to "F".
    rs.setValue(row, QStringLiteral("XZ"), emptyText(v) ? "F" : "T");
  });
}

void DataImport::load() {
  mapping_.open(mainDb(), QStringLiteral("select * from GG_IMPORT where BBName=? order by XH"), {key_});
  // With nothing saved under the key, one unselected row is built per offered column, numbered 1,
  // 2, 3 in XH; nothing is stored until saveMapping.
  if (mapping_.isEmpty()) {
    for (int i = 0; i < columns_.size(); ++i) {
      const int r = mapping_.appendRow();
      mapping_.setValue(r, QStringLiteral("BBName"), key_);
      mapping_.setValue(r, QStringLiteral("XH"), i + 1);
      mapping_.setValue(r, QStringLiteral("ZD"), columns_[i].field);
      mapping_.setValue(r, QStringLiteral("ZDMC"), columns_[i].title);
      mapping_.setValue(r, QStringLiteral("XZ"), QStringLiteral("F"));
    }
  }
  mapping_.setCurrentRow(0);
}

bool DataImport::openWorkbook(const QString& path, QWidget* parent) {
  // A missing file leaves any workbook already open in place, and the result reports whether one
  // is open.
  if (!QFileInfo::exists(path)) {
    ui::warning(QStringLiteral("[数据源文件]不存在！"), QStringLiteral("提示："), parent);
    return sheetOpen();
  }
  // The old sheet is dropped first, so any failure below leaves no sheet open.
  closeWorkbook();
  // The reading runs off the window's thread, with its progress and "取消".
  std::unique_ptr<Workbook> book;
  std::optional<XlsSheet> sheet;
  const auto read = [&](const ui::ProgressReport& report) {
    book = OpenWorkbook(path);
    // Progress is reported in thousandths, out of 1000.
    sheet = book->sheet(kSheetName, [&](int permille) { return report(permille, 1000); });
  };
  try {
    ui::RunInBackground(parent, QStringLiteral("正在读取[") + path + QStringLiteral("]..."), read);
  } catch (const XlsError& e) {
    // A cancel returns quietly; sheet_ was already reset.
    if (e.kind() == XlsError::Kind::Cancelled) return false;
    // A null book means OpenWorkbook itself threw, before any sheet was read.
    if (!book) {
      // A file that is no workbook at all.
      ui::error(e.text(), QStringLiteral("提示："), parent);
      return false;
    }
    // The file opened but its sheet could not be read; the message asks the user to close the file
    // in other programs.
    ui::warning(QStringLiteral("打开数据源文件失败！\r\r失败原因：") + e.text() + QStringLiteral("\r\r") +
                    QStringLiteral("解决方法：请先关闭[") + path + QStringLiteral("]，然后再尝试导入!"),
                QStringLiteral("提示："), parent);
    return false;
  } catch (const std::bad_alloc&) {
    ui::warning(QStringLiteral("打开数据源文件失败！\r\r失败原因：内存不足"), QStringLiteral("提示："), parent);
    return false;
  }
  sheet_ = std::move(sheet);
  // A new sheet always starts importing from its first data row.
  next_ = 0;
  // A sheet without header columns is closed again, so sheetColumns stays empty.
  if (sheet_->columns.isEmpty()) {
    ui::warning(QStringLiteral("[数据源文件]无数据！"), QStringLiteral("提示："), parent);
    closeWorkbook();
    return false;
  }
  return true;
}

void DataImport::closeWorkbook() {
  sheet_.reset();
  next_ = 0;
}

QStringList DataImport::sheetColumns() const { return sheet_ ? sheet_->columns : QStringList(); }

void DataImport::Choice(bool on) {
  for (int r = 0; r < mapping_.rowCount(); ++r) mapping_.setValue(r, QStringLiteral("XZ"), on ? "T" : "F");
}

// Rows are deleted from the last one backwards until none are left.
void DataImport::clearMapping() {
  while (!mapping_.isEmpty()) mapping_.deleteRow(mapping_.rowCount() - 1);
}

// Writes the mapping row set through SaveRowSets and returns its result.
bool DataImport::saveMapping(QWidget* parent) { return SaveRowSets(parent, {&mapping_}); }

int DataImport::import(QWidget* parent) {
  if (!sheet_) {
    ui::warning(QStringLiteral("请先选择[数据源文件]！"), QStringLiteral("提示："), parent);
    return 0;
  }
  if (!ui::askYesNo(QStringLiteral("您确信要导入数据吗?"), QStringLiteral("提示："), false, parent)) return 0;
  // After the user confirms, an empty mapping or a missing target returns 0 without a message.
  if (mapping_.isEmpty() || !target_) return 0;

  // Each sheet column's target field; when two mapping rows name one column the later one wins.
  QStringList targets(sheet_->columns.size());
  // targets is indexed by sheet column; with sheet columns [A, B, C] and one selected row mapping
  // ZD "Qty" to BL "C", it becomes ["", "", "Qty"].
  for (int r = 0; r < mapping_.rowCount(); ++r) {
    const QString column = mapping_.text(r, QStringLiteral("BL"));
    if (!mapping_.flag(r, QStringLiteral("XZ")) || column.isEmpty()) continue;
    // A mapping saved by someone who may edit more (the administrator's balances) is no way
    // around the list's rights.
    if (!offers(mapping_.text(r, QStringLiteral("ZD")))) {
      // The offending row becomes current, so the grid shows which one it is; nothing has been
      // imported yet.
      mapping_.setCurrentRow(r);
      ui::warning(QStringLiteral("当前行的[") + mapping_.text(r, QStringLiteral("ZDMC")) + QStringLiteral("]您不能导入！"),
                  QStringLiteral("提示："), parent);
      return 0;
    }
    // A name saved against another workbook gives -1 here.
    const int c = sheet_->columnOf(column);
    if (c < 0) {
      mapping_.setCurrentRow(r);
      ui::warning(QStringLiteral("当前行的[数据源文件表栏]在[数据源文件]中不存在！"), QStringLiteral("提示："), parent);
      return 0;
    }
    targets[c] = mapping_.text(r, QStringLiteral("ZD"));
  }
  bool any = false;
  for (const QString& t : targets) any = any || !t.isEmpty();
  if (!any) {
    ui::warning(QStringLiteral("请先设置[数据源文件表栏]，然后再导入！"), QStringLiteral("提示："), parent);
    return 0;
  }

  // The target grid stops repainting while rows are appended.
  if (freeze_) freeze_(true);
  int added = 0;
  bool failed = false;
  bool cancelled = false;
  QString failure;
  const int first = next_;
  // The total counts only the rows still unread: with 100 rows and next_ at 40, there are 60
  // steps.
  ui::ProgressSteps progress(parent, QStringLiteral("正在导入..."), qint64(sheet_->rows.size()) - first);
  for (; next_ < int(sheet_->rows.size()); ++next_) {
    // A cancel leaves next_ on the unread row, so the next import starts there.
    if (!progress.step(next_ - first)) {
      cancelled = true;
      break;
    }
    const QVariantList& cells = sheet_->rows[size_t(next_)];
    const int row = target_->appendRow();
    try {
      // Cells beyond the mapped columns are ignored; a short row leaves its remaining fields
      // unset.
      for (int c = 0; c < targets.size() && c < cells.size(); ++c) {
        if (targets[c].isEmpty()) continue;
        target_->setValue(row, targets[c], importValue(cells[c], target_->field(targets[c])));
      }
    } catch (const db::DbError& e) {
      failed = true;
      failure = e.text();
    } catch (const std::exception& e) {
      failed = true;
      failure = QString::fromUtf8(e.what());
    }
    if (failed) {
      // The row that could not be filled is not kept; the rows before it stay, and this sheet row
      // is the next one read.
      target_->deleteRow(row);
      break;
    }
    ++added;
    target_->setCurrentRow(row);
  }
  // Repainting resumes before any message box is shown.
  if (freeze_) freeze_(false);
  if (failed) {
    ui::warning(QStringLiteral("导入失败！原因：") + failure, QStringLiteral("提示："), parent);
    return added;
  }
  if (cancelled) {
    // As after a failure: the rows appended stay, and the next import goes on from here.
    ui::warning(QStringLiteral("导入已取消！已导入%1行。").arg(added), QStringLiteral("提示："), parent);
    return added;
  }
  // next_ is now at the end, so importing again without reopening appends nothing, shows success
  // and returns 0.
  ui::info(QStringLiteral("导入成功！"), QStringLiteral("提示："), parent);
  return added;
}

// ---------------------------------------------------------------- TFormImportData

TFormImportData* TFormImportData::CreateForGrid(QWidget* owner, ui::DataGrid* grid, const QString& key) {
  // The dialog is parented to owner, which as its Qt parent deletes it.
  return new TFormImportData(owner, grid, key);
}

TFormImportData::~TFormImportData() { ui::DropChildWidgets(this); }

TFormImportData::TFormImportData(QWidget* owner, ui::DataGrid* target, const QString& key)
    : QDialog(owner),
      target_(target),
      logic_(target ? target->rowSet() : nullptr,
             target ? DataImport::editableColumns(*target) : QList<DataImport::Column>(), key) {
  setWindowTitle(QStringLiteral("导入外部数据"));
  // The mapping is loaded before the grid is bound to it below, so the grid opens on the saved
  // rows.
  logic_.load();
  logic_.setFreeze([this](bool on) {
    if (target_) target_->setUpdatesEnabled(!on);
  });

  auto* lay = new QVBoxLayout(this);
  auto* note = new QLabel(QStringLiteral(
      "[数据源文件]必须是Excel文件，它的第1个工作表的表名是[Sheet1]；该工作表中第1行是表栏，第2行开始是数据，"
      "数据行中不能有空行。在点击[导入]前，务必先关闭[数据源文件]，否则不能成功导入。"), this);
  note->setWordWrap(true);
  lay->addWidget(note);

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(new QLabel(QStringLiteral("数据源文件(Excel)："), this));
  fileEdit_ = new QLineEdit(this);
  fileEdit_->setMaxLength(255);
  fileRow->addWidget(fileEdit_, 1);
  auto* browseButton = new QPushButton(QStringLiteral("浏览..."), this);
  fileRow->addWidget(browseButton);
  lay->addLayout(fileRow);

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  auto* importButton = new QPushButton(QStringLiteral("导入[&I]"), this);
  auto* quitButton = new QPushButton(QStringLiteral("退出[&E]"), this);
  actions->addWidget(importButton);
  actions->addWidget(quitButton);
  lay->addLayout(actions);

  auto* group = new QGroupBox(QStringLiteral("定义导入项目"), this);
  auto* groupLay = new QVBoxLayout(group);
  using ui::CellEditor;
  using ui::gridColumn;
  QList<ui::GridColumn> cols = {
      gridColumn(QStringLiteral("XH"), QStringLiteral("序号"), 50),
      gridColumn(QStringLiteral("ZDMC"), QStringLiteral("导入项目"), 160),
      gridColumn(QStringLiteral("BL"), QStringLiteral("数据源文件表栏"), 160, true, CellEditor::Pick),
      gridColumn(QStringLiteral("XZ"), QStringLiteral("选择"), 50, true, CellEditor::Check),
  };
  // Only BL and XZ can be edited; the number and field caption come from the mapping.
  cols[0].readOnly = true;
  cols[1].readOnly = true;
  grid_ = new ui::DataGrid(group);
  grid_->setRowSet(&logic_.mapping(), cols);
  // With no workbook open yet, the list holds only "空".
  fillSheetColumns();
  groupLay->addWidget(grid_);
  auto* mapButtons = new QHBoxLayout;
  auto* saveButton = new QPushButton(QStringLiteral("保存定义[&S]"), group);
  auto* clearButton = new QPushButton(QStringLiteral("清空定义[&D]"), group);
  auto* allButton = new QPushButton(QStringLiteral("全选"), group);
  auto* noneButton = new QPushButton(QStringLiteral("全撤"), group);
  for (QPushButton* b : {saveButton, clearButton, allButton, noneButton}) mapButtons->addWidget(b);
  mapButtons->addStretch();
  groupLay->addLayout(mapButtons);
  lay->addWidget(group, 1);

  // No button becomes the default when focused, so Enter never presses one by accident.
  for (QPushButton* b : {browseButton, importButton, quitButton, saveButton, clearButton, allButton, noneButton})
    b->setAutoDefault(false);
  connect(browseButton, &QPushButton::clicked, this, &TFormImportData::browse);
  // The count of rows added is not used here.
  connect(importButton, &QPushButton::clicked, this, [this] { logic_.import(this); });
  connect(quitButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(saveButton, &QPushButton::clicked, this, [this] { logic_.saveMapping(this); });
  connect(clearButton, &QPushButton::clicked, this, [this] { logic_.clearMapping(); });
  connect(allButton, &QPushButton::clicked, this, [this] { logic_.Choice(true); });
  connect(noneButton, &QPushButton::clicked, this, [this] { logic_.Choice(false); });

  ui::installEnterToNext(this);
  resize(560, 480);
}

void TFormImportData::browse() {
  ui::FileDialog d;
  d.title = QStringLiteral("选择数据源");
  d.filter = QStringLiteral("Excel files (*.xls *.xlsx)");
  d.defaultSuffix = QStringLiteral("xls");
  const QString path = ui::messages().chooseFile(d, this);
  // A cancelled file choice keeps the current path and workbook.
  if (path.isEmpty()) return;
  fileEdit_->setText(path);
  // The drop-down is rebuilt whatever the result; after a failure it holds only "空".
  logic_.openWorkbook(path, this);
  fillSheetColumns();
}

// The drop-down of "数据源文件表栏": "空" (no column), then the open sheet's columns in order.
void TFormImportData::fillSheetColumns() {
  const int c = grid_->columnOf(QStringLiteral("BL"));
  // The column is copied, changed and written back through setColumn.
  ui::GridColumn col = grid_->column(c);
  col.pickList.clear();
  // The empty value shows as "空"; choosing it runs the BL hook, which clears the column and
  // deselects the row.
  col.pickList.emplace_back(QStringLiteral(""), QStringLiteral("空"));
  for (const QString& name : logic_.sheetColumns()) col.pickList.emplace_back(name, name);
  grid_->setColumn(c, col);
}

void TFormImportData::done(int r) {
  // accept and reject both end here, so the sheet is released however the dialog closes.
  logic_.closeWorkbook();
  QDialog::done(r);
}

}  // namespace till
