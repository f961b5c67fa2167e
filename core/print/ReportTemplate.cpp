/*
 * Reads and writes report templates as JSON, and provides the name tables and band lookups the
 * rest of the print code uses. load caps the file size and hands the bytes to fromJson. fromJson
 * checks the format tag and version, then reads fields through a Reader that clamps or defaults
 * bad values and keeps only the first error, so one reason covers the whole file. templateProblem
 * then checks the assembled template. toJson writes the same keys, leaving out flags that are
 * false and optional values that are unset. splitExpressions cuts item text into literal and
 * bracketed expression parts.
 */
#include "core/print/ReportTemplate.h"

#include "core/AppPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace till::report {
namespace {

struct BandName {
  BandType type;
  const char* name;
  const char* caption;
};
// bandTypeName and bandTypeCaption index this table by the type's integer value, so entry i must
// be the band whose type converts to i.
const BandName kBandNames[kBandTypeCount] = {
    {BandType::Title, "title", "标题栏"},
    {BandType::PageHeader, "pageHeader", "页头栏"},
    {BandType::ColumnHeader, "columnHeader", "列头栏"},
    {BandType::MasterData, "masterData", "明细栏"},
    {BandType::Summary, "summary", "汇总栏"},
    {BandType::PageFooter, "pageFooter", "页脚栏"},
};

struct Paper {
  const char* name;
  double width, height;
};
// Portrait width by height in millimetres. "Custom" and "Roll" are not listed, so paperSize gives
// nullopt for them and PageSpec::size falls back to the spec's own width.
const Paper kPapers[] = {
    {"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"B5", 176, 250}, {"Letter", 215.9, 279.4},
};

// Sizes are millimetres; anything larger than a roll of paper is a broken file.
constexpr double kMaxMm = 5000;
// load checks this after opening the file and before reading any of it.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

const char* alignName(HAlign a) { return a == HAlign::Center ? "center" : a == HAlign::Right ? "right" : "left"; }
const char* valignName(VAlign a) { return a == VAlign::Top ? "top" : a == VAlign::Bottom ? "bottom" : "center"; }

// Uses the same letters that Reader::item parses back, for example BorderLeft|BorderBottom gives
// "LB".
QString bordersText(int b) {
  QString s;
  if (b & BorderLeft) s += u'L';
  if (b & BorderTop) s += u'T';
  if (b & BorderRight) s += u'R';
  if (b & BorderBottom) s += u'B';
  return s;
}

// Goes on reading after a bad value, so a template is still assembled, but only the first reason
// is kept for fromJson to report.
class Reader {
 public:
  QString error;

  // A missing or null key gives def without an error. A non-number, NaN or a value outside [min,
  // kMaxMm] records an error. A finite value is still clamped, so a width of 6000 fails and
  // returns 5000. A string such as "12" becomes NaN and returns def.
  double mm(const QJsonObject& o, const char* key, double def, double min = 0) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return def;
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || !std::isfinite(d) || d < min || d > kMaxMm) fail(QStringLiteral("数值%1超出范围").arg(QLatin1String(key)));
    return std::isfinite(d) ? std::clamp(d, min, kMaxMm) : def;
  }

