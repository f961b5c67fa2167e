/*
 * Turns a report template and a data source into laid-out pages, then paints them. Layouter places
 * the bands in a fixed order: the title on the first page, page and column headers on each page,
 * the master band once per data line, then the summary, with the page footer closing each page. It
 * evaluates each item's expressions against ReportData and keeps a vertical cursor in millimetres
 * to decide page breaks. Wrapped texts are measured at two resolutions, so a row grown by its text
 * keeps its size on any printer. The resulting ReportDocument holds each page's placed texts in
 * millimetres; PaintPage scales them to any device, and RenderPages, PrintReport and PreviewReport
 * set each page's paper before painting.
 */
#include "core/print/ReportEngine.h"

#include "core/rules/Numbers.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <memory>

namespace till::report {
namespace {

// Stands for the number of pages until the layout knows it.
const QString kTotalPagesMark = QStringLiteral("\uE000TOTALPAGES\uE001");
// Tolerance for millimetre comparisons, so a band ending exactly at the limit still fits despite
// floating-point rounding.
constexpr double kEpsilon = 1e-6;
// Gap kept inside framed texts on each side; WrappedTextHeight narrows the width by it twice and
// PaintPage insets the text by it.
constexpr double kFramePaddingMm = 0.8;

// PAGE#, TOTALPAGES# and LINE# are built in, matched case-insensitively. LINE# is 1-based and
// empty when there is no current line, and TOTALPAGES# returns a marker that run replaces later.
// dataset.[field] reads the current line when the dataset matches the template's, otherwise the
// named dataset. Anything else goes to data.variable, and an unknown name gives an empty string.
QString evaluate(const QString& expression, ReportData& data, const QString& dataset, int page, int line) {
  const QString e = expression.trimmed();
  const QString upper = e.toUpper();
  if (upper == u"PAGE#") return QString::number(page);
  if (upper == u"TOTALPAGES#") return kTotalPagesMark;
  if (upper == u"LINE#") return line >= 0 ? QString::number(line + 1) : QString();
  // dataset.[field]
  const qsizetype dot = e.indexOf(u'.');
  // Needs a dot not at the start, '[' right after it, ']' at the end and at least one character
  // between: 'Sale.[Qty]' gives ds 'Sale' and field 'Qty'.
  if (dot > 0 && e.size() > dot + 3 && e[dot + 1] == u'[' && e.back() == u']') {
    const QString ds = e.left(dot).trimmed();
    const QString field = e.mid(dot + 2, e.size() - dot - 3).trimmed();
    // Only plain field names take this path. Anything else, or a field with no value, falls
    // through to a variable lookup of the whole expression.
    if (isPlainFieldName(field)) {
      const auto v = ds.compare(dataset, Qt::CaseInsensitive) == 0 ? data.lineField(field) : data.field(ds, field);
      if (v) return *v;
    }
  }
  return data.variable(e).value_or(QString());
}

QFont qfont(const FontSpec& spec) {
  QFont font(spec.family);
  font.setPointSizeF(spec.size);
  font.setBold(spec.bold);
  font.setItalic(spec.italic);
  font.setUnderline(spec.underline);
  return font;
}

// Texts are measured at a receipt printer's resolution and at a laser printer's: a text laid out
// to fit fits at both, whatever the glyphs' rounding at each.
const double kMeasureDpi[] = {203, 1200};

// Small images that only give QFontMetricsF and QTextLayout a device at the chosen resolution;
// dividing by 0.0254 metres per inch turns dots per inch into dots per metre. Each image is built
// once, and any dpi other than the low one gets the high image.
const QImage& measureDevice(double dpi) {
  static const auto make = [](double d) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.setDotsPerMeterX(int(std::lround(d / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(d / 0.0254)));
    return image;
  };
  static const QImage low = make(kMeasureDpi[0]), high = make(kMeasureDpi[1]);
  return dpi == kMeasureDpi[0] ? low : high;
}

// The metrics of a font at both resolutions, kept for the fonts a print uses.
struct FontMeasure {
  FontSpec spec;
  QFont font;
  std::vector<QFontMetricsF> metrics;  // one per kMeasureDpi
};

// Per-thread cache searched linearly by FontSpec. Once 32 measures are held, the cache is emptied
// before the next one is added. unique_ptr keeps each FontMeasure at a fixed address while the
// vector grows, and a returned reference lasts until the cache is next emptied.
const FontMeasure& measureOf(const FontSpec& spec) {
  thread_local std::vector<std::unique_ptr<FontMeasure>> fonts;
  for (const auto& f : fonts)
    if (f->spec == spec) return *f;
  if (fonts.size() >= 32) fonts.clear();
  auto f = std::make_unique<FontMeasure>(FontMeasure{spec, qfont(spec), {}});
  for (double dpi : kMeasureDpi) f->metrics.emplace_back(f->font, &measureDevice(dpi));
  fonts.push_back(std::move(f));
  return *fonts.back();
}

// Wrapped text breaks between words, and inside a word only when it is wider than its place.
QTextOption wrapOption(Qt::Alignment align) {
  QTextOption o(align);
  o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return o;
}

// Rounds a plain decimal through RoundDecimals and prints exactly that many places: '5' with 2
// gives '5.00'. Negative decimals, or text that is not a plain number, pass through unchanged.
QString withDecimals(const QString& value, int decimals) {
  if (decimals < 0) return value;
  const auto v = parsePlainDecimal(value.trimmed());
  if (!v) return value;
  return QString::number(RoundDecimals(decimals, {}, *v), 'f', decimals);
}

// Lays out one report in a single pass. It tracks the cursor y_ in millimetres from the page top,
// the current data line and how many master lines the page holds.
class Layouter {
 public:
  Layouter(const ReportTemplate& tpl, ReportData& data) : tpl_(tpl), data_(data) {
    doc_.page = tpl.page;
    const QSizeF size = tpl.page.size();
    top_ = tpl.page.top;
    // bottom_ is the printable bottom of the page; limit_ stops body bands above the height the
    // page footer takes.
    bottom_ = size.height() - tpl.page.bottom;
    const Band* footer = tpl.band(BandType::PageFooter);
    limit_ = bottom_ - (footer ? footer->height : 0);
  }

