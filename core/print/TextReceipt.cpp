/*
 * Fills receipt-format templates with a document's values and sends the bytes to a receipt
 * printer. Filler scans each template line for placeholders between the configured separators,
 * looks the code up in kCodes and takes the value from the header, the given line, the login state
 * or a query on the open account set. Numbers are formatted with the settings' decimals and padded
 * on the right, and text is padded on the left. BuildTextReceipt runs one Filler over the head,
 * data and foot lines, so the customer row is read at most once per receipt, and it guards the
 * total size. PrintTextReceipt catches the build errors, resets the current line, and writes to a
 * device port or a printer job.
 */
#include "core/print/TextReceipt.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/IniFile.h"
#include "core/SmallServices.h"
#include "core/devices/DevicePort.h"
#include "core/devices/RawPrinter.h"
#include "core/print/ReceiptFormat.h"
#include "core/rules/Numbers.h"
#include "core/text/Gbk.h"
#include "core/ui/Messages.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace till {
namespace {

// Where a code's value comes from.
enum class Src {
  Header,     // a field of the header
  Line,       // a field of the current line
  StaffCode,
  StaffName,
  HostName,
  Now,
  DocDate,    // the header's RQ as text
  ZkAddTj,    // ZZK + TJE of the header
  Customer,   // a column of the customer's BM_WLDW row, as text
  OwedBefore, // the customer's WLYE minus the header's WJS
  GoodsPlace, // HWBH of the line's goods
  Stock,      // the department's stock of the line's goods
  CustomerCategory,
  MemberLevel,
  MemberCard,
};

// Text, or a number with the quantity, price or money decimals, or a count of documents.
enum class Kind { Text, Quantity, Price, Money, Count };

// One placeholder entry: the lower-case code, where its value comes from, the field read for the
// Header, Line and Customer sources (empty for the rest), how it is formatted, and the help name
// that receiptCodes hands out.
struct Code {
  const char* code;
  Src src;
  const char* field;
  Kind kind;
  const char* help;
};

// Kind picks the path in Filler::placeholder: Text entries go through Filler::text, every other
// kind through Filler::number. The numeric entries only use the Header, Line and ZkAddTj sources,
// which are the only ones number reads. The table order is also the order that receiptCodes
// returns.
const Code kCodes[] = {
    {"id", Src::Header, "ID", Kind::Text, "单据号码"},
    {"czybm", Src::StaffCode, "", Kind::Text, "操作员编码"},
    {"czymc", Src::StaffName, "", Kind::Text, "操作员名称"},
    {"jbrbm", Src::Header, "JBRBM", Kind::Text, "经办人编码"},
    {"jbrmc", Src::Header, "JBRMC", Kind::Text, "经办人名称"},
    {"dwbm", Src::Header, "DWBM", Kind::Text, "客户编码"},
    {"dwmc", Src::Header, "DWMC", Kind::Text, "客户名称"},
    {"bmmc", Src::Header, "BMMC", Kind::Text, ""},
    {"ckmc", Src::Header, "CKMC", Kind::Text, "仓库(库房)"},
    {"jsfs", Src::Header, "JSFSMC", Kind::Text, ""},
    {"rq", Src::DocDate, "RQ", Kind::Text, "日期"},
    {"now", Src::Now, "", Kind::Text, "时间"},
    {"jqh", Src::HostName, "", Kind::Text, "机器号(计算机名)"},
    {"spbm", Src::Line, "SPBM", Kind::Text, "商品编码"},
    {"sptm", Src::Line, "SPTM", Kind::Text, "商品条码"},
    {"spmc", Src::Line, "SPMC", Kind::Text, "商品名称"},
    {"ppmc", Src::Line, "PPMC", Kind::Text, "品牌"},
    {"ysbm", Src::Line, "YSBM", Kind::Text, ""},
    {"ysmc", Src::Line, "YSMC", Kind::Text, "颜色"},
    {"cmbm", Src::Line, "CMBM", Kind::Text, ""},
    {"cmmc", Src::Line, "CMMC", Kind::Text, "尺码"},
    {"cmfb", Src::Line, "CMFB", Kind::Text, "尺码分布"},
    {"jldw", Src::Line, "JLDW", Kind::Text, "单位(计量单位)"},
    {"sl", Src::Line, "SL", Kind::Quantity, "数量"},
    {"yj", Src::Line, "YJ", Kind::Price, "原价"},
    {"zk", Src::Line, "ZK", Kind::Money, ""},
    {"dj", Src::Line, "DJ", Kind::Price, "单价"},
    {"dj_lsj", Src::Line, "DJ_LSJ", Kind::Price, ""},
    {"dj_hs", Src::Line, "DJ_HS", Kind::Price, "含税单价"},
    {"se", Src::Line, "SE", Kind::Money, "税额"},
    {"je", Src::Line, "JE", Kind::Money, "金额"},
    {"hj", Src::Line, "HJ", Kind::Money, "合计(价税合计)"},
    {"zke", Src::Line, "ZKJE", Kind::Money, ""},
    {"zhj", Src::Header, "ZHJ", Kind::Money, "总合计"},
    {"tje", Src::Header, "TJE", Kind::Money, "总调减"},
    {"yjs", Src::Header, "YJS", Kind::Money, "应结算"},
    {"xjs", Src::Header, "XJS", Kind::Money, "现结算"},
    {"wjs", Src::Header, "WJS", Kind::Money, "末结算"},
    {"zzk", Src::Header, "ZZK", Kind::Money, "总折扣"},
    {"yhe", Src::Header, "YHE", Kind::Money, "优惠额"},
    {"zse", Src::Header, "ZSE", Kind::Money, "总税额"},
    {"zk_add_tj", Src::ZkAddTj, "", Kind::Money, ""},
    {"sk", Src::Header, "SK", Kind::Money, "收款"},
    {"zl", Src::Header, "ZL", Kind::Money, "找零"},
    {"jbr", Src::Header, "JBR", Kind::Text, ""},
    {"gbr", Src::Header, "GBR", Kind::Text, ""},
    {"csje", Src::Header, "CSJE", Kind::Money, "初始金额"},
    {"kdsl", Src::Header, "SL1", Kind::Count, "开单数量"},
    {"tdsl", Src::Header, "SL2", Kind::Count, "退单数量"},
    {"czsl", Src::Header, "SL3", Kind::Count, "充值单数量"},
    {"bbsk", Src::Header, "XJ1", Kind::Money, "本班收款"},
    {"bbtk", Src::Header, "XJ2", Kind::Money, "本班退款"},
    {"bbcz", Src::Header, "XJ3", Kind::Money, "本班充值"},
    {"qxje", Src::Header, "QXJE", Kind::Money, "钱箱金额"},
    {"yyje", Src::Header, "YYJE", Kind::Money, "营业金额"},
    {"bbye", Src::Header, "BBYE", Kind::Money, "钱箱余额"},
    {"yjs_jb", Src::Header, "YJS1", Kind::Money, "应结算(出库单)"},
    {"ejs_jb", Src::Header, "EJS1", Kind::Money, "已结算(出库单)"},
    {"wjs_jb", Src::Header, "WJS1", Kind::Money, "未结算(出库单)"},
    {"tje_jb", Src::Header, "TJE1", Kind::Money, "调减额(出库单)"},
    {"zzk_jb", Src::Header, "ZZK1", Kind::Money, "总折扣(出库单)"},
    {"jsfs_jb", Src::Line, "MC", Kind::Text, "结算方式"},
    {"jsje_jb", Src::Line, "YE", Kind::Money, "结算金额(余额)"},
    {"bcjf", Src::Header, "BCJF", Kind::Money, "本次积分"},
    {"ljjf", Src::Customer, "LJJF", Kind::Text, "累计积分"},
    {"syjf", Src::Customer, "SYJF", Kind::Text, "剩余积分"},
    {"hwbh", Src::GoodsPlace, "", Kind::Text, "货位编号"},
    {"kcsl", Src::Stock, "", Kind::Text, "当前库存数量"},
    {"dwlb", Src::CustomerCategory, "", Kind::Text, "往来单位类别"},
    {"hyjb", Src::MemberLevel, "", Kind::Text, ""},
    {"hykh", Src::MemberCard, "", Kind::Text, ""},
    {"qz_all", Src::Customer, "WLYE", Kind::Text, "总欠帐"},
    {"qz_prior", Src::OwedBefore, "", Kind::Text, "前单欠帐"},
};

// Linear search on the lower-cased code; an unknown code gives null, and the caller then prints
// the code as text.
const Code* findCode(const QString& code) {
  const QByteArray c = code.toLower().toLatin1();
  for (const Code& k : kCodes)
    if (c == k.code) return &k;
  return nullptr;
}

// Appended after every filled template line and repeated for the blank lines before and after.
const QByteArray kCrLf("\r\n");

// A stored number as the settings files and grids show it ("12.5"); null gives "".
QString numberText(const QVariant& v) { return v.isNull() ? QString() : generalNumberText(db::toNumber(v)); }

// A date-time as text: the short date, and the long time when it is not midnight.
QString dateTimeText(const QVariant& v) {
  // A null field prints empty rather than as a zero date.
  if (v.isNull()) return {};
  const QDateTime d = db::toDateTime(v);
  // A value that does not convert to a valid date-time prints as its own text.
  if (!d.isValid()) return v.toString();
  // A midnight value prints only its date part; any other time prints in kLongDateFormat.
  return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("yyyy-MM-dd")) : LongDateText(d);
}

