#pragma once
// Document numbers and the small document helpers beside the data module.
//
// A document number is "yymmdd" of the business date, the operator's StaffID (the last four
// characters of StaffCode when the staff record has none), the account set's DocNoInfix and a
// four-digit sequence per operator, kind and day kept in GG_LSH (one row per operator and kind:
// YGBM, DJLX, RQ "yyyymmdd", LSH the last sequence used that day). The number is the header's
// key ID in the kind's table (kind + "_ZB").
//
// Several tills share one database, and one operator may have two forms open: a drawn number is
// not reserved. The first save claims it, just before its own transaction, in a short one of the
// claim's own: under the GG_LSH row's lock, a number that another save took meanwhile moves on to
// the next free sequence, and the stored sequence only grows. Every till of a login shares that
// row, so no save holds its lock while it writes the document. A sequence past 9999 is refused,
// never wrapped to 0000.

#include "core/DataModule.h"
#include "core/db/Database.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace till {

// The kinds numbered at the front desk, the only ones whose tables these routines name.
const QStringList& DocumentKinds();
// The header table of a kind ("XSD" → "XSD_ZB"); a kind outside the list (after cutting a suffix
// such as "_POS") throws DbError(Usage).
QString DocHeaderTable(const QString& kind);

// "yymmdd" + StaffID + DocNoInfix of today; fills an empty StaffID from StaffCode first.
QString DocNumberPrefix();

// The next number of the kind for the operator today, without advancing the stored sequence (two
// draws before a save give the same number). A new day replaces the operator's row of the kind.
// False with a message and an empty number when the day's sequence is used up (9999).
bool NewDocumentNumber(const QString& kind, QString& number, db::Database& db = mainDb());

// Claims a drawn number at the document's first save. Call it inside the save transaction before
// the header row is written, and write the header and lines with the number it leaves: when the
// number's sequence is already taken (a save of another till or form, or a header row with that
// ID) it moves on to the next free one. Stores the sequence as today's LSH when it is greater than
// the stored one. A number whose last four characters are not digits is left alone. Throws
// DbError(Conflict) with the refusal text when no sequence up to 9999 is free.
void SaveDocumentNumber(const QString& kind, QString& number, db::Database& db = mainDb());

// A new document's first save claims its drawn number with this, before the save's transaction:
// SaveDocumentNumber in a transaction of its own that is committed at once (on the server one
// statement in the usual case), run again when another claim held the row past the lock
// time-out. The number is the document's from then on, whether its save succeeds or not: a
// document whose number is claimed claims nothing more. Throws DbError(Usage) inside a
// transaction, and SaveDocumentNumber's errors.
void ClaimDocumentNumber(const QString& kind, QString& number, db::Database& db = mainDb());

// Serialises the claims of the operator's numbers of a kind without storing a sequence (the
// handover, whose numbers only have to be free): locks today's GG_LSH row of the kind, made when
// missing, inside the caller's transaction until it ends. Throws DbError(Usage) outside one.
void LockDocumentSequence(const QString& kind, db::Database& db = mainDb());

// The number of the previous ("prior") or next (any other direction) document of the kind that
// the operator may see; without one a number computed from today's prefix, or for "prior" from
// another day's number the message "不好意思，前面已经没有单据了！" and the current number.
QString GetNeighbourDocNo(const QString& kind, const QString& current, const QString& direction);

// The summary of a header: the kind's FullName from GG_PZ without "单", followed by "[extra]"
// when extra is not empty, cut to the 50 characters of ZY. Sets `summary` and returns true; false
// (summary untouched) when the kind has no GG_PZ row.
bool SetDocSummary(const QString& kind, QString& summary, const QString& extra);

// Goods-kind rules of the line entry, on the goods kind SXBM of the line: "S" handset,
// "P" accessory, "T" case, "K" phone card, "F" fee, "Q" other. Refusals show their message
// (title "提示：", information) only when `showMessage` is set.
bool AllowColorInput(QWidget* window, const QString& goodsKind, bool showMessage);
// False after "请先输入[颜色]！" when goods that take a colour have an empty colour code YSBM.
bool CheckColorInput(QWidget* window, const QString& goodsKind, const QString& colourCode);
bool IsFeeGoods(const QString& goodsKind);
bool IsStockGoods(const QString& goodsKind);
bool AllowSerialInput(QWidget* window, const QString& goodsKind, bool showMessage);
// A line of goods that take a serial or card number is one unit on every document: the refusal
// of another quantity, naming the field `label` ("[数量]只能为1，一个串号卡号只对应一件商品！"),
// "" when the quantity is allowed.
QString SerialQuantityRefusal(const QString& goodsKind, double quantity, const QString& label = QStringLiteral("数量"));

// True (after the message) when the stored approval state of the opened document (SH, and the
// voucher number PZH except for split-off documents) differs from what the form holds. False
// when the document is not stored.
bool DocStateChanged(const QString& kind, const QString& id, const QString& sh, const QString& pzh,
                     QWidget* window = nullptr);

// The refusal when a day's sequence is used up.
QString sequenceExhaustedText();

// What the cashier is told after "<action>失败！原因：" when a database error stopped the save,
// approval or delete of a document, in the program's words (the server's own text is in the log):
// a lost connection says that the document was not <action> ("，本单没有保存，可以重新保存！"; without
// a connection "…请重新连接数据库后再保存！"), or, when the commit's outcome could not be read, that
// it cannot be told; an error the program has no words for is named by its code.
QString DocFailureReason(const db::DbError& error, const QString& action, const db::Database& db);

// After a failed claim of a document numbered automatically (ClaimDocumentNumber): the number is
// drawn again, as the one shown may have been stored by the claim that failed or taken by another
// till meanwhile.
// True with the new number in `number` when it differs. False, `number` left alone, when the save
// may have been stored under it after all (a commit of unknown outcome) or no number can be
// drawn now (the next save claims a free one anyway).
bool DrawNumberAgain(const QString& kind, const db::DbError& failure, QString& number, db::Database& db);

// Whether an approval (SH "T") — or with `approved` false its cancellation — that failed with
// `error` was committed all the same: when the lost connection left the commit's outcome unknown,
// the document's stored state is read again. When it was not, `reason` is what the cashier is told
// after "原因：" (DocFailureReason).
bool CommittedAfterAll(const db::DbError& error, const QString& kind, const QString& id, bool approved,
                       const QString& action, QString& reason, db::Database& db);

// The approval (`approved`) or its cancellation of the document `id` of `kind`, named `action`
// ("审核通过", "取消审核"): `book` makes its checks and its one transaction, throwing what the
// database refuses, or returns false after a refusal it has shown itself. A failure is told as
// "<action>失败！原因：" and the program's reason (title "提示：", warning) — unless the line broke
// at the commit and the document's stored state shows that it was committed after all. True when
// the database holds the change: what the caller does after it (the message of success, the
// notice) must then not depend on reading the database again.
bool RunApproval(const QString& kind, const QString& id, bool approved, const QString& action,
                 const std::function<bool()>& book, QWidget* window, db::Database& db);

}  // namespace till
