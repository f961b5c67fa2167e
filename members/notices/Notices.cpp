/*
 * Sends members the SMS and WeChat notices of top-ups and sales, and keeps the SMS account.
 * Options are read from and written to the SMS section of the default ini file, and
 * LoadSmsSettings copies them into one process-wide SmsState that the senders read. An SMS is
 * built by FillSmsTemplate and passed to SendSms, which picks provider A or B by ProviderType and
 * submits GBK-encoded batches in the URL through HttpSubmit, showing each batch's outcome. A
 * WeChat notice posts a JSON body from TopUpWxBody or ConsumeWxBody to the service's
 * /Api/Wx/SendTemplateMessage. The four public notice senders run inside guarded, so a
 * std::exception becomes a false result.
 */
#include "members/notices/Notices.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/SecretStore.h"
#include "core/db/Database.h"
#include "core/net/HttpClient.h"
#include "core/print/TextReceipt.h"
#include "core/rules/Numbers.h"
#include "core/text/Gbk.h"
#include "core/text/StoredText.h"
#include "core/ui/Messages.h"
#include "members/notices/SmsAccountForm.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <exception>
#include <functional>

namespace till::members {
namespace {

const QString kSmsSection = QStringLiteral("SMS");
const QString kNoticeTitle = QStringLiteral("提示：");

// With no default ini, reads return their defaults and WriteSmsOptions writes nothing.
IniFile* ini() { return app().DefaultIni.get(); }

QString iniText(const QString& key, const QString& def = {}) {
  return ini() ? ini()->readString(kSmsSection, key, def) : def;
}

int iniNumber(const QString& key, int def) { return ini() ? ini()->readInteger(kSmsSection, key, def) : def; }

SmsState& state() {
  // There is one state per process, made on first use and shared by every sender.
  static SmsState s;
  return s;
}

QString amountText(double v) { return generalNumberText(v); }

QString textOf(const db::Rows& rows, int row, const char* col) {
  // A missing column gives empty text here, and 0 in numberOf, so the records fill from any row
  // set.
  return rows.hasColumn(QLatin1String(col)) ? rows.text(row, QLatin1String(col)) : QString();
}

double numberOf(const db::Rows& rows, int row, const char* col) {
  return rows.hasColumn(QLatin1String(col)) ? rows.number(row, QLatin1String(col)) : 0.0;
}

}  // namespace

// ---------------------------------------------------------------- records

NoticeMember NoticeMember::fromRow(const db::Rows& rows, int row) {
  NoticeMember m;
  m.BM = textOf(rows, row, "BM");
  m.MC = textOf(rows, row, "MC");
  m.XB = textOf(rows, row, "XB");
  m.SJ = textOf(rows, row, "SJ");
  m.OpenId = textOf(rows, row, "OpenId");
  m.CARD_YE = numberOf(rows, row, "CARD_YE");
  m.LJJF = numberOf(rows, row, "LJJF");
  m.SYJF = numberOf(rows, row, "SYJF");
  return m;
}

NoticeTopUp NoticeTopUp::fromRow(const db::Rows& rows, int row) { return NoticeTopUp{textOf(rows, row, "BMMC")}; }

NoticeSale NoticeSale::fromRow(const db::Rows& rows, int row) {
  NoticeSale s;
  s.ID = textOf(rows, row, "ID");
  s.BMMC = textOf(rows, row, "BMMC");
  // Without an RQ column the time stays at its default.
  if (rows.hasColumn(QStringLiteral("RQ"))) s.RQ = rows.dateTime(row, QStringLiteral("RQ"));
  s.ZHJ = numberOf(rows, row, "ZHJ");
  s.YHE = numberOf(rows, row, "YHE");
  s.YJS = numberOf(rows, row, "YJS");
  s.XJS = numberOf(rows, row, "XJS");
  s.BCJF = numberOf(rows, row, "BCJF");
  return s;
}

// ---------------------------------------------------------------- settings

SmsOptions ReadSmsOptions() {
  SmsOptions o;
  o.UserId = iniText(QStringLiteral("UserId"));
  o.UserName = iniText(QStringLiteral("UserName"));
  // The stored password is also accepted in the older scrambled form; one that cannot be revealed
  // reads as empty.
  o.Password = SecretStore::instance()
                   .reveal(iniText(QStringLiteral("Pwd")), SecretStore::Legacy::Scrambled)
                   .value_or(QString());
  o.ProviderType = iniNumber(QStringLiteral("ProviderType"), 0);
  o.Content1 = iniText(QStringLiteral("Content1"));
  o.Content2 = iniText(QStringLiteral("Content2"));
  o.SendWay1 = iniNumber(QStringLiteral("SendWay1"), 0);
  o.SendWay2 = iniNumber(QStringLiteral("SendWay2"), 0);
  o.ProviderUrlA = ProviderUrlA();
  o.ProviderUrlB = ProviderUrlB();
  o.RequestTimeoutMs = NoticeTimeoutMs();
  return o;
}

void WriteSmsOptions(const SmsOptions& o) {
  IniFile* f = ini();
  if (!f) return;
  f->writeString(kSmsSection, QStringLiteral("UserId"), o.UserId);
  f->writeString(kSmsSection, QStringLiteral("UserName"), o.UserName);
  // The password is stored protected, not as typed.
  f->writeString(kSmsSection, QStringLiteral("Pwd"), SecretStore::instance().protect(o.Password));
  f->writeInteger(kSmsSection, QStringLiteral("ProviderType"), o.ProviderType);
  // Templates and addresses are trimmed when written.
  f->writeString(kSmsSection, QStringLiteral("Content1"), o.Content1.trimmed());
  f->writeString(kSmsSection, QStringLiteral("Content2"), o.Content2.trimmed());
  f->writeInteger(kSmsSection, QStringLiteral("SendWay1"), o.SendWay1);
  f->writeInteger(kSmsSection, QStringLiteral("SendWay2"), o.SendWay2);
  f->writeString(kSmsSection, QStringLiteral("ProviderUrlA"), o.ProviderUrlA.trimmed());
  f->writeString(kSmsSection, QStringLiteral("ProviderUrlB"), o.ProviderUrlB.trimmed());
  f->writeInteger(kSmsSection, QStringLiteral("RequestTimeoutMs"), o.RequestTimeoutMs);
}

QString ProviderUrlA() { return iniText(QStringLiteral("ProviderUrlA")).trimmed(); }

QString ProviderUrlB() { return iniText(QStringLiteral("ProviderUrlB")).trimmed(); }

// Example: 100 becomes 500, 90000 becomes 60000, and a missing key gives 10000.
int NoticeTimeoutMs() { return qBound(500, iniNumber(QStringLiteral("RequestTimeoutMs"), 10000), 60000); }

const SmsState& smsState() { return state(); }

void ResetSmsState() { state() = SmsState{}; }

// Mode 0 loads the account only; mode 1 also loads the templates and send ways.
void LoadSmsSettings(int mode) {
  const SmsOptions o = ReadSmsOptions();
  SmsState& s = state();
  s.UserId = o.UserId;
  s.UserName = o.UserName;
  s.Password = o.Password;
  s.ProviderType = o.ProviderType;
  if (mode == 1) {
    s.Content1 = o.Content1;
    s.Content2 = o.Content2;
    // A way of 0, or a way whose template is empty, becomes -1 (off), so after mode 1 a send way
    // is never 0.
    s.SendWay1 = (o.SendWay1 == 0 || o.Content1.isEmpty()) ? -1 : o.SendWay1;
    s.SendWay2 = (o.SendWay2 == 0 || o.Content2.isEmpty()) ? -1 : o.SendWay2;
  }
  if (s.ProviderType != 0) {
    // Any type other than 0 takes the MD5 hex of the password and URL B.
    s.Password = MD5Hex(s.Password);
    s.BaseUrl = ProviderUrlB();
  } else {
    s.BaseUrl = ProviderUrlA();
  }
}

void ShowSmsSettings(QWidget* parent) {
  {
    TFormSendSMS_Option form(parent);
    form.exec();
  }
  LoadSmsSettings(0);
}

// ---------------------------------------------------------------- texts

QStringList SmsPlaceholders() {
  return {QStringLiteral("[会员姓名]"), QStringLiteral("[会员姓氏]"), QStringLiteral("[会员称谓]"),
          QStringLiteral("[会员卡号]"), QStringLiteral("[卡号尾号]"), QStringLiteral("[业务时间]"),
          QStringLiteral("[充值金额]"), QStringLiteral("[消费金额]"), QStringLiteral("[充值余额]"),
          QStringLiteral("[本次积分]"), QStringLiteral("[累计积分]"), QStringLiteral("[剩余积分]"),
          QStringLiteral("[公司简称]")};
}

QString DefaultTopUpTemplate() {
  return QStringLiteral(
      "尊敬的[会员姓氏][会员称谓]，您本次成功充值[充值金额]元，本次充值时间是[业务时间]，"
      "截止本次充值时间，您的充值余额为[充值余额]元。【[公司简称]】");
}

QString DefaultConsumeTemplate() {
  return QStringLiteral(
      "尊敬的[会员姓氏][会员称谓]，您尾号为[卡号尾号]的会员卡于[业务时间]在[公司简称]消费[消费金额]元，"
      "预存余额为[充值余额]，本次积分为[本次积分]，剩余积分为[剩余积分]。");
}

bool IsMobileNumber(const QString& number) {
  // Example: "13912345678" passes; "12912345678" or a 10-digit number fails.
  if (number.size() != 11 || number[0] != u'1') return false;
  const QChar second = number[1];
  return second >= u'3' && second <= u'9';
}

QString MemberSurname(const QString& name) {
  QString out;
  int bytes = 0;
  // Walks by character, keeping a surrogate pair together, and measures each character in GBK
  // bytes.
  for (qsizetype i = 0; i < name.size();) {
    const qsizetype len = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
    const QString ch = name.mid(i, len);
    const int chBytes = int(toGbk(ch).size());
    // Example: a name starting with a 2-byte Chinese character gives that character alone; "Smith"
    // gives "Sm", whose two 1-byte letters fill the 2-byte limit.
    if (out.isEmpty() && chBytes >= 2) return ch;
    if (bytes + chBytes > 2) break;
    out += ch;
    bytes += chBytes;
    i += len;
  }
  return out;
}

QString FillSmsTemplate(const QString& tpl, const SmsTextValues& v) {
  const NoticeMember& m = v.member;
  // An empty card falls back to the member code; [卡号尾号] takes the last 4 characters, so "88001234"
  // gives "1234".
  const QString card = v.card.isEmpty() ? m.BM : v.card;
  QHash<QString, QString> values{
      {QStringLiteral("[会员姓名]"), m.MC},
      {QStringLiteral("[会员姓氏]"), MemberSurname(m.MC)},
      {QStringLiteral("[会员称谓]"), m.XB.trimmed() == u"女" ? QStringLiteral("女士") : QStringLiteral("先生")},
      {QStringLiteral("[会员卡号]"), card},
      {QStringLiteral("[卡号尾号]"), card.right(4)},
      {QStringLiteral("[业务时间]"), v.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
      {QStringLiteral("[充值余额]"), amountText(m.CARD_YE)},
      {QStringLiteral("[公司简称]"), app().login.CompanyFullName},
  };
  // A top-up fills only its amount token; a sale fills amount, points and both point totals.
  // Tokens of the other kind stay in the text as written.
  if (v.topUp) {
    values.insert(QStringLiteral("[充值金额]"), amountText(v.amount));
  } else {
    values.insert(QStringLiteral("[消费金额]"), amountText(v.amount));
    values.insert(QStringLiteral("[本次积分]"), amountText(v.points));
    values.insert(QStringLiteral("[累计积分]"), amountText(m.LJJF));
    values.insert(QStringLiteral("[剩余积分]"), amountText(m.SYJF));
  }
  // Matches a bracketed run with no inner brackets. An unknown token is skipped and copied along
  // with the surrounding text.
  static const QRegularExpression token(QStringLiteral("\\[[^\\[\\]]*\\]"));
  QString out;
  qsizetype done = 0;
  for (auto it = token.globalMatch(tpl); it.hasNext();) {
    const QRegularExpressionMatch hit = it.next();
    const auto found = values.constFind(hit.captured());
    if (found == values.constEnd()) continue;
    out += QStringView(tpl).mid(done, hit.capturedStart() - done);
    out += *found;
    done = hit.capturedEnd();
  }
  // Appends the tail after the last replaced token, or the whole template when nothing matched.
  out += QStringView(tpl).mid(done);
  return out;
}

// Encodes the GBK bytes: letters, digits and the kept marks stay, a space becomes '+', and any
// other byte becomes %XX. Example: "a b&" gives "a+b%26".
QByteArray SmsUrlEncode(const QString& text) {
  static const QByteArray kept = "!$'()*-.@_";
  QByteArray out;
  for (const char c : toGbk(text)) {
    const uchar b = uchar(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || kept.contains(c)) {
      out += c;
    } else if (b == ' ') {
      out += '+';
    } else {
      static const char hex[] = "0123456789ABCDEF";
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0xF];
    }
  }
  return out;
}

// Splits a reply at the delimiter, skipping blanks and reading quoted fields, where "" stands for
// one quote. Example with ':': "1:ok" gives ["1","ok"], "1:" gives ["1",""], and "1::2" gives
// ["1","","2"].
QStringList SplitReplyFields(const QString& reply, QChar delimiter) {
  QStringList fields;
  const qsizetype n = reply.size();
  // Control characters and spaces count as blank, except NUL.
  auto blank = [&](qsizetype i) { return i < n && reply[i] != u'\0' && reply[i].unicode() <= u' '; };
  qsizetype i = 0;
  while (blank(i)) ++i;
  while (i < n) {
    QString field;
    if (reply[i] == u'"') {
      ++i;
      while (i < n) {
        if (reply[i] == u'"') {
          if (i + 1 < n && reply[i + 1] == u'"') {
            field += u'"';
            i += 2;
            continue;
          }
          ++i;
          // The closing quote ends the field; any text after it, up to the delimiter, is read as a
          // further field.
          break;
        }
        field += reply[i++];
      }
    } else {
      const qsizetype start = i;
      while (i < n && reply[i].unicode() > u' ' && reply[i] != delimiter) ++i;
      field = reply.mid(start, i - start);
    }
    fields << field;
    while (blank(i)) ++i;
    if (i < n && reply[i] == delimiter) {
      // A delimiter at the very end adds an empty last field.
      if (i + 1 == n) fields << QString();
      do {
        ++i;
      } while (blank(i));
    }
  }
  return fields;
}

QString ProviderBCodeText(const QString& code) {
  static const QHash<int, QString> texts{
      {101, QStringLiteral("验证失败")},       {102, QStringLiteral("短信不足")},
      {103, QStringLiteral("操作失败")},       {104, QStringLiteral("非法字符")},
      {105, QStringLiteral("内容过多")},       {106, QStringLiteral("号码过多")},
      {107, QStringLiteral("频率过快")},       {108, QStringLiteral("号码内容空")},
      {109, QStringLiteral("账号冻结")},       {110, QStringLiteral("禁止频繁单条发送")},
      {111, QStringLiteral("系统暂定发送")},   {112, QStringLiteral("号码错误")},
      {113, QStringLiteral("定时时间格式不对")}, {114, QStringLiteral("账号被锁，10分钟后登录")},
  };
  bool ok = false;
  const int n = code.toInt(&ok);
  // A code that is not a number, or is not in the table, gives empty text.
  return ok ? texts.value(n) : QString();
}

// ---------------------------------------------------------------- WeChat bodies

namespace {
QString wxTime(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Holds the fields both WeChat bodies share; messageType is "1" for a top-up and "2" for a sale.
QJsonObject wxCommon(const NoticeMember& member, const char* messageType, const QString& bmmc, const QString& xfsj) {
  const Settings& s = app().settings;
  return QJsonObject{
      {QStringLiteral("codeId"), s.msgCodeId},
      {QStringLiteral("openId"), member.OpenId},
      {QStringLiteral("messageType"), QLatin1String(messageType)},
      {QStringLiteral("version"), QStringLiteral("1")},
      {QStringLiteral("first"), s.msgFirst},
      {QStringLiteral("bmmc"), bmmc},
      {QStringLiteral("xfsj"), xfsj},
      {QStringLiteral("remark"), s.msgRemark},
  };
}
}  // namespace

QJsonObject TopUpWxBody(const NoticeTopUp& topUp, const NoticeMember& member, double total, const QDateTime& now) {
  QJsonObject o = wxCommon(member, "1", topUp.BMMC, wxTime(now));
  o.insert(QStringLiteral("czje"), amountText(total));
  o.insert(QStringLiteral("czye"), amountText(member.CARD_YE));
  return o;
}

QJsonObject ConsumeWxBody(const NoticeSale& sale, const NoticeMember& member) {
  QJsonObject o = wxCommon(member, "2", sale.BMMC, wxTime(sale.RQ));
  o.insert(QStringLiteral("djid"), sale.ID);
  o.insert(QStringLiteral("xfje"), amountText(sale.ZHJ));
  o.insert(QStringLiteral("yhje"), amountText(sale.YHE));
  o.insert(QStringLiteral("yjs"), amountText(sale.YJS));
  o.insert(QStringLiteral("xjs"), amountText(sale.XJS));
  o.insert(QStringLiteral("bcjf"), amountText(sale.BCJF));
  // The web service takes the card balance of a sale in czje.
  o.insert(QStringLiteral("czje"), amountText(member.CARD_YE));
  o.insert(QStringLiteral("ljjf"), amountText(member.LJJF));
  o.insert(QStringLiteral("syjf"), amountText(member.SYJF));
  return o;
}

// ---------------------------------------------------------------- requests

namespace {

QString decodeReply(const QByteArray& body) {
  // Tries UTF-8 first and falls back to GBK when the body is not valid UTF-8.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(body);
  return utf8.hasError() ? fromGbk(body) : text;
}

// The client's error text without the address: the account goes in its query.
QString withoutAddress(QString error, const QUrl& url) {
  // Every spelling of the full address in the message is replaced by the address without query,
  // fragment and user info.
  const QString bare = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
  for (const QString& form : {url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString()})
    if (!form.isEmpty()) error.replace(form, bare);
  // Any other address with a query in the text is cut back to the same bare address.
  static const QRegularExpression anyUrl(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://\\S*\\?\\S*"));
  error.replace(anyUrl, bare);
  const SmsState& s = state();
  // Belt and braces: a password long enough to be told from ordinary words never shows.
  for (const QString& secret : {s.Password, QString::fromLatin1(SmsUrlEncode(s.Password))})
    if (secret.size() >= 4) error.replace(secret, QStringLiteral("***"));
  return error;
}

// Sends the numbers in batches; `accepted` reads one reply, shows what it means and tells
// whether to go on. A batch that could not be submitted ends the sending.
template <class Accepted>
bool sendBatches(const QStringList& numbers, int batchSize, const QByteArray& base, const char* mobileKey, bool post,
                 Accepted accepted) {
  int batch = 0;
  // Example: 250 numbers in batches of 100 go as 100, 100 and 50, numbered 1 to 3 in the messages.
  for (qsizetype from = 0; from < numbers.size(); from += batchSize) {
    const QStringList part = numbers.mid(from, batchSize);
    ++batch;
    QByteArrayList encoded;
    for (const QString& n : part) encoded << SmsUrlEncode(n);
    QString reply;
    // The numbers are joined with commas under mobileKey; when HttpSubmit returns false it has
    // already warned.
    if (!HttpSubmit(base + '&' + mobileKey + '=' + encoded.join(','), post, reply)) return false;
    if (!accepted(reply, batch, int(part.size()))) return false;
  }
  return true;
}

void showSent(int batch, int count) {
  ui::info(QStringLiteral("恭喜你第%1次成功发送%2条短信！").arg(batch).arg(count), kNoticeTitle);
}

// Builds BaseUrl + path + idKey=id, then name, password and text, each URL-encoded; sendtime is
// added only when given.
QByteArray requestBase(const char* path, const char* idKey, const QString& id, const char* nameKey,
                       const QString& name, const char* pwdKey, const char* contentKey, const QString& text,
                       const QString& sendTime) {
  const SmsState& s = state();
  QByteArray base = s.BaseUrl.toUtf8() + path + idKey + '=' + SmsUrlEncode(id);
  if (nameKey) base += QByteArray("&") + nameKey + '=' + SmsUrlEncode(name);
  base += QByteArray("&") + pwdKey + '=' + SmsUrlEncode(s.Password) + '&' + contentKey + '=' + SmsUrlEncode(text);
  if (!sendTime.isEmpty()) base += "&sendtime=" + SmsUrlEncode(sendTime);
  return base;
}

}  // namespace

bool HttpSubmit(const QByteArray& address, bool post, QString& reply) {
  reply.clear();
  const QUrl url = QUrl::fromEncoded(address);
  const int timeout = NoticeTimeoutMs();
  // The whole request is in the address, and a POST sends an empty form body.
  const net::HttpReply r = post ? net::httpPost(url, QByteArray(), "application/x-www-form-urlencoded", timeout)
                                : net::httpGet(url, timeout);
  if (!r.ok) {
    // The failure is shown without the address, because its query holds the account.
    ui::warning(QStringLiteral("提交数据失败！原因：") + withoutAddress(r.error, url), kNoticeTitle);
    return false;
  }
  reply = decodeReply(r.body);
  return true;
}

bool SendViaProviderA(const QStringList& numbers, const QString& text, const QString& sendTime) {
  const SmsState& s = state();
  // Provider A uses GET and batches of 100, and splits the reply at ':'. "1" means sent; otherwise
  // the second field is shown as the reason.
  const QByteArray base =
      requestBase("/?", "CORPID", s.UserId, "USERNAME", s.UserName, "PASSWORD", "CONTENT", text, sendTime);
  return sendBatches(numbers, 100, base, "MOBILE", false, [](const QString& reply, int batch, int count) {
    const QStringList f = SplitReplyFields(reply, u':');
    // An empty reply counts as a failure here, unlike with provider B.
    if (f.isEmpty()) return false;
    if (f[0] == u"1") {
      showSent(batch, count);
      return true;
    }
    ui::warning(QStringLiteral("不好意思，") + f.value(1), kNoticeTitle);
    return false;
  });
}

bool SendViaProviderB(const QStringList& numbers, const QString& text, const QString& sendTime) {
  const SmsState& s = state();
  // Provider B uses POST and batches of 200, and splits the reply at '|'. "100" means sent; any
  // other code is looked up in ProviderBCodeText.
  const QByteArray base = requestBase("/tx/?", "uid", s.UserId, nullptr, {}, "pwd", "content", text, sendTime);
  return sendBatches(numbers, 200, base, "mobile", true, [](const QString& reply, int batch, int count) {
    const QStringList f = SplitReplyFields(reply, u'|');
    if (f.isEmpty()) return true;  // the gateway answered without a word: taken as accepted
    if (f[0] == u"100") {
      showSent(batch, count);
      return true;
    }
    ui::warning(QStringLiteral("不好意思，") + ProviderBCodeText(f[0]), kNoticeTitle);
    return false;
  });
}

bool SendSms(const QStringList& numbers, const QString& text, const QString& sendTime) {
  // Sending needs the ID and the address. The settings dialog is shown once, and a value still
  // missing afterwards ends the sending.
  const auto setUp = [] { return !state().UserId.isEmpty() && !state().BaseUrl.isEmpty(); };
  if (!setUp()) {
    ShowSmsSettings();
    if (!setUp()) return false;
  }
  switch (state().ProviderType) {
    case 0: return SendViaProviderA(numbers, text, sendTime);
    case 1: return SendViaProviderB(numbers, text, sendTime);
    // Only types 0 and 1 send.
    default: return false;
  }
}

bool SendTestSms(const SmsOptions& options, const QString& mobile) {
  // The options are saved and reloaded before the test, so testing also stores them.
  WriteSmsOptions(options);
  LoadSmsSettings(0);
  const SmsState& s = state();
  if (s.UserId.isEmpty() || s.BaseUrl.isEmpty()) {
    ui::warning(QStringLiteral("请先填写[企业ID号]和所选供应商的[网关地址]！"), kNoticeTitle);
    return false;
  }
  if (!IsMobileNumber(mobile.trimmed())) {
    ui::warning(QStringLiteral("请填写正确的测试手机号码(11位)！"), kNoticeTitle);
    return false;
  }
  const QString text = QStringLiteral("这是一条测试短信，收到即说明短信帐户设置正确。【") + app().login.CompanyFullName +
                       QStringLiteral("】");
  return SendSms({mobile.trimmed()}, text);
}

bool PostJson(const QString& address, const QByteArray& body, QString& reply) {
  reply.clear();
  const net::HttpReply r =
      net::httpPost(QUrl(address), body, "application/json; charset=utf-8", NoticeTimeoutMs());
  // Unlike HttpSubmit, a failure shows nothing.
  if (!r.ok) return false;
  reply = QString::fromUtf8(r.body);
  return true;
}

bool CallWxApi(const QString& method, const QJsonObject& body, QString& reply) {
  return PostJson(app().ServiceBaseURL + QStringLiteral("/Api/Wx/") + method,
                  QJsonDocument(body).toJson(QJsonDocument::Compact), reply);
}

// ---------------------------------------------------------------- the notices

namespace {

// Runs a notice so that nothing it meets reaches the caller.
template <class Work>
bool guarded(Work work) {
  // Only std::exception and types derived from it are caught, turning into false.
  try {
    return work();
  } catch (const std::exception&) {
    return false;
  }
}

bool sendMemberSms(const NoticeMember& member, bool topUp, const std::function<QString()>& card, double amount,
                   double points) {
  SmsState& s = state();
  // A way still at 0 has not been through mode 1; loading once turns it into -1 or the ini's way.
  if ((topUp ? s.SendWay1 : s.SendWay2) == 0) LoadSmsSettings(1);
  const int mode = topUp ? s.SendWay1 : s.SendWay2;
  // -1 means no message of this kind is sent.
  if (mode < 0) return false;
  if (!IsMobileNumber(member.SJ)) return false;
  // Way 2 asks first; any other positive way sends without asking.
  if (mode == 2 && !ui::askYesNo(QStringLiteral("需要短信提示吗?"), kNoticeTitle, false)) return false;
  SmsTextValues v;
  v.member = member;
  // The card is looked up only after every check above has passed.
  v.card = card();
  v.when = QDateTime::currentDateTime();
  v.topUp = topUp;
  v.amount = amount;
  v.points = points;
  return SendSms({member.SJ}, FillSmsTemplate(topUp ? s.Content1 : s.Content2, v));
}

// The member's card in use, the one the slips name (a lost or stopped card is never named); the
// member code when he has none in use or it cannot be read.
QString cardInUse(const QString& memberCode) {
  // With no card in use the result is empty text, which FillSmsTemplate replaces with the member
  // code.
  return MemberCardOf(ReceiptRecord{{QStringLiteral("DWBM"), memberCode}}).value_or(QString());
}

bool sendWx(const NoticeMember& member, const std::function<QJsonObject()>& body) {
  // A missing WeChat account code shows a warning, while a member without an OpenId is skipped
  // silently.
  if (app().settings.msgCodeId.isEmpty()) {
    ui::warning(QStringLiteral("请先在帐套选项中填写微信帐号"), kNoticeTitle);
    return false;
  }
  if (member.OpenId.isEmpty()) return false;
  QString reply;
  // The body is built only after these checks.
  if (!CallWxApi(QStringLiteral("SendTemplateMessage"), body(), reply)) return false;
  const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
  if (!doc.isObject() || !doc.object().contains(QStringLiteral("retcode"))) return false;
  const QJsonValue code = doc.object().value(QStringLiteral("retcode"));
  bool isNumber = code.isDouble();
  int n = code.toInt(-1);
  // retcode may come as a number or as a numeric string; anything else is a silent failure.
  if (code.isString()) n = code.toString().trimmed().toInt(&isNumber);
  if (!isNumber) return false;
  // A retcode of 0 is shown as a failure with retmsg; any other number counts as sent.
  if (n == 0) {
    ui::warning(QStringLiteral("发送消息失败，原因：") + doc.object().value(QStringLiteral("retmsg")).toVariant().toString(),
                kNoticeTitle);
    return false;
  }
  return true;
}

}  // namespace

bool SendTopUpSms(const NoticeMember& member, double total) {
  // A top-up carries no points, so 0 is passed for them.
  return guarded([&] { return sendMemberSms(member, true, [&] { return cardInUse(member.BM); }, total, 0); });
}

bool SendConsumeSms(const NoticeMember& member, const QString& cardNo, double points, double amount) {
  return guarded([&] { return sendMemberSms(member, false, [&] { return cardNo; }, amount, points); });
}

bool SendTopUpWxMessage(const NoticeTopUp& topUp, const NoticeMember& member, double total) {
  return guarded([&] {
    return sendWx(member, [&] { return TopUpWxBody(topUp, member, total, QDateTime::currentDateTime()); });
  });
}

bool SendConsumeWxMessage(const NoticeSale& sale, const NoticeMember& member) {
  return guarded([&] { return sendWx(member, [&] { return ConsumeWxBody(sale, member); }); });
}

}  // namespace till::members