// Every query-backed code checks this first, so with no data module or a closed database those
// codes print empty instead of failing.
bool receiptAccountSetOpen() { return FormDM && mainDb().isOpen(); }

// Falls back to "[" when the setting is unset; SeparatorR does the same with "]".
QString SeparatorL() {
  const QString& s = app().settings.SeparatorL;
  return s.isEmpty() ? QStringLiteral("[") : s;
}
QString SeparatorR() {
  const QString& s = app().settings.SeparatorR;
  return s.isEmpty() ? QStringLiteral("]") : s;
}

// Fills the lines of one receipt; the customer's row is read once.
class Filler {
 public:
  // The header is held by reference, so it must outlive the Filler.
  explicit Filler(const ReceiptRecord& header) : header_(header) {}

  // Scans left to right: find the next left separator, then the first right separator after it.
  // When no complete pair remains, the rest is copied, so an unmatched separator prints literally.
  // Example with "[" and "]": "数量[sl,6]件" gives the GBK bytes of "数量", then the quantity
  // right-aligned in 6 bytes, then "件".
  QByteArray fill(const ReceiptRecord& line, const QString& templ) {
    const QString left = SeparatorL(), right = SeparatorR();
    QByteArray out;
    qsizetype pos = 0;
    for (;;) {
      const qsizetype start = templ.indexOf(left, pos);
      const qsizetype end = start < 0 ? -1 : templ.indexOf(right, start + left.size());
      if (end < 0) {
        out += toGbk(templ.mid(pos));
        return out;
      }
      out += toGbk(templ.mid(pos, start - pos));
      out += placeholder(line, templ.mid(start + left.size(), end - start - left.size()));
      // Scanning resumes after the right separator, so a value that contains separators is never
      // treated as a placeholder itself.
      pos = end + right.size();
    }
  }

