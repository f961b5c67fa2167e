/*
 * Answers the report variables of a receipt document. GetReportValue trims and upper-cases a name,
 * sends "table.[field]" forms to tableValue and matches every other name against a chain of fixed
 * names. Each value comes from the header, the current line, the login state or a query on the
 * open account set. Queries go through firstText or customerNumber, which give "" or nullopt when
 * no account set is open or the query fails. DocumentReportData holds a header and its lines for
 * the engine, which moves the current line and reads header fields as SQL_ZB. Its variable() asks
 * the form's hook before GetReportValue.
 */
#include "core/print/ReportValues.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/SmallServices.h"
#include "core/rules/LineCalc.h"
#include "core/rules/Numbers.h"

#include <QDateTime>

#include <cmath>

namespace till {
namespace {

// Every query below checks this first, so with no open account set the lookups print nothing
// instead of failing.
bool accountSetOpen() { return FormDM && mainDb().isOpen(); }

// The first column of the first row as text; "" when nothing is found or the statement fails
// (inside a caller's transaction it runs in a savepoint, so a failure spoils nothing).
QString firstText(const QString& sql, const QVariantList& args) {
  if (!accountSetOpen()) return {};
  db::Rows rows;
  // A result without columns counts as empty, so value(0, 0) is read only when a cell exists.
  if (!mainDb().tryQuery(sql, args, &rows) || rows.empty() || rows.columns().isEmpty()) return {};
  return FieldText(rows.value(0, 0));
}

// Computed numbers as plain decimals (rounded to 4 places, so float noise never shows).
QString plainNumber(double v) { return generalNumberText(RoundDecimals(4, {}, v)); }

// The char* overload only turns the Latin-1 name into a QString; both read the field through
// db::toNumber.
double num(const ReceiptRecord& r, const QString& field) { return db::toNumber(r.value(field)); }
double num(const ReceiptRecord& r, const char* field) { return num(r, QString::fromLatin1(field)); }

// Columns that hold passwords are never printed, whatever a template asks for.
bool isSecretColumn(const QString& upperField) {
  // Callers pass the upper-cased name, so "UserPwd" arrives as "USERPWD" and is refused, while
  // "MM" matches only as the whole name.
  return upperField.contains(u"PASS") || upperField.contains(u"PWD") || upperField == u"MM";
}

QString customerCode(const ReceiptRecord& h) { return h.value(QStringLiteral("DWBM")).toString(); }

// A number column of the customer's row; nullopt when there is no such row.
std::optional<double> customerNumber(const ReceiptRecord& h, const char* column) {
  if (!accountSetOpen()) return std::nullopt;
  db::Rows rows;
  // The column is written into the statement text, and callers here pass only WLYE or CARD_YE; the
  // customer code is a bound argument.
  if (!mainDb().tryQuery(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QLatin1String(column)), {customerCode(h)}, &rows) ||
      rows.empty())
    return std::nullopt;
  return rows.number(0, QLatin1String(column));
}

QString customerText(const ReceiptRecord& h, const char* column) {
  return firstText(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QLatin1String(column)), {customerCode(h)});
}