  ReportDocument run() {
    const int lines = std::max(0, data_.lineCount());
    // With no lines the current line is -1, so LINE# prints empty in the headers.
    setLine(lines > 0 ? 0 : -1);
    const int perPage = linesPerPage();
    startPage(true);
    const Band* master = tpl_.band(BandType::MasterData);
    for (int i = 0; i < lines && master; ++i) {
      const bool full = perPage > 0 && linesOnPage_ >= perPage;
      // A break comes before a line when the lines-per-page count is reached or the band's nominal
      // height passes limit_. A page with no lines yet always takes the line, so a band taller
      // than the page is still placed rather than breaking again.
      if (linesOnPage_ > 0 && (full || y_ + master->height > limit_ + kEpsilon)) {
        finishPage();
        // The line is set before startPage, so headers on the new page see the line about to print
        // rather than the footer's line.
        setLine(i);
        startPage(false);
      }
      setLine(i);
      BandLayout laid = prepare(*master);
      // Once evaluated, a line whose wrapped texts made it taller than its nominal height is
      // checked again with its real height. After a break it is prepared anew, because its page
      // number has changed.
      if (linesOnPage_ > 0 && laid.height > master->height + kEpsilon && y_ + laid.height > limit_ + kEpsilon) {
        // A line grown by its wrapped texts goes on the next page when it does not fit.
        finishPage();
        setLine(i);
        startPage(false);
        setLine(i);
        laid = prepare(*master);
      }
      commit(std::move(laid));
      lastLine_ = i;
      ++linesOnPage_;
    }
    // The summary evaluates at the last line (-1 with no data). It moves to a new page only when
    // something already lies below the headers and it does not fit at its nominal or grown height.
    if (const Band* summary = tpl_.band(BandType::Summary)) {
      setLine(lines - 1);
      BandLayout laid = prepare(*summary);
      if (y_ > bodyTop_ + kEpsilon && y_ + std::max(summary->height, laid.height) > limit_ + kEpsilon) {
        finishPage();
        startPage(false);
        setLine(lines - 1);
        laid = prepare(*summary);
      }
      commit(std::move(laid));
    }
    // With no master lines printed, the footer still sees the last data line.
    if (lastLine_ < 0) lastLine_ = lines - 1;
    finishPage();
    if (tpl_.page.roll()) {
      // Each slip is cut as long as what it prints, and never shorter than the roll is wide: a
      // page wider than long is a landscape one to a print queue, which would turn the slip.
      const double width = tpl_.page.width;
      double longest = 0;
      for (size_t p = 0; p < doc_.pages.size(); ++p) {
        // A roll 80 mm wide whose print ends at 120 mm, with a 5 mm bottom margin, gives 125 mm; a
        // print ending at 40 mm gives 80, the width. The result is then held between kMinPaperMm
        // and kMaxPaperMm.
        const double length = std::clamp(std::max(printEnds_[p] + tpl_.page.bottom, width), kMinPaperMm, kMaxPaperMm);
        doc_.pages[p].size = QSizeF(width, length);
        longest = std::max(longest, length);
      }
      doc_.roll = true;
      // The document page becomes a custom portrait size as long as the longest slip; pageSize
      // uses it for any page without its own size.
      doc_.page.paper = QStringLiteral("Custom");
      doc_.page.landscape = false;
      doc_.page.height = longest;
    } else {
      for (ReportPage& p : doc_.pages) p.size = doc_.page.size();
    }
    // The page count is known only now, so the marker left by TOTALPAGES# is replaced in every
    // text.
    const QString total = QString::number(doc_.pages.size());
    for (ReportPage& p : doc_.pages)
      for (PlacedText& t : p.items) t.text.replace(kTotalPagesMark, total);
    return std::move(doc_);
  }

