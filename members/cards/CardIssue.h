#pragma once
// Issuing member cards without widgets: one member's record (BM_WLDW) and cards (HY_CARD) as
// batch copies, for an existing member or a new one. A new member takes the code it was opened
// with, or the next free code of the category chosen for it, and its first card has the member's
// code as its number. A typed card number that a card on file or another row of the window
// already has is refused; the row of a card whose member is gone is deleted and the number taken
// over. The member and its
// cards are written in one transaction.
//
// Default.ini: HY/YXQX, the days a new card is valid (default 365), read when the window opens and
// written when it closes; a changed valid-until date sets it to that card's days.

#include "core/db/RowSet.h"
#include "core/lists/Lists.h"
#include "core/print/PrintFormats.h"

#include <QString>

class QPrinter;
class QWidget;

namespace till {
class DocumentReportData;
}

namespace till::members {

int ReadCardValidityDays();
void WriteCardValidityDays(int days);

class CardIssue {
 public:
  // The box that gets the focus after a refused save.
  enum class Field { None, Category, Code, Name, Discount };

  CardIssue();
  CardIssue(const CardIssue&) = delete;
  CardIssue& operator=(const CardIssue&) = delete;

  void setWindow(QWidget* w) { window_ = w; }

  // Opening, before the first member: the default level, the print format of the member card
  // ("HYK"), the levels, the validity days and the active member categories (names indented by
  // their level). Database errors are thrown.
  void prepare();
  // Whether the operator may edit the member's details (HY_BJ, asked silently).
  static bool mayEditDetails();

  // The member of that code with its cards; a code without a member starts a new member of that
  // code (also the empty code) with one new card of that number, and none read from the
  // database. Unsaved edits of the member before are dropped.
  void openMember(const QString& code);
  bool isNew() const { return isNew_; }
  QString memberCode() const;

  db::RowSet& member() { return member_; }
  db::RowSet& cards() { return cards_; }
  db::RowSet& levels() { return levels_; }
  db::RowSet& categories() { return categories_; }
  const MemberLevel& defaultLevel() const { return defaultLevel_; }

  // A new member takes the next free code of the category and a new first card of that number;
  // an existing member only stores the category.
  void chooseCategory(const QString& code);
  // Stores the level and copies its discount, price level and flags (a level not in the list
  // copies nothing).
  void chooseLevel(const QString& code);

  // A new card row at the end: issued today by this operator, valid for the validity days, in use.
  int appendCard();

  int validityDays() const { return validityDays_; }
  void setValidityDays(int days) { validityDays_ = days; }
  void writeValidityDays() const { WriteCardValidityDays(validityDays_); }

  bool hasPendingChanges() const;

  // SaveMemberAndCards: the member's category, code and name must be there, and a new or changed
  // discount one the discount box takes (else the warning and failedField()); cards without a
  // number are dropped from the batch, the others take the member's code and name; cards, then
  // the member, in one transaction, a stored card only while it is still the member's as read.
  // "保存成功！" unless silent; a failure rolls back and shows "保存失败！原因：" with the reason,
  // the batches keep their edits.
  bool save(bool silent);
  Field failedField() const { return failed_; }

  // The actions of the tool bar on the current card row; each saves quietly first and ends when
  // that fails.
  bool writeCard();   // WriteMemberCard(number, holder)
  bool topUp();       // with HY_CZ: the top-up form for the holder
  // The member card in the format of kind "HYK": a report template in its preview or on the
  // printer (the default one unless given), once; a receipt format prints nothing, nor does a
  // member without a card in use ("该会员没有在用的会员卡，不能打印！").
  bool print(QPrinter* printer = nullptr);
  void setupFormat(); // the format chooser of "HYK", then the format again

  const DocumentPrintFormat& printFormat() const { return format_; }
  // The member and its cards in use as report data; "HYJB" gives the level's name.
  DocumentReportData reportData() const;

 private:
  void openCards(const QString& code);
  void initCard(int row);
  void cardNumberTyped(db::RowSet& rs, int row, int col, const QString& text);
  static void dropCardOfMemberGone(db::Database& db, const QString& number);
  static QString cardInUseText(const QString& code, const QString& name);
  int otherRowWithCard(const QString& number, int row) const;  // -1 when no other row has it
  int currentCard() const;

  db::RowSet member_;
  db::RowSet cards_;
  db::RowSet levels_;
  db::RowSet categories_;
  MemberLevel defaultLevel_;
  DocumentPrintFormat format_;
  QWidget* window_ = nullptr;
  QString lastCategory_;
  int validityDays_ = 365;
  bool isNew_ = false;
  QVariantList openedValues_;  // the member's and cards' values as opened
  Field failed_ = Field::None;
};

}  // namespace till::members