// "table.[field]" names.
std::optional<QString> tableValue(const ReceiptRecord& h, const ReceiptLines& lines, const QString& table, const QString& f) {
  // The field is pasted into SQL text below, so anything but letters, digits and "_" gives nullopt
  // before any table is matched.
  if (!report::isPlainFieldName(f)) return std::nullopt;
  if (table == u"SQL_ZB") return FieldText(h.value(f));
  if (table == u"SQL_MX") {
    // Only TZMC is answered for SQL_MX, read from the line's JJMC; any other line field gives
    // nullopt here.
    if (f != u"TZMC") return std::nullopt;
    return FieldText(lines.currentLine().value(QStringLiteral("JJMC")));
  }
  struct Lookup {
    const char* part;
    const char* table;
    const char* key;     // the column matched
    bool fromLine;       // the value from the current line, else from the header
    const char* source;  // the field of the header or line; empty: no condition
  };
  static const Lookup lookups[] = {
      {"BM_WLDW", "BM_WLDW", "BM", false, "DWBM"}, {"BM_BM", "BM_BM", "BM", false, "BMBM"},
      {"BM_DCBM", "BM_BM", "BM", false, "DCBMBM"}, {"BM_DRBM", "BM_BM", "BM", false, "DRBMBM"},
      {"BM_SP", "BM_SP", "BM", true, "SPBM"},      {"GG_XTBL", "GG_XTBL", "", false, ""},
  };
  for (const Lookup& l : lookups) {
    if (table != QLatin1String(l.part)) continue;
    // A password column of a known table prints "" rather than nullopt, so the name still counts
    // as answered.
    if (isSecretColumn(f)) return QString();
    QString sql = QStringLiteral("select ") + f + QStringLiteral(" from ") + QLatin1String(l.table);
    QVariantList args;
    // An empty key (GG_XTBL) means no where clause, and the first row's column is taken. For
    // example, BM_DCBM.[MC] becomes "select MC from BM_BM where BM=?" with the header's DCBMBM.
    if (*l.key) {
      sql += QStringLiteral(" where ") + QLatin1String(l.key) + QStringLiteral("=?");
      const ReceiptRecord& r = l.fromLine ? lines.currentLine() : h;
      args << r.value(QLatin1String(l.source)).toString();
    }
    return firstText(sql, args);
  }
  return std::nullopt;
}

// Codes other than 0, 1 and 2 give "", which PJLX turns into nullopt.
QString invoiceKind(const QVariant& v) {
  const QString t = FieldText(v).trimmed();
  if (t == u"0") return QStringLiteral("收据");
  if (t == u"1") return QStringLiteral("普通发票");
  if (t == u"2") return QStringLiteral("增值税发票");
  return {};
}

}  // namespace

PackQty SplitPackQty(const ReceiptRecord& line) {
  const double sl = num(line, "SL");
  double perPackage = 0;
  if (accountSetOpen()) {
    db::Rows rows;
    if (mainDb().tryQuery(QStringLiteral("select MJSL from BM_SP where BM=?"), {line.value(QStringLiteral("SPBM")).toString()}, &rows) &&
        !rows.empty())
      perPackage = rows.number(0, QStringLiteral("MJSL"));
  }
  // With no account set, no goods row or an MJSL of 0 or less, the whole quantity counts as loose.
  if (perPackage <= 0) return {0, sl};
  PackQty q;
  // For example, SL 25 and MJSL 12 give whole = trunc(2.08) = 2 and loose = 25 - 24 = 1. trunc
  // goes toward zero, so SL -25 gives -2 and -1.
  q.whole = std::trunc(sl / perPackage);
  q.loose = sl - perPackage * q.whole;
  return q;
}