 private:
  // A range of rows of a band, in millimetres from its top.
  struct Span {
    double top, bottom;
  };

  // Evaluates the master band's lines-per-page text, which may mix literals and expressions, once
  // before the first page at page 1. Anything that is not a positive integer, such as '0', 'abc'
  // or an empty variable, gives 0, which means no count limit.
  int linesPerPage() {
    const Band* master = tpl_.band(BandType::MasterData);
    if (!master || master->linesPerPage.trimmed().isEmpty()) return 0;
    QString text;
    for (const TextPart& part : splitExpressions(master->linesPerPage))
      text += part.expression ? evaluate(part.text, data_, tpl_.dataset, 1, line_) : part.text;
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
  }

  // Keeps line_ and the data source's current line together, since every expression reads the line
  // from the data source.
  void setLine(int line) {
    line_ = line;
    data_.setCurrentLine(line);
  }

  // Opens a page with the cursor at the top margin and places the title (first page only), then
  // the page and column headers. It records where the body starts, for the summary's fit test.
  void startPage(bool first) {
    doc_.pages.emplace_back();
    y_ = top_;
    linesOnPage_ = 0;
    if (first)
      if (const Band* b = tpl_.band(BandType::Title)) place(*b);
    if (const Band* b = tpl_.band(BandType::PageHeader)) place(*b);
    if (const Band* b = tpl_.band(BandType::ColumnHeader)) place(*b);
    bodyTop_ = y_;
  }

  // The footer evaluates at the last line printed so far; on a sheet it sits at the bottom edge.
  // The cursor after it is recorded as the page's print end, which sets a roll slip's length.
  void finishPage() {
    if (const Band* b = tpl_.band(BandType::PageFooter)) {
      if (lastLine_ >= 0) setLine(lastLine_);
      // On a roll the footer follows what was printed.
      if (!tpl_.page.roll()) y_ = bottom_ - b->height;
      place(*b);
    }
    printEnds_.push_back(y_);
  }

  // A band laid out for the current line: its texts with their places inside the band, and its
  // height.
  struct BandLayout {
    std::vector<PlacedText> items;
    double height = 0;
  };

  void place(const Band& band) { commit(prepare(band)); }

  // prepare gives item rectangles relative to the band's top; commit shifts them to the cursor and
  // moves the cursor down by the band height.
  void commit(BandLayout&& laid) {
    ReportPage& page = doc_.pages.back();
    for (PlacedText& t : laid.items) {
      t.rect.translate(0, y_);
      page.items.push_back(std::move(t));
    }
    y_ += laid.height;
  }

