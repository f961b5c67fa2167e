#pragma once
// SMS and WeChat notices to members: a top-up was approved or a sale to the member was finalized.
// SMS texts come from two templates with placeholders and go to one of two gateway providers over
// HTTP; WeChat messages go as JSON to the account set's web service. The account and templates
// live in section SMS of Default.ini. A notice that fails ends there: it never throws into the
// caller, whose business action is already committed.
//
// Every request blocks the calling thread until the reply arrives, fails or the time-out
// (SMS/RequestTimeoutMs) passes; nothing is retried or queued.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace till::db {
class Rows;
}

namespace till::members {

// ---------------------------------------------------------------- what the callers hand in

// The member columns a notice uses (a BM_WLDW row).
struct NoticeMember {
  QString BM;
  QString MC;
  QString XB;
  QString SJ;
  QString OpenId;
  double CARD_YE = 0;
  double LJJF = 0;
  double SYJF = 0;
  // Reads the columns that the row has; missing ones stay empty or 0.
  static NoticeMember fromRow(const db::Rows& rows, int row = 0);
};

// The top-up header (CZD_ZB) as far as the WeChat message needs it.
struct NoticeTopUp {
  QString BMMC;
  static NoticeTopUp fromRow(const db::Rows& rows, int row = 0);
};

// The sales ticket header (XSD_ZB) as far as the WeChat message needs it.
struct NoticeSale {
  QString ID;
  QString BMMC;
  QDateTime RQ;
  double ZHJ = 0;
  double YHE = 0;
  double YJS = 0;
  double XJS = 0;
  double BCJF = 0;
  static NoticeSale fromRow(const db::Rows& rows, int row = 0);
};

// ---------------------------------------------------------------- settings

// Section SMS of Default.ini as the settings dialog edits it (the password in the clear, in
// memory only).
struct SmsOptions {
  QString UserId;
  QString UserName;
  QString Password;
  int ProviderType = 0;  // 0 provider A, 1 provider B
  QString Content1;      // top-up template
  QString Content2;      // sale template
  int SendWay1 = 0;      // 0 never, 1 send, 2 ask first
  int SendWay2 = 0;
  QString ProviderUrlA;  // base addresses of the two gateways
  QString ProviderUrlB;
  int RequestTimeoutMs = 10000;
};
// Reads the keys; `Pwd` sealed, in the older scrambled form, or empty. A sealed value that does
// not open with this computer's key gives an empty password.
SmsOptions ReadSmsOptions();
// Writes every key: `Pwd` sealed, the templates trimmed.
void WriteSmsOptions(const SmsOptions& options);

// Base addresses of the gateways (SMS/ProviderUrlA, SMS/ProviderUrlB; "" until the shop sets them
// in the settings dialog) and the time-out of every notice request in milliseconds
// (SMS/RequestTimeoutMs, 500 to 60000, default 10000).
QString ProviderUrlA();
QString ProviderUrlB();
int NoticeTimeoutMs();

// What the notices keep for the run, loaded on first need.
struct SmsState {
  QString UserId;
  QString UserName;
  QString Password;  // provider B: its MD5Hex
  int ProviderType = 0;
  QString BaseUrl;
  QString Content1;
  QString Content2;
  int SendWay1 = 0;  // 0 not loaded, -1 never, 1 send, 2 ask
  int SendWay2 = 0;
};
const SmsState& smsState();
// Forgets what was loaded (a new run; the tests start each case with it).
void ResetSmsState();

// Mode 0: the account; mode 1: also the templates and sending modes.
void LoadSmsSettings(int mode);
// The settings dialog, modal; afterwards the account is loaded again (templates and modes already
// loaded stay in force for the run).
void ShowSmsSettings(QWidget* parent = nullptr);

// ---------------------------------------------------------------- texts

// The placeholders of the templates, in the order the settings dialog lists them.
QStringList SmsPlaceholders();
QString DefaultTopUpTemplate();
QString DefaultConsumeTemplate();

// An 11-character number beginning 13 to 19.
bool IsMobileNumber(const QString& number);
// The first character of the name when it takes two bytes in GBK (a Chinese surname); otherwise
// the leading single-byte characters up to two bytes. A character is never cut in half.
QString MemberSurname(const QString& name);

// What fills the placeholders of one notice.
struct SmsTextValues {
  NoticeMember member;
  QString card;           // empty: the member code
  QDateTime when;         // "[业务时间]"
  bool topUp = true;      // top-up or sale
  double amount = 0;      // top-up total or sale amount
  double points = 0;      // points earned by the sale
};
// Every placeholder of the notice's kind replaced at each occurrence, in one pass (a value that
// itself looks like a placeholder stays as it is); the other kind's placeholders stay.
QString FillSmsTemplate(const QString& tpl, const SmsTextValues& values);

// The gateways' form of a value: GBK bytes, letters, digits and ! $ ' ( ) * - . @ _ as they are,
// a blank as "+", every other byte as "%" and two upper-case hex digits.
QByteArray SmsUrlEncode(const QString& text);

// A gateway reply cut into fields at the delimiter and at blanks, double quotes grouping.
QStringList SplitReplyFields(const QString& reply, QChar delimiter);
// Provider B's text for a refusal code; empty for an unknown code or a field that is no number.
QString ProviderBCodeText(const QString& code);

// The WeChat template-message requests.
QJsonObject TopUpWxBody(const NoticeTopUp& topUp, const NoticeMember& member, double total, const QDateTime& now);
QJsonObject ConsumeWxBody(const NoticeSale& sale, const NoticeMember& member);

// ---------------------------------------------------------------- the notices

// Top-up SMS (the top-up approval, when msgCz is off), naming the member's card in use as the
// slips do (MemberCardOf), else his code. True when the gateway accepted it.
bool SendTopUpSms(const NoticeMember& member, double total);
// Sale SMS (the sales ticket after the sale is committed, when msgXf is off).
bool SendConsumeSms(const NoticeMember& member, const QString& cardNo, double points, double amount);
// WeChat messages, sent instead when msgCz / msgXf is on. True when the service took it.
bool SendTopUpWxMessage(const NoticeTopUp& topUp, const NoticeMember& member, double total);
bool SendConsumeWxMessage(const NoticeSale& sale, const NoticeMember& member);

// ---------------------------------------------------------------- the requests

// The settings dialog's test: stores the options, loads the account from them and sends one
// test text to the number. True when the gateway accepted it; a refusal shows its reason.
bool SendTestSms(const SmsOptions& options, const QString& mobile);

// True when every batch was accepted. Without an account or a gateway address the settings dialog
// opens first.
bool SendSms(const QStringList& numbers, const QString& text, const QString& sendTime = {});
bool SendViaProviderA(const QStringList& numbers, const QString& text, const QString& sendTime);
bool SendViaProviderB(const QStringList& numbers, const QString& text, const QString& sendTime);
// GET (provider A) or POST of an empty form (provider B). On failure the reply is empty, the
// reason is shown and the result is false. The address (with the account in it) is never shown.
bool HttpSubmit(const QByteArray& address, bool post, QString& reply);
// Posts the body as UTF-8 JSON; any failure gives an empty reply and false, without a message.
bool PostJson(const QString& address, const QByteArray& body, QString& reply);
// ServiceBaseURL + "/Api/Wx/" + method.
bool CallWxApi(const QString& method, const QJsonObject& body, QString& reply);

}  // namespace till::members