std::optional<QString> GetReportValue(const ReceiptRecord& h, const ReceiptLines& lines, const QString& name,
                                      const QString& title, double amount) {
  // Because of the upper-casing, the table and field parts of "table.[field]" also reach
  // tableValue in upper case.
  const QString n = name.trimmed().toUpper();
  const qsizetype dot = n.indexOf(u'.');
  if (dot >= 0) {
    // For example, "sql_zb.[id]" becomes "SQL_ZB.[ID]" with the dot at 6; mid(8, 11 - 6 - 3) gives
    // "ID". A dot without "[" after it, or without a closing "]", gives nullopt.
    if (n.mid(dot, 2) != u".[" || !n.endsWith(u']')) return std::nullopt;
    return tableValue(h, lines, n.left(dot), n.mid(dot + 2, n.size() - dot - 3));
  }
  const ReceiptRecord& l = lines.currentLine();
  const LoginState& login = app().login;
  if (n == u"TITLE") return login.CompanyShortName + title;
  if (n == u"DXJE")
    return QStringLiteral("合计：") + AmountInWords(amount) + QStringLiteral(" ￥") + FormatAmount(12, 2, false, amount);
  if (n == u"DX") return AmountInWords(amount);
  if (n == u"JQH") return app().HostName;
  if (n == u"NOW") return LongDateText(QDateTime::currentDateTime());
  if (n == u"CZYBM") return login.StaffCode;
  if (n == u"RECORDCOUNT") return QString::number(lines.rows.size());
  if (n == u"PJLX") {
    const QString kind = invoiceKind(h.value(QStringLiteral("PJLX")));
    return kind.isEmpty() ? std::nullopt : std::optional<QString>(kind);
  }
  // ZQHJ and YJHJ give the same value: the total ZHJ plus the total discount ZZK.
  if (n == u"ZQHJ" || n == u"YJHJ") return plainNumber(num(h, "ZHJ") + num(h, "ZZK"));
  // The retail prices are kept on the shop's price basis, and the benefit YHE against them: the
  // retail total and the member's discount compare like with like.
  if (n == u"LSJHJ") return plainNumber(num(h, "ZHJ") - (PricesWithTax() ? 0 : num(h, "ZSE")) + num(h, "YHE"));
  if (n == u"ZK_ADD_TJ") return plainNumber(num(h, "ZZK") + num(h, "TJE"));
  if (n == u"HY_ZKL") {
    const double retail = num(l, "DJ_LSJ");
    // For example, a typed price of 8.5 against a retail price of 10 gives 85. Without a positive
    // retail price, the line's own ZK is printed as it stands.
    if (retail > 0) return plainNumber(RoundDecimals(4, {}, num(l, TypedPriceColumn()) / retail * 100));
    return FieldText(l.value(QStringLiteral("ZK")));
  }
  if (n == u"HY_ZKE")
    return plainNumber(RoundDecimals(2, {}, num(l, "SL") * num(l, "DJ_LSJ")) - num(l, BasisAmountColumn()));
  if (n == u"QZ_ALL") return customerText(h, "WLYE");
  if (n == u"QZ_PRIOR") {
    const auto owed = customerNumber(h, "WLYE");
    // The balance before this document is the customer's WLYE less this document's WJS; without a
    // customer row it prints "".
    return owed ? plainNumber(*owed - num(h, "WJS")) : QString();
  }
  if (n == u"CZ_ALL") return customerText(h, "CARD_YE");
  if (n == u"CZ_PRIOR") {
    const auto balance = customerNumber(h, "CARD_YE");
    // In the same way, the card balance before this document is CARD_YE less the document total
    // HJ.
    return balance ? plainNumber(*balance - num(h, "HJ")) : QString();
  }
  if (n == u"HYKH") return MemberCardOf(h).value_or(QString());  // a failed lookup prints nothing
  if (n == u"DWLB")
    return firstText(QStringLiteral("select L.MC from BM_WLDW W,BM_DWLB L where W.LB=L.BM and W.BM=?"), {customerCode(h)});
  if (n == u"HYJB")
    return firstText(QStringLiteral("select J.MC from BM_WLDW W,BM_HYJB J where W.HYJB=J.BM and W.BM=?"), {customerCode(h)});
  if (n == u"KCSL")
    return firstText(QStringLiteral("select sum(KCSL) from KC_KCDTB where BMBM=? and SPBM=?"),
                     {h.value(QStringLiteral("BMBM")).toString(), l.value(QStringLiteral("SPBM")).toString()});
  // Each package variable calls SplitPackQty again, which costs one goods query per expression.
  if (n == u"BZSL_JS") return plainNumber(SplitPackQty(l).whole);
  if (n == u"BZSL_SS") return plainNumber(SplitPackQty(l).loose);
  if (n == u"BZSL_DW") {
    const PackQty q = SplitPackQty(l);
    return plainNumber(q.whole) + QStringLiteral("件") + plainNumber(q.loose) + FieldText(l.value(QStringLiteral("JLDW")));
  }
  if (n == u"BZSLHJ") {
    double whole = 0, loose = 0;
    // The total runs over every line, whatever the current line is, with one goods query per line.
    for (const ReceiptRecord& line : lines.rows) {
      const PackQty q = SplitPackQty(line);
      whole += q.whole;
      loose += q.loose;
    }
    return QStringLiteral("整件数合计:") + plainNumber(whole) + QStringLiteral("  散装数合计:") + plainNumber(loose);
  }
  return std::nullopt;
}

