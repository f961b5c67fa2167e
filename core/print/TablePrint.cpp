#include "core/print/TablePrint.h"

#include "core/db/RowSet.h"
#include "core/text/Gbk.h"
#include "core/ui/DataGrid.h"
#include "core/ui/Messages.h"

#include <QPrinter>

#include <algorithm>

namespace till {
namespace {

using report::Band;
using report::BandType;
using report::HAlign;
using report::TextItem;

constexpr double kMmPerChar = 1.8;  // 宋体 9 pt: a Latin character, half a Chinese one
constexpr double kCellPadding = 2;
constexpr int kMaxChars = 40;

int displayChars(const QString& s) { return int(toGbk(s).size()); }

HAlign alignOf(int code) { return code == 0 ? HAlign::Left : code == 1 ? HAlign::Center : HAlign::Right; }

QString paperOf(int code) {
  switch (code) {
    case 8: return QStringLiteral("A3");
    case 11: return QStringLiteral("A5");
    case 13: return QStringLiteral("B5");
    case 1: return QStringLiteral("Letter");
    default: return QStringLiteral("A4");
  }
}

// The rows of the row set; every text of the table is a variable of its own, so no caption or
// value is ever read as an expression.
class TableData : public report::ReportData {
 public:
  TableData(const TablePrintOptions& o, db::RowSet& rows, const std::vector<TableColumn>& columns)
      : options_(o), rows_(rows), columns_(columns) {}

  int lineCount() const override { return rows_.rowCount(); }
  void setCurrentLine(int line) override { line_ = line; }
  std::optional<QString> lineField(const QString&) const override { return std::nullopt; }
  std::optional<QString> variable(const QString& name) override {
    if (name == u"TITLE#") return options_.title;
    if (name == u"HEADER#") return options_.header;
    if (name == u"FOOTER#") return options_.footer.isEmpty() ? QString() : options_.footer + QStringLiteral("    ");
    const qsizetype hash = name.indexOf(u'#');
    if (hash < 0) return std::nullopt;
    bool ok = false;
    const int c = name.mid(hash + 1).toInt(&ok);
    if (!ok || c < 0 || c >= int(columns_.size())) return std::nullopt;
    if (name.startsWith(u"CAPTION#")) return columns_[size_t(c)].caption;
    if (name.startsWith(u"CELL#")) {
      const int col = rows_.fieldIndex(columns_[size_t(c)].field);
      return line_ >= 0 && line_ < rows_.rowCount() && col >= 0 ? rows_.displayText(line_, col) : QString();
    }
    return std::nullopt;
  }