 private:
  // Splits at the first comma into code and optional width. A width above kMaxReceiptFieldWidth,
  // or a run of digits too long to parse as an int, throws. A width such as "-3" or "abc" means no
  // padding.
  QByteArray placeholder(const ReceiptRecord& line, const QString& inside) {
    const QString body = inside.trimmed();
    const qsizetype comma = body.indexOf(u',');
    const QString code = (comma < 0 ? body : body.left(comma)).trimmed();
    int width = 0;
    if (comma >= 0) {
      const QString w = body.mid(comma + 1).trimmed();
      bool ok = false;
      width = w.toInt(&ok);
      static const QRegularExpression digits(QStringLiteral("^\\+?\\d+$"));
      if ((ok && width > kMaxReceiptFieldWidth) || (!ok && digits.match(w).hasMatch()))
        throw ReceiptFormatError{QStringLiteral("打印宽度超出范围(最多%1个字符)：").arg(kMaxReceiptFieldWidth) + SeparatorL() +
                                 inside + SeparatorR()};
      if (!ok || width < 0) width = 0;  // no whole number: printed without a width
    }
    const Code* c = findCode(code);
    // An unknown code prints as its bare text, without the separators and without the width.
    if (!c) return toGbk(code);
    // Text is left-aligned, and text longer than the width is cut to the width.
    if (c->kind == Kind::Text) return PadText(toGbk(text(*c, line)), width, QStringLiteral("L"));
    const Settings& s = app().settings;
    // Money always uses 2 decimals and counts use none; quantities and prices follow the settings.
    const int decimals = c->kind == Kind::Quantity ? s.QuantityDecimals
                         : c->kind == Kind::Price  ? s.PriceDecimals
                         : c->kind == Kind::Count  ? 0
                                                   : 2;
    // A figure that does not fit prints whole: cutting digits off its front would print another amount.
    const QByteArray figure = toGbk(FormatAmount(12, decimals, false, number(*c, line)));
    // Padding applies only when the figure fits. With width 0 any non-empty figure is longer, so
    // it prints unpadded.
    return figure.size() > width ? figure : PadText(figure, width, QStringLiteral("R"));
  }