// These lines are help text only: a name added to GetReportValue does not appear here by itself.
QStringList ReportVariableHelpLines() {
  return {
      QStringLiteral("[TITLE] 单位简称+单据名称"),
      QStringLiteral("[DXJE] 合计：大写金额 ￥金额"),
      QStringLiteral("[DX] 大写金额"),
      QStringLiteral("[JQH] 机器号(计算机名)"),
      QStringLiteral("[NOW] 当前日期时间"),
      QStringLiteral("[CZYBM] 操作员编码"),
      QStringLiteral("[RECORDCOUNT] 明细行数"),
      QStringLiteral("[PJLX] 票据类型"),
      QStringLiteral("[ZQHJ] [YJHJ] 折前合计"),
      QStringLiteral("[LSJHJ] 零售价合计"),
      QStringLiteral("[ZK_ADD_TJ] 总折扣+总调减"),
      QStringLiteral("[HY_ZKL] 会员折扣率"),
      QStringLiteral("[HY_ZKE] 会员折扣额"),
      QStringLiteral("[QZ_ALL] 总欠帐  [QZ_PRIOR] 前单欠帐"),
      QStringLiteral("[CZ_ALL] 储值卡余额  [CZ_PRIOR] 本单前储值卡余额"),
      QStringLiteral("[HYKH] 会员卡号  [DWLB] 往来单位类别  [HYJB] 会员级别"),
      QStringLiteral("[KCSL] 当前库存数量"),
      QStringLiteral("[BZSL_JS] 整件数  [BZSL_SS] 散装数  [BZSL_DW] 整件+散装"),
      QStringLiteral("[BZSLHJ] 整件数合计及散装数合计"),
      QStringLiteral("[SQL_ZB.[字段]] 单据表头的字段"),
      QStringLiteral("[SQL_MX.[字段]] 单据明细的字段"),
      QStringLiteral("[BM_WLDW.[字段]] 客户  [BM_BM.[字段]] 部门  [BM_SP.[字段]] 商品  [GG_XTBL.[字段]] 系统参数"),
      QStringLiteral("[PAGE#] 页号  [TOTALPAGES#] 总页数  [LINE#] 行号"),
  };
}

DocumentReportData::DocumentReportData(ReceiptRecord header, ReceiptLines lines, QString title, double amount)
    : header_(std::move(header)), lines_(std::move(lines)), title_(std::move(title)), amount_(amount) {}

std::optional<QString> DocumentReportData::lineField(const QString& name) const {
  // With no lines there is no current line to read, so every field is nullopt.
  if (lines_.rows.empty()) return std::nullopt;
  const ReceiptRecord& line = lines_.currentLine();
  // A field the line lacks gives nullopt, while a field that is present but empty gives "".
  if (!line.contains(name)) return std::nullopt;
  return FieldText(line.value(name));
}

std::optional<QString> DocumentReportData::field(const QString& dataset, const QString& name) const {
  // Only the header answers, under the name SQL_ZB in any case; every other dataset gives nullopt.
  if (dataset.compare(u"SQL_ZB", Qt::CaseInsensitive) != 0 || !header_.contains(name)) return std::nullopt;
  return FieldText(header_.value(name));
}

std::optional<QString> DocumentReportData::variable(const QString& name) {
  // Any answer from the hook, even "", is final; only nullopt falls through to GetReportValue.
  if (hook_)
    if (auto v = hook_(name, *this)) return v;
  return GetReportValue(header_, lines_, name, title_, amount_);
}

}  // namespace till
