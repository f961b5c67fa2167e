#include "core/print/TablePrint.h"

#include "core/db/RowSet.h"
#include "core/ui/DataGrid.h"
#include "core/ui/Messages.h"

#include <QPrinter>
#include <QSet>

#include <algorithm>

namespace till {
namespace {

using report::Band;
using report::BandType;
using report::FontSpec;
using report::HAlign;
using report::TextItem;

constexpr double kMmPerChar = 1.8;  // a width given in characters: a Latin character, half a Chinese one
constexpr double kCellPadding = 2;  // the frame's room on both sides and a little more
constexpr int kMaxChars = 40;       // a longer text wraps
// The font sizes tried in turn until the columns fit the page.
constexpr double kFontSizes[] = {9, 8, 7};
const QString kSong = QStringLiteral("宋体");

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

// A cell's text as the list shows it.
QString cellText(const db::RowSet& rows, const TableColumn& c, int row, int col) {
  if (row < 0 || row >= rows.rowCount()) return {};
  if (c.shown) return c.shown(row);
  return col < 0 ? QString() : rows.displayText(row, col);
}

// The rows of the row set; every text of the table is a variable of its own, so no caption or
// value is ever read as an expression. The cells are "CELL#n" for the n-th printed column.
class TableData : public report::ReportData {
 public:
  TableData(const TablePrintOptions& o, db::RowSet& rows, const std::vector<const TableColumn*>& columns)
      : options_(o), rows_(rows), columns_(columns) {
    for (const TableColumn* c : columns_) fields_.push_back(rows_.fieldIndex(c->field));
  }

  int lineCount() const override { return rows_.rowCount(); }
  void setCurrentLine(int line) override { line_ = line; }
  std::optional<QString> lineField(const QString&) const override { return std::nullopt; }
  std::optional<QString> variable(const QString& name) override {
    if (name == u"TITLE#") return options_.title;
    if (name == u"HEADER#") return options_.header;
    if (name == u"FOOTER#") return footerText(options_);
    const qsizetype hash = name.indexOf(u'#');
    if (hash < 0) return std::nullopt;
    bool ok = false;
    const int c = name.mid(hash + 1).toInt(&ok);
    if (!ok || c < 0 || c >= int(columns_.size())) return std::nullopt;
    if (name.startsWith(u"CAPTION#")) return columns_[size_t(c)]->caption;
    if (name.startsWith(u"CELL#")) return cellText(rows_, *columns_[size_t(c)], line_, fields_[size_t(c)]);
    return std::nullopt;
  }

  static QString footerText(const TablePrintOptions& o) { return o.footer.isEmpty() ? QString() : o.footer + QStringLiteral("    "); }

