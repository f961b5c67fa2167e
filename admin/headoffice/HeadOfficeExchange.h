#pragma once
// The exchange of a shop's account set with the head office's database, without widgets: the
// head-office connection of Default.ini section JK, the table lists of the two pages (the account
// set's catalogue copy GG_TB_ZB, ticks saved at once), the upload of audited documents with the
// balance, member and stock effects they had in the shop, and the download of base data and
// recent promotions.
//
// The head office is recognised by document ID: a document already there is skipped whole, so an
// upload repeated for the same days copies nothing twice. Each table goes up in one transaction
// on the head office and comes down in one transaction on the shop; a failure rolls that table
// back and nothing of it stays half-written.

#include "core/db/Database.h"
#include "core/db/RowSet.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace till::admin {

// ---------------------------------------------------------------- the JK section

struct HeadOfficeConfig {
  QString Server;
  QString User;      // empty: the operating-system user (no password is sent)
  QString Password;  // in the clear in memory only; stored protected
  QString Dbname;
  bool wldw_upload = true;
  bool tjd_download = true;

  // Reads the section (a password stored in plain text is still read).
  static HeadOfficeConfig load();
  // Writes Server, User, Password (protected) and Dbname.
  bool saveConnection() const;
  // Writes the two check boxes.
  void saveChecks() const;
};

// The parameters the head office is opened with, after the address lookup gave `server`:
// "MD5" (capitals) in the user name sends the MD5 digest of the password, any other name the
// password itself. False when the server's port is not one.
bool headOfficeParams(const HeadOfficeConfig& config, const QString& server, db::ConnectParams* params);

// Opens `Con_DB` on the head office as JK says. True on failure (the message shown, none when
// the address lookup gave up).
bool ConnectHeadOffice(db::Database& Con_DB);

// Moves one row's quantity `SL` and the amount in `amountColumn` on the head office's stock of
// department `dept`: "JS" takes it out, "ZJ" puts it in. The head office repeats moves its shops
// have made, so the quantity may go below zero; fee goods (SXBM "F") move nothing, as in the shop.
// Inside the caller's transaction on `ho`.
void UpdateHeadOfficeStock(db::Database& ho, const QString& direction, const db::Rows& rows, int row,
                           const QString& amountColumn, const QString& dept);

// ---------------------------------------------------------------- the table lists

enum class ExchangePage { Upload, Download };

// The document tables the upload offers.
const QStringList& uploadTableNames();

// One ticked row of a page's list.
struct ExchangeTable {
  QString TableName;
  QString DisplayName;
  QString UpDownFlag;  // character 1 "1": lines (prefix + "MX"); character 2 "1": settlement lines ("JS")
  bool hasLines() const { return UpDownFlag.mid(0, 1) == u"1"; }
  bool hasSettlement() const { return UpDownFlag.mid(1, 1) == u"1"; }
  // The table name up to and including its first "_".
  QString prefix() const;
};

// The list of one page over GG_TB_ZB of the account set in use.
class ExchangeTables : public QObject {
  Q_OBJECT
 public:
  explicit ExchangeTables(QObject* parent = nullptr);

  // Reloads the page's rows ordered by ID after setting every empty IsExecute to unticked and
  // copying a non-empty BillName into DisplayName (both saved). Throws DbError.
  void load(ExchangePage page);
  ExchangePage page() const { return page_; }
  db::RowSet& rows() { return rows_; }

  bool ticked(int row) const;
  // Ticks or clears one row, or every listed row, and saves at once.
  void setTicked(int row, bool on);
  void setAllTicked(bool on);
  // Saves a tick the grid changed and not yet saved.
  void savePending();
  // The ticked rows in ID order.
  QList<ExchangeTable> tickedTables() const;

 private:
  db::RowSet rows_;
  ExchangePage page_ = ExchangePage::Upload;
  bool saving_ = false;
};

// The stored values of the IsExecute column (this catalogue keeps it as a number).
QVariant tickValue(bool on);

// ---------------------------------------------------------------- upload and download

class HeadOfficeExchange {
 public:
  // `log` receives each line of the page's log box as it is written.
  explicit HeadOfficeExchange(std::function<void(const QString&)> log = {});
  ~HeadOfficeExchange();

  // Copies the audited documents of the ticked tables dated `from` … `to` to the head office,
  // then, with `partners`, the partners registered and the member cards issued in those days.
  // The head office's stock moves in the department the shop's stock moved in: for a document of
  // a section (科室) the stock department of that section.
  // Ends at the first failure (shown); true when everything went up ("上传成功！" shown).
  bool Upload(const QList<ExchangeTable>& tables, const QDate& from, const QDate& to, bool partners);
  // How far the download of one table got (`done` of `total` steps); false cancels it.
  using DownloadProgress = std::function<bool(const QString& table, qint64 done, qint64 total)>;
  // Makes the shop's rows of each ticked table those of the head office, then, with `promotions`,
  // adds the audited promotions of the last seven days the shop lacks. True when the download
  // finished ("下载成功！" shown).
  //
  // A table with a primary key keeps its rows: the head office's rows are read page by page into
  // a table of this connection's own, then, in one transaction, the rows the head office no
  // longer has are deleted, the rows that changed are updated in place and the new ones inserted,
  // a slice at a time. A till booking goods that stay is never held up or refused by it; a
  // failure or a cancel leaves the table as it was. The table is analysed afterwards.
  bool Download(const QList<ExchangeTable>& tables, bool promotions, const DownloadProgress& progress = {});

  db::Database& connection() { return Con_DB; }

 private:
  void uploadTable(const ExchangeTable& t, const QDate& from, const QDate& to);
  void uploadDocument(const ExchangeTable& t, const db::Rows& headers, int row);
  void repeatPartnerEffects(const QString& table, const db::Rows& headers, int row);
  int uploadNew(const QString& table, const QString& key, const QString& dateColumn, const QDate& from, const QDate& to);
  int downloadTable(const ExchangeTable& t, const DownloadProgress& progress);
  int downloadPromotions();
  void writeLog(const QString& line);

  std::function<void(const QString&)> log_;
  db::Database Con_DB;
};

}  // namespace till::admin