  BandLayout prepare(const Band& band) {
    // 1-based number of the page being filled, since that page is already in doc_.pages.
    const int pageNo = int(doc_.pages.size());
    BandLayout laid;
    std::vector<PlacedText>& placed = laid.items;
    std::vector<Span> shown, left;  // the rows of the items printed and of those left off
    for (const TextItem& it : band.items) {
      PlacedText t;
      // x gets the left margin added; y stays band-relative until commit.
      t.rect = QRectF(tpl_.page.left + it.x, it.y, it.width, it.height);
      bool computed = false, valued = false;  // it has expressions; one gave something but a 0
      for (const TextPart& part : splitExpressions(it.text)) {
        if (!part.expression) {
          t.text += part.text;
          continue;
        }
        const QString value = withDecimals(evaluate(part.text, data_, tpl_.dataset, pageNo, line_), it.decimals);
        const auto number = parsePlainDecimal(value.trimmed());
        computed = true;
        // A value counts as given when it is a nonzero number, or, when it is not a number, when
        // it has any text: '0.00' and '' count as zero, while '0.5' and 'n/a' do not.
        valued = valued || (number ? *number != 0 : !value.trimmed().isEmpty());
        t.text += value;
      }
      // A hide-zero item whose expressions all gave zero or nothing is dropped and its rows noted;
      // an item with no expressions is always shown.
      if (it.hideZero && computed && !valued) {
        left.push_back({it.y, it.y + it.height});
        continue;
      }
      shown.push_back({it.y, it.y + it.height});
      t.font = it.font;
      t.align = it.align;
      t.valign = it.valign;
      t.borders = it.borders;
      t.borderWidth = it.borderWidth;
      t.wordWrap = it.wordWrap;
      t.band = band.type;
      placed.push_back(std::move(t));
    }
    // With shrink on, rows covered only by dropped items are removed; items below move up by the
    // removed length above them, and the band loses that length. In a 30 mm band with a dropped
    // item at 10–15 and nothing else there, an item at 20 moves to 15 and the band becomes 25 mm.
    const std::vector<Span> given = band.shrink ? givenUp(left, shown) : std::vector<Span>{};
    for (PlacedText& t : placed) t.rect.moveTop(t.rect.y() - lengthAbove(given, t.rect.y()));
    laid.height = band.height - lengthAbove(given, band.height);
    // A sheet's page footer keeps its place at the bottom of the page.
    if (band.type != BandType::PageFooter || tpl_.page.roll()) laid.height += grow(placed, laid.height);
    return laid;
  }

  // Word-wrapped texts that need more rows than their place holds grow downwards; what lies
  // below a grown text moves down with it, and a framed text that reaches down to the band's
  // bottom still does (the cells of a table's row). Gives how much taller the band is.
  static double grow(std::vector<PlacedText>& items, double bandHeight) {
    struct Move {
      double top, bottom;  // the place before growing
      double shift = 0, extra = 0;
    };
    std::vector<Move> moves;
    std::vector<size_t> order;
    for (size_t i = 0; i < items.size(); ++i) {
      const PlacedText& t = items[i];
      Move m{t.rect.top(), t.rect.bottom()};
      // extra is how much taller the text needs to be than its place; unwrapped or empty texts
      // never grow.
      if (t.wordWrap && !t.text.isEmpty()) m.extra = std::max(0.0, WrappedTextHeight(t) - t.rect.height());
      moves.push_back(m);
      order.push_back(i);
    }
    // Items are visited from the top down; the sort is stable, so equal tops keep their band
    // order.
    std::stable_sort(order.begin(), order.end(), [&moves](size_t a, size_t b) { return moves[a].top < moves[b].top; });
    double taller = 0;
    for (size_t k = 0; k < order.size(); ++k) {
      Move& m = moves[order[k]];
      for (size_t j = 0; j < k; ++j) {
        const Move& above = moves[order[j]];
        // An item is pushed down by the largest shift plus growth of any item above it that ends
        // at or above its top. If A at 0–5 grows 4 mm, B at 5–10 shifts 4, and C at 10–15 also
        // shifts 4 through B's shift.
        if (above.extra + above.shift > 0 && above.bottom <= m.top + kEpsilon) m.shift = std::max(m.shift, above.shift + above.extra);
      }
      // The band grows by the furthest any item's bottom has moved.
      taller = std::max(taller, m.shift + m.extra);
    }
    for (size_t i = 0; i < items.size(); ++i) {
      QRectF& r = items[i].rect;
      r.translate(0, moves[i].shift);
      r.setHeight(r.height() + moves[i].extra);
      // Framed items that reached the band's old bottom are stretched to the new bottom, so a row
      // of table cells keeps equal heights.
      if (taller > 0 && items[i].borders && std::abs(moves[i].bottom - bandHeight) < kEpsilon) r.setBottom(bandHeight + taller);
    }
    return taller;
  }

