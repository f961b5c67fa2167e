#pragma once
// The report engine: lays a template (ReportTemplate.h) out over the lines of a document into
// pages of placed texts, paints them with QPainter on any paged device (a printer, a PDF writer)
// or on images, previews them in the print preview and prints them with the printer's copies,
// collation and page range.
//
// The engine asks its data for the values of the expressions: fields of the named datasets and
// the program's report variables, by name. It answers PAGE# (the page number), TOTALPAGES# (the
// number of pages) and LINE# (the current line, from 1) itself. An expression nobody answers
// prints as nothing.

#include "core/print/ReportTemplate.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QImage;
class QPageLayout;
class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

namespace till::report {

// What a report is printed from: the lines of its master dataset and the values it asks for.
class ReportData {
 public:
  virtual ~ReportData() = default;
  virtual int lineCount() const = 0;
  // The line the following questions are about (from 0); -1 when there are no lines.
  virtual void setCurrentLine(int line) = 0;
  // A field of the current line as text (the template's dataset); nullopt when there is no such
  // field or no line.
  virtual std::optional<QString> lineField(const QString& name) const = 0;
  // A field of another dataset (a document's header); nullopt when the data has no such field.
  virtual std::optional<QString> field(const QString& dataset, const QString& name) const {
    (void)dataset;
    (void)name;
    return std::nullopt;
  }
  // A report variable; nullopt ("empty") when the program does not know the name.
  virtual std::optional<QString> variable(const QString& name) = 0;
};

// One text on a page, in millimetres from the paper's top left corner.
struct PlacedText {
  QRectF rect;
  QString text;
  FontSpec font;
  HAlign align = HAlign::Left;
  VAlign valign = VAlign::Center;
  int borders = 0;
  double borderWidth = 0.2;
  bool wordWrap = false;
  BandType band = BandType::MasterData;
};

struct ReportPage {
  std::vector<PlacedText> items;
  // The paper of this page in millimetres, portrait: the document's paper, or on a roll the
  // roll's width by as much as this page prints (never shorter than the roll is wide).
  QSizeF size;
  // The texts of one band on this page, in the order they were placed.
  std::vector<const PlacedText*> itemsOf(BandType band) const;
};

struct ReportDocument {
  PageSpec page;
  bool roll = false;  // laid out on a roll
  std::vector<ReportPage> pages;
  int pageCount() const { return int(pages.size()); }
  // The paper of the document: on a roll its longest page.
  QSizeF pageSize() const { return page.size(); }
  // The paper of one page (the document's for a page it does not have).
  QSizeF pageSize(int page) const;
};

// Lays the template out: the title on the first page, page and column headers on top of every
// page, one master-data band per line (a new page when the next one does not fit above the page
// footer, or when the page holds linesPerPage lines), the summary after the last line and the
// page footer at the bottom of every page. A master-data band taller than the page still gets one
// line per page. Always gives at least one page. On a roll the page footer follows the last band
// and every page is a portrait paper of the roll's width as long as what it prints (at least as
// long as the roll is wide, at most kMaxPaperMm); the document's page is its longest.
//
// A word-wrapped text that needs more rows than its place holds grows downwards, and the texts
// below it in its band move down with it: the band is as much taller (a sheet's page footer
// alone keeps its height), and a framed text reaching down to the band's bottom is as much
// taller too, so the cells of a table's row stay one row. Wrapping breaks between words, inside a word only when the word is
// wider than the place.
ReportDocument LayoutReport(const ReportTemplate& tpl, ReportData& data);

// The width of a text on one row, in millimetres, as the print measures it.
double TextWidthMm(const FontSpec& font, const QString& text);
// The height a word-wrapped text needs in the width of its place, with the room the place leaves
// around one row; the place's height or less when it fits.
double WrappedTextHeight(const PlacedText& text);

// Paints one page with the painter's device resolution; (0,0) is the paper's top left corner.
void PaintPage(QPainter& painter, const ReportDocument& doc, int page);
// One page as an image of `dpi` dots per inch (white paper).
QImage RenderPageImage(const ReportDocument& doc, int page, double dpi);

// The pages to print, from 0, in order: the printer's page range (all pages unless it asks for a
// range), each repeated for the printer's copies unless the printer makes the copies itself;
// collated copies repeat the whole range, uncollated ones each page.
std::vector<int> PrintPlan(const QPrinter& printer, int pageCount);
// The paper and orientation of a page, with zero margins (the document's own margins are in its
// layout): a page of a roll is always portrait, whatever its length; a sheet wider than long is
// a landscape one.
QPageLayout PageLayoutOf(const ReportDocument& doc, int page);
// The device's paper and orientation for a page of the document; a printer prints the full page.
void SetupPage(QPagedPaintDevice& device, const ReportDocument& doc, int page = 0);
// Sets the device's page up and paints the pages on it, one device page each, each on its own
// paper (a roll's pages differ in length). The job is left on the first page's paper: a print
// queue takes the job's paper from the printer when the job ends. False with the reason when the
// device cannot be painted on.
bool RenderPages(const ReportDocument& doc, QPagedPaintDevice& device, const std::vector<int>& pages,
                 QString* error = nullptr);
// Prints the document on the printer by its plan. False with the reason when it cannot print.
bool PrintReport(const ReportDocument& doc, QPrinter& printer, QString* error = nullptr);
// Shows the document in the print preview (modal); printing from there follows PrintReport.
void PreviewReport(const ReportDocument& doc, QPrinter& printer, QWidget* parent = nullptr);

// The printer a print goes to when its caller names none: the computer's default printer, unless
// a test installed a factory of its own (nullptr restores the default).
std::unique_ptr<QPrinter> NewPrinter();
void setPrinterFactory(std::function<std::unique_ptr<QPrinter>()> factory);

}  // namespace till::report