 private:
  const TablePrintOptions& options_;
  db::RowSet& rows_;
  const std::vector<TableColumn>& columns_;
  int line_ = -1;
};

TextItem textItem(double x, double width, double height, const QString& text, const QString& family, double size, HAlign align) {
  TextItem it = TextItem::at(x, 0, width, height, text);
  it.font.family = family;
  it.font.size = size;
  it.align = align;
  return it;
}

report::ReportTemplate tableTemplate(const TablePrintOptions& o, db::RowSet& rows, std::vector<TableColumn>& columns) {
  report::ReportTemplate t;
  t.page.paper = paperOf(o.paperSize);
  t.page.landscape = o.landscape;
  t.dataset = QStringLiteral("TABLE");
  const double printable = t.page.size().width() - t.page.left - t.page.right;
  const QString song = QStringLiteral("宋体");

  std::vector<double> widths;
  double total = 0;
  for (TableColumn& c : columns) {
    int chars = c.width;
    if (chars <= 0) {
      chars = displayChars(c.caption);
      const int col = rows.fieldIndex(c.field);
      for (int r = 0; r < rows.rowCount() && col >= 0; ++r) chars = std::max(chars, displayChars(rows.displayText(r, col)));
      chars = std::clamp(chars, 4, kMaxChars);
    }
    widths.push_back(chars * kMmPerChar + kCellPadding);
    total += widths.back();
  }
  if (total > printable)
    for (double& w : widths) w *= printable / total;

  Band& title = t.ensureBand(BandType::Title);
  title.height = 12;
  TextItem ti = textItem(0, printable, 10, QStringLiteral("[TITLE#]"), QStringLiteral("黑体"), 16, alignOf(o.titleAlign));
  ti.font.bold = true;
  title.items.push_back(ti);
  if (!o.header.isEmpty()) {
    Band& header = t.ensureBand(BandType::PageHeader);
    header.height = 7;
    header.items.push_back(textItem(0, printable, 6, QStringLiteral("[HEADER#]"), song, 10, alignOf(o.headerAlign)));
  }
  t.ensureBand(BandType::ColumnHeader).height = 7;
  t.ensureBand(BandType::MasterData).height = 6;
  Band& captions = *t.band(BandType::ColumnHeader);
  Band& lines = *t.band(BandType::MasterData);
  double x = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    TextItem cap = textItem(x, widths[c], 7, QStringLiteral("[CAPTION#%1]").arg(c), song, 9, HAlign::Center);
    cap.borders = report::BorderAll;
    captions.items.push_back(cap);
    TextItem cell = textItem(x, widths[c], 6, QStringLiteral("[CELL#%1]").arg(c), song, 9,
                             columns[c].number ? HAlign::Right : HAlign::Left);
    cell.borders = report::BorderAll;
    lines.items.push_back(cell);
    x += widths[c];
  }
  Band& footer = t.ensureBand(BandType::PageFooter);
  footer.height = 7;
  footer.items.push_back(textItem(0, printable, 6, QStringLiteral("[FOOTER#]第[PAGE#]页"), song, 9, HAlign::Center));
  return t;
}

bool isNumberField(const db::FieldInfo& f) {
  return f.type == db::FieldType::Decimal || f.type == db::FieldType::Float || f.type == db::FieldType::Integer;
}

}  // namespace

std::vector<TableColumn> TableColumnsOf(const db::RowSet& rows) {
  std::vector<TableColumn> out;
  for (int c = 0; c < rows.fieldCount(); ++c) {
    const db::FieldInfo& f = rows.field(c);
    if (f.visible) out.push_back({f.name, f.title(), f.displayWidth, isNumberField(f)});
  }
  return out;
}

std::vector<TableColumn> TableColumnsOf(const ui::DataGrid& grid) {
  std::vector<TableColumn> out;
  for (int c = 0; c < grid.columnCount(); ++c) {
    const ui::GridColumn& col = grid.column(c);
    if (!col.visible) continue;
    out.push_back({col.fieldName, col.caption, std::max(1, grid.columnWidth(c) / 7), grid.isNumberColumn(c)});
  }
  return out;
}

report::ReportDocument LayoutTable(const TablePrintOptions& options, db::RowSet& rows, std::vector<TableColumn> columns) {
  if (columns.empty()) columns = TableColumnsOf(rows);
  rows.setCurrentRow(0);
  const report::ReportTemplate t = tableTemplate(options, rows, columns);
  TableData data(options, rows, columns);
  report::ReportDocument doc = report::LayoutReport(t, data);
  rows.setCurrentRow(0);
  return doc;
}

bool PrintDataSet(const QString& title, const QString& header, const QString& footer, db::RowSet& rows, int paperSize,
                  bool landscape, int titleAlign, int headerAlign, QWidget* parent, const std::vector<TableColumn>& columns) {
  TablePrintOptions o;
  o.title = title;
  o.header = header;
  o.footer = footer;
  o.paperSize = paperSize;
  o.landscape = landscape;
  o.titleAlign = titleAlign;
  o.headerAlign = headerAlign;
  const report::ReportDocument doc = LayoutTable(o, rows, columns);
  const std::unique_ptr<QPrinter> printer = report::NewPrinter();
  QString error;
  if (report::PrintReport(doc, *printer, &error)) return true;
  ui::warning(QStringLiteral("打印失败！原因：") + error, QStringLiteral("提示"), parent);
  return false;
}

}  // namespace till