  // The rows that only items left off cover.
  static std::vector<Span> givenUp(const std::vector<Span>& left, const std::vector<Span>& shown) {
    // Cuts the band at every item edge and keeps each slice that a dropped item covers whole and
    // no shown item covers, joining touching slices. With dropped 10–20 and shown 15–25, slice
    // 10–15 is kept and 15–20 is not.
    std::vector<double> edges;
    for (const Span& s : left) edges.insert(edges.end(), {s.top, s.bottom});
    for (const Span& s : shown) edges.insert(edges.end(), {s.top, s.bottom});
    std::sort(edges.begin(), edges.end());
    const auto covers = [](const std::vector<Span>& spans, double a, double b) {
      return std::any_of(spans.begin(), spans.end(), [a, b](const Span& s) { return s.top <= a && s.bottom >= b; });
    };
    std::vector<Span> given;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
      const double a = edges[i], b = edges[i + 1];
      if (b - a < kEpsilon || !covers(left, a, b) || covers(shown, a, b)) continue;
      if (!given.empty() && std::abs(given.back().bottom - a) < kEpsilon) given.back().bottom = b;
      else given.push_back({a, b});
    }
    return given;
  }

  // How much of the given-up rows lies above `y`.
  static double lengthAbove(const std::vector<Span>& given, double y) {
    // With given 10–15, y 12 gives 2 and y 30 gives 5.
    double length = 0;
    for (const Span& s : given) length += std::max(0.0, std::min(s.bottom, y) - s.top);
    return length;
  }

  const ReportTemplate& tpl_;
  ReportData& data_;
  ReportDocument doc_;
  double top_ = 0, bottom_ = 0, limit_ = 0, y_ = 0, bodyTop_ = 0;
  std::vector<double> printEnds_;  // where each page's print ends
  int line_ = -1, lastLine_ = -1, linesOnPage_ = 0;
};

// TextSingleLine for unwrapped text keeps line breaks from starting new rows.
int alignFlags(const PlacedText& t) {
  int f = t.align == HAlign::Center ? Qt::AlignHCenter : t.align == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
  f |= t.valign == VAlign::Top ? Qt::AlignTop : t.valign == VAlign::Bottom ? Qt::AlignBottom : Qt::AlignVCenter;
  if (!t.wordWrap) f |= Qt::TextSingleLine;
  return f;
}

// Paints the pages one after the other, each on its own paper unless the device is the
// preview's, whose pages keep the printer's paper. The device is left on the first page's paper.
bool paintPages(QPainter& painter, QPagedPaintDevice& device, const ReportDocument& doc, const std::vector<int>& pages,
                bool ownPaper) {
  int first = -1;
  for (int p : pages) {
    // Page numbers out of range are skipped. When ownPaper is set, each later page first gets its
    // own paper and then newPage; a failed newPage stops painting and returns false.
    if (p < 0 || p >= doc.pageCount()) continue;
    if (first >= 0) {
      if (ownPaper) device.setPageLayout(PageLayoutOf(doc, p));
      if (!device.newPage()) return false;
    } else {
      first = p;
    }
    PaintPage(painter, doc, p);
  }
  if (ownPaper && first >= 0) device.setPageLayout(PageLayoutOf(doc, first));
  return true;
}

// Function-local static, so the factory exists on first use; it is empty until setPrinterFactory
// is called.
std::function<std::unique_ptr<QPrinter>()>& printerFactory() {
  static std::function<std::unique_ptr<QPrinter>()> f;
  return f;
}

// The preview paints on the printer through a picture engine of its own.
bool isPreviewPainting(QPrinter* printer) {
  return printer->paintEngine() && printer->paintEngine()->type() == QPaintEngine::Picture;
}

}  // namespace

// The pointers go into items and last while that vector is unchanged.
std::vector<const PlacedText*> ReportPage::itemsOf(BandType band) const {
  std::vector<const PlacedText*> out;
  for (const PlacedText& t : items)
    if (t.band == band) out.push_back(&t);
  return out;
}

// A page's own size when it has one (roll slips), else the document page size; out-of-range pages
// also get the document size.
QSizeF ReportDocument::pageSize(int p) const {
  return p >= 0 && p < pageCount() && pages[size_t(p)].size.isValid() ? pages[size_t(p)].size : page.size();
}

ReportDocument LayoutReport(const ReportTemplate& tpl, ReportData& data) { return Layouter(tpl, data).run(); }

