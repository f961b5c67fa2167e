#pragma once
// Report templates (".rtpl"): a page and its bands, each band a list of text items placed in
// millimetres, stored as JSON. A text item's text is literal text with expressions between square
// brackets: "[TITLE]", "[SQL_ZB.[ID]]", "[SQL_MX.[SPMC]]", "第[PAGE#]页". An expression names a
// report variable (answered by the program), a field of a dataset ("dataset.[field]") or one of
// the engine's own values (PAGE#, TOTALPAGES#, LINE#). Nothing else: a template is data only and
// nothing in one is ever run.
//
//   {
//     "format": "till-report", "version": 1,
//     "page": {"paper": "A4", "width": 210, "height": 297, "landscape": false,  // or "Roll" (below)
//              "margins": {"left": 10, "top": 10, "right": 10, "bottom": 10}},
//     "dataset": "SQL_MX",
//     "bands": [
//       {"type": "title", "height": 20, "items": [
//         {"x": 0, "y": 0, "width": 190, "height": 10, "text": "[TITLE]",
//          "font": {"family": "黑体", "size": 16, "bold": true},
//          "align": "center", "valign": "center", "borders": "", "wordWrap": false, "decimals": -1,
//          "hideZero": false}]},
//       {"type": "masterData", "height": 6, "linesPerPage": "[AllRows]", "items": [...]},
//       ...]
//   }
//
// Bands, in the order they are laid out: title (once, first page), pageHeader and columnHeader
// (top of every page), masterData (once per line of the dataset), summary (once, after the last
// line) and pageFooter (bottom of every page). `linesPerPage` of the master data is a number or
// an expression giving one; empty or 0: as many lines as fit. A band with "shrink": true gives
// up the rows of the items that hideZero left off: what lies below moves up and the band is that
// much lower.
//
// The paper "Roll" is a receipt printer's roll of the page's width: a page is as long as what is
// printed on it (the page footer follows the last band), at most kMaxPaperMm; its height and
// landscape are not used.

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace till::report {

enum class BandType { Title, PageHeader, ColumnHeader, MasterData, Summary, PageFooter };
inline constexpr int kBandTypeCount = 6;

// "title", "pageHeader", ... and back; the caption the designer shows ("标题栏", ...).
QString bandTypeName(BandType t);
std::optional<BandType> bandTypeFromName(const QString& name);
QString bandTypeCaption(BandType t);

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// Frame lines of an item.
enum Border : int { BorderLeft = 1, BorderTop = 2, BorderRight = 4, BorderBottom = 8, BorderAll = 15 };

struct FontSpec {
  QString family = QStringLiteral("宋体");
  double size = 9;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const FontSpec&) const = default;
};

struct TextItem {
  double x = 0, y = 0, width = 30, height = 5;  // millimetres inside the band
  QString text;
  FontSpec font;
  HAlign align = HAlign::Left;
  VAlign valign = VAlign::Center;
  int borders = 0;           // Border bits
  double borderWidth = 0.2;  // millimetres
  bool wordWrap = false;
  int decimals = -1;         // a value that is a number is written with this many decimals; -1 as it is
  bool hideZero = false;     // left off when every expression in it gives nothing or a number equal to 0
                             // (an item without expressions always prints)
  bool operator==(const TextItem&) const = default;

  // An item of the default font at a place.
  static TextItem at(double x, double y, double width, double height, const QString& text);
};

struct Band {
  BandType type = BandType::MasterData;
  double height = 6;  // millimetres
  QString linesPerPage;  // master data only
  bool shrink = false;   // the rows of items left off by hideZero are given up
  std::vector<TextItem> items;
  bool operator==(const Band&) const = default;
};

struct PageSpec {
  QString paper = QStringLiteral("A4");  // A3, A4, A5, B5, Letter, Custom, Roll
  double width = 210, height = 297;       // millimetres, portrait; used for Custom (Roll: the width)
  bool landscape = false;
  double left = 10, top = 10, right = 10, bottom = 10;
  bool operator==(const PageSpec&) const = default;

  bool roll() const;
  // The paper as laid out: portrait width and height of the named paper, swapped for landscape;
  // a roll is its width by the longest page it gives (kMaxPaperMm).
  QSizeF size() const;
};

// The named papers and their portrait sizes in millimetres; then "Custom" and "Roll".
QStringList paperNames();
std::optional<QSizeF> paperSize(const QString& name);

class ReportTemplate {
 public:
  PageSpec page;
  QString dataset = QStringLiteral("SQL_MX");  // the lines' name in the expressions
  std::vector<Band> bands;                     // at most one of each type, in layout order

  // The band of a type; null when the template has none.
  const Band* band(BandType t) const;
  Band* band(BandType t);
  // The band of a type, added in its place when missing. Adding a band moves the others: a
  // reference holds until the next band is added.
  Band& ensureBand(BandType t);
  void removeBand(BandType t);

  QByteArray toJson() const;
  // Null with the reason when the text is no template (bad JSON, an unknown band, a size out of
  // range, two bands of one type) or one no printer can print (templateProblem).
  static std::optional<ReportTemplate> fromJson(const QByteArray& json, QString* error = nullptr);

  static std::optional<ReportTemplate> load(const QString& path, QString* error = nullptr);
  // Written atomically (a temporary file renamed over the old one).
  bool save(const QString& path, QString* error = nullptr) const;

  bool operator==(const ReportTemplate&) const = default;
};

// Bounds of what a printer can print, so that no template costs more than a real page does: each
// side of the paper from kMinPaperMm to kMaxPaperMm (the largest sheets), margins that leave at
// least kMinPrintableMm of the page each way, at most kMaxItems text items in all, and master
// data with items at least kMinLineMm high (one of height 0 would stack every line in one place).
inline constexpr double kMinPaperMm = 10;
inline constexpr double kMaxPaperMm = 1200;
inline constexpr double kMinPrintableMm = 10;
inline constexpr int kMaxItems = 1000;
inline constexpr double kMinLineMm = 1;
// Why the template cannot be printed as it is ("纸张尺寸超出范围…", "页边距超出纸张范围",
// "报表项目太多…", "明细栏高度…"); empty when it can.
QString templateProblem(const ReportTemplate& t);

// One piece of an item's text: literal text, or an expression between brackets.
struct TextPart {
  bool expression = false;
  QString text;
};
// Splits a text into literal parts and expressions. Brackets nest ("[SQL_ZB.[ID]]" is one
// expression); a "[" without its "]" is literal text.
std::vector<TextPart> splitExpressions(const QString& text);

// True for a plain column name: letters, digits and "_".
bool isPlainFieldName(const QString& name);

}  // namespace till::report