  // ZkAddTj adds the header's ZZK and TJE. Every other numeric code reads its field from the line
  // for Src::Line and from the header otherwise.
  double number(const Code& c, const ReceiptRecord& line) const {
    if (c.src == Src::ZkAddTj) return db::toNumber(header_.value("ZZK")) + db::toNumber(header_.value("TJE"));
    const ReceiptRecord& r = c.src == Src::Line ? line : header_;
    return db::toNumber(r.value(QString::fromLatin1(c.field)));
  }

  QString text(const Code& c, const ReceiptRecord& line) {
    const QString field = QString::fromLatin1(c.field);
    switch (c.src) {
      case Src::Header: return header_.value(field).toString();
      case Src::Line: return line.value(field).toString();
      case Src::StaffCode: return app().login.StaffCode;
      case Src::StaffName: return app().login.StaffName;
      case Src::HostName: return app().HostName;
      case Src::Now: return LongDateText(QDateTime::currentDateTime());
      case Src::DocDate: return dateTimeText(header_.value(field));
      case Src::Customer: {
        const db::Rows* row = customer();
        // Every customer column goes through numberText, so it prints in number form. The result
        // is empty when there is no customer row or no such column.
        return row && row->hasColumn(field) ? numberText(row->value(0, field)) : QString();
      }
      case Src::OwedBefore: {
        const db::Rows* row = customer();
        if (!row || !row->hasColumn(QStringLiteral("WLYE"))) return {};
        // Previous debt is the customer's total balance less this document's unsettled amount, for
        // example WLYE 150 and WJS 30 give 120.
        const double owed = row->number(0, QStringLiteral("WLYE")) - db::toNumber(header_.value("WJS"));
        return generalNumberText(RoundDecimals(4, {}, owed));
      }
      case Src::GoodsPlace:
        return firstText(QStringLiteral("select HWBH from BM_SP where BM=?"), {line.value("SPBM").toString()});
      case Src::Stock:
        // Sums KCSL for the header's department and the line's goods. A sum over no rows is SQL
        // null, which numberText prints as empty.
        if (!receiptAccountSetOpen()) return {};
        return numberText(mainDb().scalar(QStringLiteral("select sum(KCSL) from KC_KCDTB where BMBM=? and SPBM=?"),
                                          {header_.value("BMBM").toString(), line.value("SPBM").toString()}));
      case Src::CustomerCategory:
        return firstText(QStringLiteral("select L.MC from BM_WLDW W,BM_DWLB L where W.LB=L.BM and W.BM=?"), {customerCode()});
      case Src::MemberLevel:
        return firstText(QStringLiteral("select J.MC from BM_WLDW W,BM_HYJB J where W.HYJB=J.BM and W.BM=?"), {customerCode()});
      case Src::MemberCard: {
        // A lookup that fails ends the print, as the other codes' do.
        QString error;
        // MemberCardOf gives nullopt only when its query fails, and error then holds the reason.
        if (const std::optional<QString> card = MemberCardOf(header_, &error)) return *card;
        throw db::DbError(db::DbError::Kind::Statement, error);
      }
      // ZkAddTj is a Money code and never reaches text; it falls through to the empty result.
      case Src::ZkAddTj: break;
    }
    return {};
  }

  QString customerCode() const { return header_.value("DWBM").toString(); }

  // The first column of the first row; "" when nothing is found.
  static QString firstText(const QString& sql, const QVariantList& args) {
    // A closed account set gives an empty result without querying.
    if (!receiptAccountSetOpen()) return {};
    const db::Rows rows = mainDb().query(sql, args);
    return rows.empty() ? QString() : rows.value(0, 0).toString();
  }

  // The customer's row of BM_WLDW; null when there is none.
  const db::Rows* customer() {
    // The row is read lazily on first use and cached, even when empty, so a Filler queries it at
    // most once. If the account set is closed at that moment, the row stays empty for the Filler's
    // life.
    if (!customerRead_) {
      customerRead_ = true;
      if (receiptAccountSetOpen())
        customer_ = mainDb().query(QStringLiteral("select * from BM_WLDW where BM=?"), {customerCode()});
    }
    return customer_.empty() ? nullptr : &customer_;
  }