// Width at the wider of the two measuring resolutions: pixels divided by dpi gives inches, and
// times 25.4 gives millimetres.
double TextWidthMm(const FontSpec& font, const QString& text) {
  const FontMeasure& m = measureOf(font);
  double mm = 0;
  for (size_t i = 0; i < m.metrics.size(); ++i) mm = std::max(mm, m.metrics[i].horizontalAdvance(text) / kMeasureDpi[i] * 25.4);
  return mm;
}

// Gives the place's own height when the text fits one row. Otherwise, at each measuring
// resolution, it adds the wrapped rows' height to the room the place has beyond one row, and
// returns the larger result.
double WrappedTextHeight(const PlacedText& t) {
  // A little narrower than the place, so a painter's rounding never needs a row more.
  constexpr double kSlackMm = 0.3;
  // Usable width, at least 1 mm: a 30 mm framed place gives 30 - 1.6 - 0.3 = 28.1 mm.
  const double width = std::max(1.0, t.rect.width() - (t.borders ? 2 * kFramePaddingMm : 0) - kSlackMm);
  if (!t.text.contains(u'\n') && TextWidthMm(t.font, t.text) <= width) return t.rect.height();  // one row
  QString text = t.text;
  // Hard breaks become QChar::LineSeparator, the character at which QTextLayout starts a new row.
  text.replace(u'\n', QChar::LineSeparator);
  const FontMeasure& m = measureOf(t.font);
  double needed = 0;
  for (size_t i = 0; i < m.metrics.size(); ++i) {
    const double dpi = kMeasureDpi[i];
    QTextLayout layout(text, m.font, &measureDevice(dpi));
    layout.setTextOption(wrapOption(Qt::AlignLeft));
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // Row width in device pixels: millimetres × dpi / 25.4.
      line.setLineWidth(width * dpi / 25.4);
      height += line.height();
    }
    layout.endLayout();
    // A 6 mm place whose font row is 4 mm keeps 2 mm of room, so three 4 mm rows need 14 mm.
    const double lineMm = m.metrics[i].height() / dpi * 25.4;
    // The room the place leaves around one row stays around the rows.
    needed = std::max(needed, height / dpi * 25.4 + std::max(0.0, t.rect.height() - lineMm));
  }
  return needed;
}