  // Numbers are accepted as text, so 12 reads as "12". Booleans, arrays and objects record an
  // error and return def.
  QString text(const QJsonObject& o, const char* key, const QString& def = {}) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return def;
    if (v.isDouble()) return QString::number(v.toDouble());
    if (!v.isString()) fail(QStringLiteral("%1不是文本").arg(QLatin1String(key)));
    return v.toString(def);
  }

  // Anything that is not a boolean silently gives the default, with no error.
  bool flag(const QJsonObject& o, const char* key, bool def = false) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : def;
  }

  // The size goes through mm with a minimum of 1. A size of 600 passes the kMaxMm clamp but fails
  // here while keeping 600.
  FontSpec font(const QJsonObject& o) {
    FontSpec f;
    f.family = text(o, "family", f.family);
    f.size = mm(o, "size", f.size, 1);
    if (f.size > 500) fail(QStringLiteral("字号超出范围"));
    f.bold = flag(o, "bold");
    f.italic = flag(o, "italic");
    f.underline = flag(o, "underline");
    return f;
  }

  // Unknown align or valign words fall back to left and center without an error. Border letters
  // match in any case, and other letters are ignored. A missing or non-numeric decimals keeps the
  // item's default; numeric ones are clamped to -1..10.
  TextItem item(const QJsonObject& o) {
    TextItem it;
    it.x = mm(o, "x", 0);
    it.y = mm(o, "y", 0);
    it.width = mm(o, "width", it.width);
    it.height = mm(o, "height", it.height);
    it.text = text(o, "text");
    if (o.value(QLatin1String("font")).isObject()) it.font = font(o.value(QLatin1String("font")).toObject());
    const QString a = text(o, "align", QStringLiteral("left")).toLower();
    it.align = a == u"center" ? HAlign::Center : a == u"right" ? HAlign::Right : HAlign::Left;
    const QString va = text(o, "valign", QStringLiteral("center")).toLower();
    it.valign = va == u"top" ? VAlign::Top : va == u"bottom" ? VAlign::Bottom : VAlign::Center;
    const QString b = text(o, "borders").toUpper();
    if (b.contains(u'L')) it.borders |= BorderLeft;
    if (b.contains(u'T')) it.borders |= BorderTop;
    if (b.contains(u'R')) it.borders |= BorderRight;
    if (b.contains(u'B')) it.borders |= BorderBottom;
    it.borderWidth = mm(o, "borderWidth", it.borderWidth);
    if (it.borderWidth > 10) fail(QStringLiteral("线宽超出范围"));
    it.wordWrap = flag(o, "wordWrap");
    const QJsonValue d = o.value(QLatin1String("decimals"));
    if (d.isDouble()) it.decimals = std::clamp(d.toInt(-1), -1, 10);
    it.hideZero = flag(o, "hideZero");
    return it;
  }

  // Later reasons are dropped, so the message names the first problem in reading order.
  void fail(const QString& why) {
    if (error.isEmpty()) error = why;
  }
};

}  // namespace

// The fields not set here keep the TextItem defaults.
TextItem TextItem::at(double x, double y, double width, double height, const QString& text) {
  TextItem it;
  it.x = x;
  it.y = y;
  it.width = width;
  it.height = height;
  it.text = text;
  return it;
}

QString bandTypeName(BandType t) { return QString::fromLatin1(kBandNames[int(t)].name); }

// Matches case-insensitively, so "MASTERDATA" is the master-data band.
std::optional<BandType> bandTypeFromName(const QString& name) {
  for (const BandName& b : kBandNames)
    if (name.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0) return b.type;
  return std::nullopt;
}

QString bandTypeCaption(BandType t) { return QString::fromUtf8(kBandNames[int(t)].caption); }

// The table papers come first, then the two names without a fixed size.
QStringList paperNames() {
  QStringList names;
  for (const Paper& p : kPapers) names << QString::fromLatin1(p.name);
  names << QStringLiteral("Custom") << QStringLiteral("Roll");
  return names;
}

std::optional<QSizeF> paperSize(const QString& name) {
  for (const Paper& p : kPapers)
    if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) return QSizeF(p.width, p.height);
  return std::nullopt;
}

bool PageSpec::roll() const { return paper.compare(u"Roll", Qt::CaseInsensitive) == 0; }

// A roll ignores landscape and is as long as kMaxPaperMm. A named paper ignores the stored width
// and height, so A4 landscape is 297 by 210. Custom uses width by height, swapped when landscape.
QSizeF PageSpec::size() const {
  if (roll()) return QSizeF(width, kMaxPaperMm);
  const QSizeF s = paperSize(paper).value_or(QSizeF(width, height));
  return landscape ? s.transposed() : s;
}

// Linear search returning the first band of that type, or nullptr when there is none.
const Band* ReportTemplate::band(BandType t) const {
  for (const Band& b : bands)
    if (b.type == t) return &b;
  return nullptr;
}

Band* ReportTemplate::band(BandType t) {
  for (Band& b : bands)
    if (b.type == t) return &b;
  return nullptr;
}

// Inserts before the first band of a greater type, so bands added only through here stay in type
// order whatever order a file lists them in. The returned reference is only good until the vector
// next grows.
Band& ReportTemplate::ensureBand(BandType t) {
  if (Band* b = band(t)) return *b;
  auto at = std::find_if(bands.begin(), bands.end(), [t](const Band& b) { return int(b.type) > int(t); });
  Band nb;
  nb.type = t;
  nb.height = t == BandType::Title ? 15 : 6;
  return *bands.insert(at, nb);
}

void ReportTemplate::removeBand(BandType t) {
  bands.erase(std::remove_if(bands.begin(), bands.end(), [t](const Band& b) { return b.type == t; }), bands.end());
}