 private:
  const TablePrintOptions& options_;
  db::RowSet& rows_;
  const std::vector<const TableColumn*>& columns_;
  std::vector<int> fields_;
  int line_ = -1;
};

TextItem textItem(double x, double width, double height, const QString& text, const QString& family, double size, HAlign align) {
  TextItem it = TextItem::at(x, 0, width, height, text);
  it.font.family = family;
  it.font.size = size;
  it.align = align;
  return it;
}

// The pieces a text never breaks in: a run of letters, digits and signs without blanks; a
// Chinese character stands alone.
double widestPiece(const QString& text, const FontSpec& font) {
  double widest = 0;
  QString piece;
  const auto flush = [&] {
    if (!piece.isEmpty()) widest = std::max(widest, report::TextWidthMm(font, piece));
    piece.clear();
  };
  for (const QChar ch : text) {
    if (ch.isSpace()) {
      flush();
    } else if (ch.unicode() >= 0x2E80) {
      flush();
      piece = ch;
      flush();
    } else {
      piece += ch;
    }
  }
  flush();
  return widest;
}

// The room a column wants at 9 points (its whole texts, a text at most kMaxChars wide) and the
// least it can do with (numbers whole, the texts' unbreakable pieces), in millimetres.
struct ColumnRoom {
  double natural = 0, least = 0;
};

ColumnRoom roomOf(const TableColumn& c, const db::RowSet& rows) {
  FontSpec font;
  font.family = kSong;
  font.size = kFontSizes[0];
  const int col = rows.fieldIndex(c.field);
  double widest = 0, piece = widestPiece(c.caption, font);
  QSet<QString> seen;
  for (int r = 0; r < rows.rowCount() && (col >= 0 || c.shown); ++r) {
    const QString text = cellText(rows, c, r, col);
    if (text.isEmpty() || seen.contains(text)) continue;
    seen.insert(text);
    const double w = report::TextWidthMm(font, text);
    widest = std::max(widest, w);
    piece = std::max(piece, c.number ? w : widestPiece(text, font));
  }
  const double caption = report::TextWidthMm(font, c.caption);
  ColumnRoom room;
  if (c.number) {
    room.least = piece;
    room.natural = std::max({piece, caption, c.width * kMmPerChar});
  } else {
    // A code or a number kept as text stays on one row; only a piece longer than kMaxChars
    // breaks.
    room.least = std::min(piece, kMaxChars * kMmPerChar);
    room.natural = std::max(room.least, c.width > 0 ? c.width * kMmPerChar
                                                    : std::clamp(std::max(widest, caption), 4 * kMmPerChar, kMaxChars * kMmPerChar));
  }
  room.natural += kCellPadding;
  room.least += kCellPadding;
  return room;
}

// The widths of the columns at a font size within `printable`: each its natural room when they
// all fit, else each between its least and natural room; nothing when even the least do not fit.
std::vector<double> fitWidths(const std::vector<ColumnRoom>& rooms, double size, double printable) {
  // Texts narrow with the font; a smaller font's rounding takes a little more than its share.
  const double scale = size == kFontSizes[0] ? 1 : size / kFontSizes[0] * 1.05;
  double natural = 0, least = 0;
  for (const ColumnRoom& r : rooms) {
    natural += (r.natural - kCellPadding) * scale + kCellPadding;
    least += (r.least - kCellPadding) * scale + kCellPadding;
  }
  if (least > printable + 1e-9) return {};
  std::vector<double> widths;
  const double share = natural > printable && natural > least ? (printable - least) / (natural - least) : 1;
  for (const ColumnRoom& r : rooms) {
    const double n = (r.natural - kCellPadding) * scale + kCellPadding, l = (r.least - kCellPadding) * scale + kCellPadding;
    widths.push_back(l + (n - l) * share);
  }
  return widths;
}

// One sheet of the table: the columns printed on it, their widths, the font size and the paper's
// orientation.
struct Sheet {
  std::vector<size_t> columns;
  std::vector<double> widths;
  double size = kFontSizes[0];
  bool landscape = false;
};

double printableWidth(const TablePrintOptions& o, bool landscape) {
  report::PageSpec page;
  page.paper = paperOf(o.paperSize);
  page.landscape = landscape;
  return page.size().width() - page.left - page.right;
}

// The columns as they go on the paper: on one sheet as the list asks, in the first font size they
// fit in; else on the sheet turned on its side (an upright list); else over further sheets of
// columns on their side at the full size, each led by the first column again when there is room.
std::vector<Sheet> sheetsOf(const std::vector<ColumnRoom>& rooms, const TablePrintOptions& o) {
  std::vector<size_t> all(rooms.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  for (const bool landscape : {o.landscape, true}) {
    for (double size : kFontSizes)
      if (std::vector<double> w = fitWidths(rooms, size, printableWidth(o, landscape)); !w.empty() || rooms.empty())
        return {{all, w, size, landscape}};
  }
  const double printable = printableWidth(o, true);
  std::vector<Sheet> sheets;
  const auto roomsOf = [&rooms](const std::vector<size_t>& cols) {
    std::vector<ColumnRoom> r;
    for (size_t c : cols) r.push_back(rooms[c]);
    return r;
  };
  size_t next = 0;
  while (next < rooms.size()) {
    Sheet sheet;
    sheet.landscape = true;
    if (next > 0 && !fitWidths(roomsOf({0, next}), kFontSizes[0], printable).empty()) sheet.columns.push_back(0);
    sheet.columns.push_back(next++);
    while (next < rooms.size()) {
      std::vector<size_t> more = sheet.columns;
      more.push_back(next);
      if (fitWidths(roomsOf(more), kFontSizes[0], printable).empty()) break;
      sheet.columns = std::move(more);
      ++next;
    }
    sheet.widths = fitWidths(roomsOf(sheet.columns), kFontSizes[0], printable);
    if (sheet.widths.empty()) sheet.widths.assign(sheet.columns.size(), printable / double(sheet.columns.size()));  // one wider than the page
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

report::ReportTemplate tableTemplate(const TablePrintOptions& o, const std::vector<const TableColumn*>& columns, const Sheet& sheet) {
  report::ReportTemplate t;
  t.page.paper = paperOf(o.paperSize);
  t.page.landscape = sheet.landscape;
  t.dataset = QStringLiteral("TABLE");
  const double printable = printableWidth(o, sheet.landscape);
  const double size = sheet.size;

  Band& title = t.ensureBand(BandType::Title);
  title.height = 12;
  TextItem ti = textItem(0, printable, 10, QStringLiteral("[TITLE#]"), QStringLiteral("黑体"), 16, alignOf(o.titleAlign));
  ti.font.bold = true;
  title.items.push_back(ti);
  if (!o.header.isEmpty()) {
    Band& header = t.ensureBand(BandType::PageHeader);
    header.height = 7;
    header.items.push_back(textItem(0, printable, 6, QStringLiteral("[HEADER#]"), kSong, 10, alignOf(o.headerAlign)));
  }
  const double captionHeight = size * 7 / 9, lineHeight = size * 6 / 9;
  t.ensureBand(BandType::ColumnHeader).height = captionHeight;
  t.ensureBand(BandType::MasterData).height = lineHeight;
  Band& captions = *t.band(BandType::ColumnHeader);
  Band& lines = *t.band(BandType::MasterData);
  double x = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    TextItem cap = textItem(x, sheet.widths[c], captionHeight, QStringLiteral("[CAPTION#%1]").arg(c), kSong, size, HAlign::Center);
    cap.borders = report::BorderAll;
    cap.wordWrap = true;
    captions.items.push_back(cap);
    TextItem cell = textItem(x, sheet.widths[c], lineHeight, QStringLiteral("[CELL#%1]").arg(c), kSong, size,
                             columns[c]->number ? HAlign::Right : HAlign::Left);
    cell.borders = report::BorderAll;
    cell.wordWrap = !columns[c]->number;  // a figure has the room it needs on one row
    lines.items.push_back(cell);
    x += sheet.widths[c];
  }
  Band& footer = t.ensureBand(BandType::PageFooter);
  footer.height = 7;
  footer.items.push_back(textItem(0, printable, 6, QStringLiteral("[FOOTER#]第[PAGE#]页"), kSong, 9, HAlign::Center));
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
    const bool check = col.editor == ui::CellEditor::Check;
    TableColumn t{col.fieldName, col.caption, std::max(1, grid.columnWidth(c) / 7), grid.isNumberColumn(c) && !check};
    t.shown = [&grid, c, check](int row) {
      if (!check) return grid.cellText(row, c);
      return grid.gridModel()->index(row, c).data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStringLiteral("√") : QString();
    };
    out.push_back(std::move(t));
  }
  return out;
}

report::ReportDocument LayoutTable(const TablePrintOptions& options, db::RowSet& rows, std::vector<TableColumn> columns) {
  if (columns.empty()) columns = TableColumnsOf(rows);
  rows.setCurrentRow(0);
  std::vector<ColumnRoom> rooms;
  for (const TableColumn& c : columns) rooms.push_back(roomOf(c, rows));

  report::ReportDocument doc;
  for (const Sheet& sheet : sheetsOf(rooms, options)) {
    std::vector<const TableColumn*> shown;
    for (size_t c : sheet.columns) shown.push_back(&columns[c]);
    TableData data(options, rows, shown);
    report::ReportDocument part = report::LayoutReport(tableTemplate(options, shown, sheet), data);
    if (doc.pages.empty()) {
      doc = std::move(part);
      continue;
    }
    for (report::ReportPage& p : part.pages) doc.pages.push_back(std::move(p));
  }
  // The sheets of further columns go on with the page numbers.
  const QString footer = TableData::footerText(options);
  for (size_t p = 0; p < doc.pages.size(); ++p)
    for (report::PlacedText& t : doc.pages[p].items)
      if (t.band == BandType::PageFooter) t.text = footer + QStringLiteral("第%1页").arg(p + 1);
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