// A page wider than tall is given as a portrait size turned landscape, except on a roll, whose
// slips stay portrait. Margins are zero because texts are placed from the paper's edge.
QPageLayout PageLayoutOf(const ReportDocument& doc, int page) {
  const QSizeF s = doc.pageSize(page);
  const bool landscape = !doc.roll && s.width() > s.height();
  const QSizeF portrait = landscape ? s.transposed() : s;
  // Exactly the size laid out: a near standard paper is not taken in its place.
  return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Scales millimetres to device pixels from the device's logical dpi, so the same document paints
// at any resolution; the painter state is restored afterwards.
void PaintPage(QPainter& painter, const ReportDocument& doc, int page) {
  if (page < 0 || page >= doc.pageCount()) return;
  QPaintDevice* device = painter.device();
  const double sx = device->logicalDpiX() / 25.4, sy = device->logicalDpiY() / 25.4;
  painter.save();
  for (const PlacedText& t : doc.pages[size_t(page)].items) {
    const QRectF r(t.rect.x() * sx, t.rect.y() * sy, t.rect.width() * sx, t.rect.height() * sy);
    if (!t.text.isEmpty()) {
      painter.setFont(qfont(t.font));
      painter.setPen(Qt::black);
      // Framed text keeps a little room from its lines.
      const double pad = t.borders ? kFramePaddingMm * sx : 0;
      if (t.wordWrap)
        painter.drawText(r.adjusted(pad, 0, -pad, 0), t.text, wrapOption(Qt::Alignment(alignFlags(t))));
      else
        painter.drawText(r.adjusted(pad, 0, -pad, 0), alignFlags(t), t.text);
    }
    if (t.borders) {
      // Frame pen width in pixels, never thinner than one pixel.
      painter.setPen(QPen(Qt::black, std::max(1.0, t.borderWidth * sx)));
      if (t.borders & BorderLeft) painter.drawLine(r.topLeft(), r.bottomLeft());
      if (t.borders & BorderTop) painter.drawLine(r.topLeft(), r.topRight());
      if (t.borders & BorderRight) painter.drawLine(r.topRight(), r.bottomRight());
      if (t.borders & BorderBottom) painter.drawLine(r.bottomLeft(), r.bottomRight());
    }
  }
  painter.restore();
}

// Image sized from the page in millimetres at dpi, at least 1×1 pixel, with its dpi set so
// PaintPage scales to it.
QImage RenderPageImage(const ReportDocument& doc, int page, double dpi) {
  const QSizeF mm = doc.pageSize(page);
  QImage image(std::max(1, int(std::lround(mm.width() * dpi / 25.4))), std::max(1, int(std::lround(mm.height() * dpi / 25.4))),
               QImage::Format_RGB32);
  image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
  image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintPage(painter, doc, page);
  return image;
}

// 0-based page indices to paint: the chosen range (1-based in the printer) or all pages, repeated
// once per copy when the printer cannot make copies itself. Two pages and two copies give 0,1,0,1
// collated and 0,0,1,1 uncollated.
std::vector<int> PrintPlan(const QPrinter& printer, int pageCount) {
  std::vector<int> range;
  const bool ranged = printer.printRange() == QPrinter::PageRange && !printer.pageRanges().isEmpty();
  for (int p = 1; p <= pageCount; ++p)
    if (!ranged || printer.pageRanges().contains(p)) range.push_back(p - 1);
  // A printer that makes copies itself gets one pass, so copies are not multiplied.
  const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
  std::vector<int> plan;
  if (printer.collateCopies()) {
    for (int c = 0; c < copies; ++c) plan.insert(plan.end(), range.begin(), range.end());
  } else {
    for (int p : range) plan.insert(plan.end(), size_t(copies), p);
  }
  return plan;
}

// Full page, so coordinates start at the paper edge to match the zero margins; when the device
// refuses the whole layout, size and orientation are set separately.
void SetupPage(QPagedPaintDevice& device, const ReportDocument& doc, int page) {
  if (auto* printer = dynamic_cast<QPrinter*>(&device)) printer->setFullPage(true);
  const QPageLayout layout = PageLayoutOf(doc, page);
  if (!device.setPageLayout(layout)) {
    device.setPageSize(layout.pageSize());
    device.setPageOrientation(layout.orientation());
  }
}

// The paper of the first valid page (page 0 when none is valid) is set before painting begins,
// because it must be in place before begin.
bool RenderPages(const ReportDocument& doc, QPagedPaintDevice& device, const std::vector<int>& pages, QString* error) {
  const auto first = std::find_if(pages.begin(), pages.end(), [&doc](int p) { return p >= 0 && p < doc.pageCount(); });
  SetupPage(device, doc, first == pages.end() ? 0 : *first);
  QPainter painter;
  if (!painter.begin(&device)) {
    if (error) *error = QStringLiteral("没有正确安装打印机驱动程序！");
    return false;
  }
  const bool ok = paintPages(painter, device, doc, pages, true);
  painter.end();
  if (!ok && error) *error = QStringLiteral("打印机不能换页");
  return ok;
}

bool PrintReport(const ReportDocument& doc, QPrinter& printer, QString* error) {
  return RenderPages(doc, printer, PrintPlan(printer, doc.pageCount()), error);
}

// The preview paints every page on the printer's paper. When the dialog prints, the callback gets
// a real printer and follows its range and copy plan, with each page on its own paper.
void PreviewReport(const ReportDocument& doc, QPrinter& printer, QWidget* parent) {
  SetupPage(printer, doc);
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("打印预览"));
  // doc is captured by reference; the dialog runs modally inside this call, so doc outlives it.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&doc](QPrinter* target) {
    std::vector<int> pages;
    if (isPreviewPainting(target)) {
      for (int p = 0; p < doc.pageCount(); ++p) pages.push_back(p);
    } else {
      pages = PrintPlan(*target, doc.pageCount());
    }
    QPainter painter;
    if (!painter.begin(target)) return;
    paintPages(painter, *target, doc, pages, !isPreviewPainting(target));
    painter.end();
  });
  dialog.exec();
}

// A factory set through setPrinterFactory supplies the printer; without one, a high-resolution
// QPrinter is made.
std::unique_ptr<QPrinter> NewPrinter() {
  if (printerFactory()) return printerFactory()();
  return std::make_unique<QPrinter>(QPrinter::HighResolution);
}

void setPrinterFactory(std::function<std::unique_ptr<QPrinter>()> factory) { printerFactory() = std::move(factory); }

}  // namespace till::report