// The format tag and version 1 are what fromJson requires. Flags are written only when true, and
// decimals only when at least 0, which fromJson reads back as the same defaults. borderWidth is
// written only for items with borders.
QByteArray ReportTemplate::toJson() const {
  QJsonObject root;
  root.insert(QStringLiteral("format"), QStringLiteral("till-report"));
  root.insert(QStringLiteral("version"), 1);
  QJsonObject pg{{QStringLiteral("paper"), page.paper},
                 {QStringLiteral("width"), page.width},
                 {QStringLiteral("height"), page.height},
                 {QStringLiteral("landscape"), page.landscape},
                 {QStringLiteral("margins"), QJsonObject{{QStringLiteral("left"), page.left},
                                                         {QStringLiteral("top"), page.top},
                                                         {QStringLiteral("right"), page.right},
                                                         {QStringLiteral("bottom"), page.bottom}}}};
  root.insert(QStringLiteral("page"), pg);
  root.insert(QStringLiteral("dataset"), dataset);
  QJsonArray bandArray;
  for (const Band& b : bands) {
    QJsonObject bo{{QStringLiteral("type"), bandTypeName(b.type)}, {QStringLiteral("height"), b.height}};
    if (b.type == BandType::MasterData && !b.linesPerPage.isEmpty()) bo.insert(QStringLiteral("linesPerPage"), b.linesPerPage);
    if (b.shrink) bo.insert(QStringLiteral("shrink"), true);
    QJsonArray items;
    for (const TextItem& it : b.items) {
      QJsonObject f{{QStringLiteral("family"), it.font.family}, {QStringLiteral("size"), it.font.size}};
      if (it.font.bold) f.insert(QStringLiteral("bold"), true);
      if (it.font.italic) f.insert(QStringLiteral("italic"), true);
      if (it.font.underline) f.insert(QStringLiteral("underline"), true);
      QJsonObject io{{QStringLiteral("x"), it.x},
                     {QStringLiteral("y"), it.y},
                     {QStringLiteral("width"), it.width},
                     {QStringLiteral("height"), it.height},
                     {QStringLiteral("text"), it.text},
                     {QStringLiteral("font"), f},
                     {QStringLiteral("align"), QLatin1String(alignName(it.align))},
                     {QStringLiteral("valign"), QLatin1String(valignName(it.valign))}};
      if (it.borders) {
        io.insert(QStringLiteral("borders"), bordersText(it.borders));
        io.insert(QStringLiteral("borderWidth"), it.borderWidth);
      }
      if (it.wordWrap) io.insert(QStringLiteral("wordWrap"), true);
      if (it.decimals >= 0) io.insert(QStringLiteral("decimals"), it.decimals);
      if (it.hideZero) io.insert(QStringLiteral("hideZero"), true);
      items.append(io);
    }
    bo.insert(QStringLiteral("items"), items);
    bandArray.append(bo);
  }
  root.insert(QStringLiteral("bands"), bandArray);
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Parse errors, a wrong format tag, a too-new version, and unknown or duplicate bands return at
// once. Per-field errors are collected by the Reader and reported after everything is read, and
// templateProblem runs last. A missing version counts as 1, and a missing page object leaves the
// page defaults.
std::optional<ReportTemplate> ReportTemplate::fromJson(const QByteArray& json, QString* error) {
  QJsonParseError pe;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
  auto failed = [error](const QString& why) -> std::optional<ReportTemplate> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (pe.error != QJsonParseError::NoError) return failed(QStringLiteral("格式错误：") + pe.errorString());
  if (!doc.isObject()) return failed(QStringLiteral("不是报表格式文件"));
  const QJsonObject root = doc.object();
  if (root.value(QStringLiteral("format")).toString() != u"till-report") return failed(QStringLiteral("不是报表格式文件"));
  if (root.value(QStringLiteral("version")).toInt(1) > 1) return failed(QStringLiteral("报表格式版本太新"));

  Reader r;
  ReportTemplate t;
  const QJsonObject pg = root.value(QStringLiteral("page")).toObject();
  t.page.paper = r.text(pg, "paper", t.page.paper);
  // The paper must be a table name, Custom or Roll, compared case-insensitively.
  if (!paperSize(t.page.paper) && t.page.paper.compare(u"Custom", Qt::CaseInsensitive) != 0 && !t.page.roll())
    r.fail(QStringLiteral("未知的纸张：") + t.page.paper);
  t.page.width = r.mm(pg, "width", t.page.width, 10);
  t.page.height = r.mm(pg, "height", t.page.height, 10);
  t.page.landscape = r.flag(pg, "landscape");
  const QJsonObject m = pg.value(QStringLiteral("margins")).toObject();
  t.page.left = r.mm(m, "left", t.page.left);
  t.page.top = r.mm(m, "top", t.page.top);
  t.page.right = r.mm(m, "right", t.page.right);
  t.page.bottom = r.mm(m, "bottom", t.page.bottom);
  t.dataset = r.text(root, "dataset", t.dataset);

  // A file without a bands array gives a template with no bands.
  for (const QJsonValue& bv : root.value(QStringLiteral("bands")).toArray()) {
    const QJsonObject bo = bv.toObject();
    const auto type = bandTypeFromName(bo.value(QStringLiteral("type")).toString());
    if (!type) return failed(QStringLiteral("未知的栏：") + bo.value(QStringLiteral("type")).toString());
    // This check has to come first, because ensureBand would silently return the existing band and
    // merge the two.
    if (t.band(*type)) return failed(QStringLiteral("重复的栏：") + bandTypeName(*type));
    Band& b = t.ensureBand(*type);
    b.height = r.mm(bo, "height", b.height);
    // Kept as text, so a numeric linesPerPage such as 40 becomes "40".
    b.linesPerPage = r.text(bo, "linesPerPage");
    b.shrink = r.flag(bo, "shrink");
    for (const QJsonValue& iv : bo.value(QStringLiteral("items")).toArray()) b.items.push_back(r.item(iv.toObject()));
  }
  if (!r.error.isEmpty()) return failed(r.error);
  if (const QString problem = templateProblem(t); !problem.isEmpty()) return failed(problem);
  return t;
}

// Returns an empty string when the template is usable, otherwise the first problem found. A roll's
// length is kMaxPaperMm and so always passes the range check. The margins must leave at least
// kMinPrintableMm printable in each direction. The master-data height is only checked when that
// band has items.
QString templateProblem(const ReportTemplate& t) {
  const QSizeF size = t.page.size();
  const auto inRange = [](double mm) { return mm >= kMinPaperMm && mm <= kMaxPaperMm; };
  if (!inRange(size.width()) || !inRange(size.height()))
    return QStringLiteral("纸张尺寸超出范围(%1～%2毫米)").arg(kMinPaperMm).arg(kMaxPaperMm);
  if (t.page.left + t.page.right > size.width() - kMinPrintableMm || t.page.top + t.page.bottom > size.height() - kMinPrintableMm)
    return QStringLiteral("页边距超出纸张范围");
  qsizetype items = 0;
  for (const Band& b : t.bands) items += qsizetype(b.items.size());
  if (items > kMaxItems) return QStringLiteral("报表项目太多(最多%1个)").arg(kMaxItems);
  const Band* master = t.band(BandType::MasterData);
  if (master && !master->items.empty() && master->height < kMinLineMm)
    return QStringLiteral("明细栏高度不能小于%1毫米").arg(kMinLineMm);
  return {};
}

std::optional<ReportTemplate> ReportTemplate::load(const QString& path, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = f.errorString();
    return std::nullopt;
  }
  // A file over 4 MiB is refused before any of it is read.
  if (f.size() > kMaxFileBytes) {
    if (error) *error = QStringLiteral("文件太大");
    return std::nullopt;
  }
  return fromJson(f.readAll(), error);
}