  const ReceiptRecord& header_;
  bool customerRead_ = false;
  db::Rows customer_;
};

// A negative count gives no line breaks.
QByteArray lineBreaks(int count) { return kCrLf.repeated(std::max(0, count)); }

void showPrintFailure(const QString& reason) {
  ui::warning(QStringLiteral("打印失败！原因：") + reason, QStringLiteral("提示"));
}

}  // namespace

// ---------------------------------------------------------------- records

ReceiptRecord::ReceiptRecord(std::initializer_list<std::pair<QString, QVariant>> values) {
  // Later pairs with the same name, ignoring case, overwrite earlier ones.
  for (const auto& [name, v] : values) set(name, v);
}

ReceiptRecord ReceiptRecord::fromRow(const db::Rows& rows, int row) {
  ReceiptRecord r;
  // Copies every column of the given row; columns whose names differ only by case keep the last
  // one.
  for (int c = 0; c < rows.columns().size(); ++c) r.set(rows.columns()[c], rows.value(row, c));
  return r;
}

void ReceiptRecord::set(const QString& field, const QVariant& value) { values_.insert(field.toUpper(), value); }

QVariant ReceiptRecord::value(const QString& field) const { return values_.value(field.toUpper()); }

bool ReceiptRecord::contains(const QString& field) const { return values_.contains(field.toUpper()); }

QString LongDateText(const QDateTime& t) { return t.toString(QLatin1String(kLongDateFormat)); }

QString FieldText(const QVariant& v) {
  if (v.isNull()) return {};
  switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return numberText(v);
    case QMetaType::QDate:
    case QMetaType::QDateTime:
      return dateTimeText(v);
    case QMetaType::QString: {
      // Only text in exactly this 19-character layout is treated as a date-time; other strings
      // print unchanged.
      static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
      if (stamp.match(v.toString()).hasMatch()) return dateTimeText(v);
      break;
    }
    default:
      break;
  }
  return v.toString();
}

ReceiptLines ReceiptLines::fromRows(const db::Rows& rows) {
  ReceiptLines lines;
  for (int r = 0; r < rows.size(); ++r) lines.rows.push_back(ReceiptRecord::fromRow(rows, r));
  return lines;
}

const ReceiptRecord& ReceiptLines::currentLine() const {
  static const ReceiptRecord none;
  if (rows.empty()) return none;
  // An out-of-range current is clamped rather than rejected, for example current 7 with 3 lines
  // reads the third line.
  return rows[size_t(std::clamp(current, 0, int(rows.size()) - 1))];
}

const std::vector<ReceiptCode>& receiptCodes() {
  // Built once, on the first call, from kCodes in table order.
  static const std::vector<ReceiptCode> codes = [] {
    std::vector<ReceiptCode> v;
    for (const Code& c : kCodes) v.push_back({c.code, c.help});
    return v;
  }();
  return codes;
}

// ---------------------------------------------------------------- filling and printing

QByteArray PadText(const QByteArray& text, int width, const QString& alignment) {
  if (width <= 0) return text;
  // For example, "ab" at width 4 gives "ab  " with L and "  ab" otherwise. "abcdef" at width 4
  // gives "abcd" with L and "cdef" otherwise.
  const QByteArray blanks(std::max<qsizetype>(0, width - text.size()), ' ');
  if (alignment == u"L") return (text + blanks).left(width);
  return (blanks + text).right(width);
}

QByteArray FillReceiptLine(const ReceiptRecord& header, const ReceiptRecord& line, const QString& templateLine) {
  // A fresh Filler per call, so the customer row is read again on each call.
  return Filler(header).fill(line, templateLine);
}