bool ReportTemplate::save(const QString& path, QString* error) const { return writeFileAtomically(path, toJson(), error); }

// Brackets nest, so "Total [a[1]] x" gives the literal "Total ", the expression "a[1]" and the
// literal " x". An unmatched '[' stops the scan and the rest stays literal, so "a [b" is one
// literal. A stray ']' stays literal too. Adjacent literals are merged, empty literals are
// dropped, and "[]" gives an empty expression.
std::vector<TextPart> splitExpressions(const QString& text) {
  std::vector<TextPart> parts;
  auto literal = [&parts](const QString& s) {
    if (s.isEmpty()) return;
    if (!parts.empty() && !parts.back().expression) parts.back().text += s;
    else parts.push_back({false, s});
  };
  qsizetype pos = 0;
  while (pos < text.size()) {
    const qsizetype open = text.indexOf(u'[', pos);
    if (open < 0) break;
    int depth = 0;
    qsizetype close = -1;
    for (qsizetype i = open; i < text.size(); ++i) {
      if (text[i] == u'[') ++depth;
      else if (text[i] == u']' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close < 0) break;
    literal(text.mid(pos, open - pos));
    parts.push_back({true, text.mid(open + 1, close - open - 1)});
    pos = close + 1;
  }
  literal(text.mid(pos));
  return parts;
}

// True only for a non-empty name of ASCII letters, digits and underscores. A leading digit is
// allowed, so "1abc" counts.
bool isPlainFieldName(const QString& name) {
  if (name.isEmpty()) return false;
  for (QChar c : name)
    if (!(c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return false;
  return true;
}

}  // namespace till::report