QByteArray BuildTextReceipt(const ReceiptRecord& header, const ReceiptLines& lines, const ReceiptFormat& format) {
  // Format bounds are checked before any byte is built.
  if (const QString problem = format.problem(); !problem.isEmpty()) throw ReceiptFormatError{problem};
  Filler filler(header);
  // With no lines, the foot is filled against an empty record, and line codes print empty or as
  // zero.
  static const ReceiptRecord none;
  const ReceiptRecord& first = lines.rows.empty() ? none : lines.rows.front();
  QByteArray out("\x1C\x26");
  const auto add = [&out](const QByteArray& bytes) {
    // The limit is checked before appending, so the stream never grows past kMaxReceiptBytes
    // through add. The closing command bytes are appended without this check.
    if (out.size() + bytes.size() > kMaxReceiptBytes)
      throw ReceiptFormatError{QStringLiteral("小票内容太长(最多%1KB)").arg(kMaxReceiptBytes / 1024)};
    out += bytes;
  };
  // One more line break than the configured count, for example 2 blank lines give 3 CR LF pairs.
  add(lineBreaks(format.blankLinesBefore() + 1));
  for (const QString& t : format.Title) add(filler.fill(lines.currentLine(), t) + kCrLf);
  // The data lines repeat once per document line, in order, and all share the one Filler and its
  // cached customer row.
  for (const ReceiptRecord& line : lines.rows)
    for (const QString& d : format.Data) add(filler.fill(line, d) + kCrLf);
  for (const QString& f : format.Footer) add(filler.fill(first, f) + kCrLf);
  add(lineBreaks(format.blankLinesAfter() + 1));
  if (format.QZ_Auto) out += QByteArray("\x1B\x69");
  out += QByteArray("\x1C\x2E");
  return out;
}

bool PrintTextReceipt(const ReceiptRecord& header, ReceiptLines& lines, const IniFile& file) {
  const ReceiptFormat format = ReceiptFormat::read(file);
  QByteArray bytes;
  try {
    bytes = BuildTextReceipt(header, lines, format);
  } catch (const db::DbError& e) {
    // Each exit after the build sets current back to 0, so the caller's lines end on the first
    // line whether the print succeeds or fails.
    lines.current = 0;
    showPrintFailure(e.text());
    return false;
  } catch (const ReceiptFormatError& e) {
    lines.current = 0;
    showPrintFailure(e.text);
    return false;
  }
  lines.current = 0;
  QString error;
  const QString port = format.XPPort.trimmed();
  // The "驱动" port prints through a printer job and shows a fixed message in place of the job's own
  // error. Any other port value goes to WriteToPort, whose error text is shown as it stands.
  if (port == u"驱动") {
    if (!devices::PrintRawJob(devices::ChoosePrinter(format.XPPrinter.trimmed()), bytes, &error)) {
      showPrintFailure(QStringLiteral("没有正确安装打印机驱动程序！"));
      return false;
    }
    return true;
  }
  if (!devices::WriteToPort(port, bytes, &error)) {
    showPrintFailure(error);
    return false;
  }
  return true;
}

std::optional<QString> MemberCardOf(const ReceiptRecord& header, QString* error) {
  const QString paidWith = header.value("HYKH").toString().trimmed();
  if (!paidWith.isEmpty()) return paidWith;
  // A closed account set gives an empty card rather than a failure.
  if (!receiptAccountSetOpen()) return QString();
  db::Rows cards;
  if (!mainDb().tryQuery(QStringLiteral("select CARD,FKRQ,YXQZ from HY_CARD where KHBM=? and STATE=? order by CARD"),
                         {header.value("DWBM").toString(), QStringLiteral("在用")}, &cards, error))
    return std::nullopt;
  // The best card: valid before expired, then the latest issued (a card without an issue date
  // counts as the oldest), then the first by number.
  int best = -1;
  bool bestValid = false;
  QDateTime bestIssued;
  // Example, in card order: A valid with an issue date, B expired and issued later, C valid with
  // no issue date. A is taken first. B is skipped because a valid card beats an expired one. C is
  // skipped because a missing date is never later. Ties keep the earlier row, which is the lower
  // card number.
  for (int r = 0; r < cards.size(); ++r) {
    const QDate lastDay = db::toDate(cards.value(r, QStringLiteral("YXQZ")));
    const bool valid = lastDay.isValid() && lastDay >= app().BusinessDate;
    const QDateTime issued = db::toDateTime(cards.value(r, QStringLiteral("FKRQ")));
    const bool later = issued.isValid() && (!bestIssued.isValid() || issued > bestIssued);
    if (best < 0 || (valid && !bestValid) || (valid == bestValid && later)) {
      best = r;
      bestValid = valid;
      bestIssued = issued;
    }
  }
  return best < 0 ? QString() : cards.text(best, QStringLiteral("CARD"));
}

bool IsReceiptFormatFile(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  // A file with no extension counts as a receipt format.
  return ext != u"frf" && ext != u"rmf" && ext != u"rtpl";
}

}  // namespace till
