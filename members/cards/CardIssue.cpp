#include "members/cards/CardIssue.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/keys/GridLayouts.h"
#include "core/lists/Lists.h"
#include "core/pickers/PickerLogic.h"
#include "core/print/PrintFormatForm.h"
#include "core/print/ReportValues.h"
#include "core/rules/Codes.h"
#include "core/rules/Rights.h"
#include "core/ui/Messages.h"
#include "members/readers/CardReader.h"
#include "members/MemberForms.h"
#include "members/MemberRegister.h"

namespace till::members {

namespace {

const QString kCardSection = QStringLiteral("HY");
const QString kValidityKey = QStringLiteral("YXQX");
const QString kInUse = QStringLiteral("在用");
const QString kSaleTitle = QStringLiteral("提示：");

QDateTime dayStart(const QDate& d) { return QDateTime(d, QTime(0, 0)); }

ReceiptRecord recordOf(const db::RowSet& rows, int row) {
  ReceiptRecord r;
  for (const QString& f : rows.fieldNames()) r.set(f, rows.value(row, f));
  return r;
}

}  // namespace

int ReadCardValidityDays() {
  return app().DefaultIni ? app().DefaultIni->readInteger(kCardSection, kValidityKey, 365) : 365;
}

void WriteCardValidityDays(int days) {
  if (app().DefaultIni) app().DefaultIni->writeInteger(kCardSection, kValidityKey, days);
}

CardIssue::CardIssue() {
  member_.setTable(QStringLiteral("BM_WLDW"));
  // A card row is written only while the card is still held by the member it was read for: a
  // card another till gave to someone else meanwhile fails the save instead of changing hands.
  cards_.setTable(QStringLiteral("HY_CARD"), {QStringLiteral("CARD"), QStringLiteral("KHBM")});
  member_.setNumberRange(QStringLiteral("SYZK"), MemberDiscountRange());
  AttachCodeAndNameRules(member_, QStringLiteral("BM_WLDW"), [this] { return window_; });
  AddDrawnCodeField(member_);
  member_.setChangeHook(QStringLiteral("HYJB"), [this](db::RowSet& rs, int row, int) {
    const int level = levels_.find(QStringLiteral("BM"), rs.text(row, QStringLiteral("HYJB")));
    if (level < 0) return;
    rs.setValue(row, QStringLiteral("SYZK"), levels_.value(level, QStringLiteral("ZK")));
    rs.setValue(row, QStringLiteral("SYJG"), levels_.value(level, QStringLiteral("JG")));
    rs.setValue(row, QStringLiteral("SB_FLAG"), levels_.value(level, QStringLiteral("SB_FLAG")));
    rs.setValue(row, QStringLiteral("SJ_FLAG"), levels_.value(level, QStringLiteral("SJ_FLAG")));
  });
  cards_.setTextHook(QStringLiteral("CARD"), [this](db::RowSet& rs, int row, int col, const QString& text) {
    cardNumberTyped(rs, row, col, text);
  });
  cards_.setChangeHook(QStringLiteral("YXQZ"), [this](db::RowSet& rs, int row, int) {
    const QDate from = rs.dateTime(row, QStringLiteral("FKRQ")).date();
    const QDate to = rs.dateTime(row, QStringLiteral("YXQZ")).date();
    if (from.isValid() && to.isValid()) validityDays_ = int(from.daysTo(to));
  });
}

void CardIssue::prepare() {
  GetDefaultMemberLevel(defaultLevel_);
  format_.load(QStringLiteral("HYK"));
  format_.copies = 1;  // a member card prints once
  levels_.open(mainDb(), QStringLiteral("select * from BM_HYJB order by BM"));
  validityDays_ = ReadCardValidityDays();
  IndentDeptList(categories_, QStringLiteral("select BM,MC,CC,FL,MC as MZ from BM_DWLB where LX=? and QY_FLAG=? order by BM"),
                 {3, QStringLiteral("T")}, false);
}

bool CardIssue::mayEditDetails() { return !LacksRight(nullptr, QStringLiteral("HY_BJ")); }

void CardIssue::openMember(const QString& code) {
  failed_ = Field::None;
  member_.open(mainDb(), QStringLiteral("select * from BM_WLDW where BM=?"), {code});
  isNew_ = member_.isEmpty();
  if (isNew_) {
    const int r = member_.appendRow();
    member_.setValue(r, QStringLiteral("BM"), code);
    member_.setValue(r, QStringLiteral("LB"), lastCategory_);
    member_.setValue(r, QStringLiteral("DH"), QString());
    member_.setValue(r, QStringLiteral("SJ"), QString());
    member_.setValue(r, QStringLiteral("DWLX"), 3);
    member_.setValue(r, QStringLiteral("HYJB"), defaultLevel_.code);
    member_.setValue(r, QStringLiteral("DJRQ"), dayStart(app().BusinessDate));
    member_.setValue(r, QStringLiteral("XYTS"), 360);
    member_.setValue(r, QStringLiteral("SJ_FLAG"), QStringLiteral("T"));
    member_.setValue(r, QStringLiteral("QY_FLAG"), QStringLiteral("T"));
  }
  member_.setCurrentRow(0);
  openCards(code);
  openedValues_ = RowSetValues({&member_, &cards_});
}

QString CardIssue::memberCode() const { return member_.isEmpty() ? QString() : member_.text(0, QStringLiteral("BM")); }

void CardIssue::openCards(const QString& code) {
  // The card password stays out of this window: it is neither shown nor written here. A new
  // member's cards are the window's own: what is stored under its code (the card of a member
  // another till has just saved under the same code) is never taken for his.
  cards_.open(mainDb(),
              QStringLiteral("select CARD,KHBM,KHMC,FKRQ,YXQZ,STATE,BZ,CZY from HY_CARD where KHBM=?") +
                  (isNew_ ? QStringLiteral(" and 1=0") : QString()) + QStringLiteral(" order by CARD"),
              {code});
  if (cards_.isEmpty()) {
    const int r = appendCard();
    cards_.setValue(r, QStringLiteral("CARD"), code);
    cards_.setValue(r, QStringLiteral("KHBM"), code);
  }
  cards_.setCurrentRow(0);
}

int CardIssue::appendCard() {
  const int r = cards_.appendRow();
  initCard(r);
  cards_.setCurrentRow(r);
  return r;
}

void CardIssue::initCard(int row) {
  const QDate today = app().BusinessDate;
  cards_.setValue(row, QStringLiteral("FKRQ"), dayStart(today));
  cards_.setValue(row, QStringLiteral("YXQZ"), dayStart(today.addDays(validityDays_)));
  cards_.setValue(row, QStringLiteral("STATE"), kInUse);
  cards_.setValue(row, QStringLiteral("CZY"), app().login.StaffName);
}

void CardIssue::dropCardOfMemberGone(db::Database& db, const QString& number) {
  // Its number is free again. Only while the member is still missing, so a member another till
  // has just added keeps the card.
  db.exec(QStringLiteral("delete from HY_CARD where CARD=? and not exists (select 1 from BM_WLDW where "
                         "BM_WLDW.BM=HY_CARD.KHBM)"),
          {number});
}

QString CardIssue::cardInUseText(const QString& code, const QString& name) {
  return QStringLiteral("该卡号已被[") + code + QStringLiteral("-") + name + QStringLiteral("]使用!");
}

int CardIssue::otherRowWithCard(const QString& number, int row) const {
  for (int r = 0; r < cards_.rowCount(); ++r)
    if (r != row && cards_.text(r, QStringLiteral("CARD")) == number) return r;
  return -1;
}

void CardIssue::cardNumberTyped(db::RowSet& rs, int row, int col, const QString& text) {
  if (text.isEmpty()) return;
  // A number already on another card of this window is this member's: refused like one on file.
  if (otherRowWithCard(text, row) >= 0) {
    ui::warning(cardInUseText(member_.text(0, QStringLiteral("BM")), member_.text(0, QStringLiteral("MC"))), kSaleTitle,
                window_);
    return;
  }
  db::Database& db = mainDb();
  const db::Rows card = db.query(QStringLiteral("select KHBM from HY_CARD where CARD=?"), {text});
  if (!card.empty()) {
    const db::Rows holder =
        db.query(QStringLiteral("select BM,MC from BM_WLDW where BM=?"), {card.value(0, QStringLiteral("KHBM"))});
    if (!holder.empty()) {
      ui::warning(cardInUseText(holder.text(0, QStringLiteral("BM")), holder.text(0, QStringLiteral("MC"))), kSaleTitle,
                  window_);
      return;
    }
    dropCardOfMemberGone(db, text);
  }
  rs.setValue(row, col, text);
}

void CardIssue::chooseCategory(const QString& code) {
  if (member_.isEmpty()) return;
  lastCategory_ = code;
  member_.setValue(0, QStringLiteral("LB"), code);
  if (!isNew_) return;
  QString next;
  NextCode(next, code, QStringLiteral("0001"), QStringLiteral("BM_WLDW"), QStringLiteral("lb"));
  member_.setValue(0, QStringLiteral("BM"), next);
  MarkDrawnCode(member_, 0);
  openCards(next);
}

void CardIssue::chooseLevel(const QString& code) {
  if (!member_.isEmpty()) member_.setValue(0, QStringLiteral("HYJB"), code);
}

bool CardIssue::hasPendingChanges() const {
  // A new member and card at their defaults are no change.
  return (member_.hasPendingChanges() || cards_.hasPendingChanges()) && RowSetValues({&member_, &cards_}) != openedValues_;
}

bool CardIssue::save(bool silent) {
  failed_ = Field::None;
  if (member_.isEmpty()) return false;
  const struct {
    const char* field;
    const char* label;
    Field box;
  } required[] = {{"LB", "会员类别", Field::Category}, {"BM", "会员编码", Field::Code}, {"MC", "会员名称", Field::Name}};
  for (const auto& r : required) {
    if (!member_.text(0, QString::fromLatin1(r.field)).isEmpty()) continue;
    ui::warning(QStringLiteral("当前行的[") + QString::fromUtf8(r.label) + QStringLiteral("]还没有填写呢！"), kSaleTitle, window_);
    failed_ = r.box;
    return false;
  }
  // A discount that came by a level or another way than the box is held to what the box takes.
  if (isNew_ || member_.isChanged(0, member_.fieldIndex(QStringLiteral("SYZK")))) {
    if (const QString refusal = member_.numberRefusal(0); !refusal.isEmpty()) {
      ui::warning(QStringLiteral("当前行的") + refusal, kSaleTitle, window_);
      failed_ = Field::Discount;
      return false;
    }
  }
  const QString code = member_.text(0, QStringLiteral("BM"));
  const QString name = member_.text(0, QStringLiteral("MC"));
  for (int r = cards_.rowCount() - 1; r >= 0; --r) {
    if (cards_.text(r, QStringLiteral("CARD")).isEmpty()) {
      cards_.deleteRow(r);
      continue;
    }
    // One number on two rows, however it got there, is refused before anything is written.
    if (otherRowWithCard(cards_.text(r, QStringLiteral("CARD")), r) >= 0) {
      cards_.setCurrentRow(r);
      ui::warning(cardInUseText(code, name), kSaleTitle, window_);
      return false;
    }
    cards_.setValue(r, QStringLiteral("KHBM"), code);
    cards_.setValue(r, QStringLiteral("KHMC"), name);
  }
  QStringList drawnAgain;
  if (!SaveRowSets(window_, {&cards_, &member_}, silent, [&](db::Database& db) {
        drawnAgain = ClaimDrawnCodes(member_, QStringLiteral("BM_WLDW"), QStringLiteral("BM_DWLB"), db);
        if (const QString now = member_.text(0, QStringLiteral("BM")); now != code) {
          // Another till took the drawn code meanwhile: the cards go with the new one, and the
          // first card, numbered by the code, takes the new number.
          for (int r = 0; r < cards_.rowCount(); ++r) {
            if (cards_.state(r) == db::RowState::Inserted && cards_.text(r, QStringLiteral("CARD")) == code)
              cards_.setValue(r, QStringLiteral("CARD"), now);
            cards_.setValue(r, QStringLiteral("KHBM"), now);
          }
        }
        // A new card's number left behind by a member that is gone is free, as a typed one is.
        for (int r = 0; r < cards_.rowCount(); ++r)
          if (cards_.state(r) == db::RowState::Inserted) dropCardOfMemberGone(db, cards_.text(r, QStringLiteral("CARD")));
        RefuseRemovedCodesInUse(member_, QStringLiteral("BM_WLDW"), db);
      }))
    return false;
  // Told even after a quiet save: the member is on file under the new code.
  if (!drawnAgain.isEmpty()) ui::info(drawnAgain.join(u'\r'), kSaleTitle, window_);
  // The member is on file now: a category chosen later must not give it another code, which
  // would leave its cards behind under the old one.
  isNew_ = false;
  return true;
}

int CardIssue::currentCard() const {
  const int r = cards_.currentRow();
  return r >= 0 && r < cards_.rowCount() ? r : -1;
}

bool CardIssue::writeCard() {
  if (!save(true)) return false;
  const int r = currentCard();
  if (r < 0) return false;
  return WriteMemberCard(cards_.text(r, QStringLiteral("CARD")), cards_.text(r, QStringLiteral("KHBM")));
}

bool CardIssue::topUp() {
  if (!save(true)) return false;
  if (LacksRight(window_, QStringLiteral("HY_CZ"))) return false;
  const int r = currentCard();
  return OpenTopUpForMember(nullptr, r >= 0 ? cards_.text(r, QStringLiteral("KHBM")) : memberCode());
}

bool CardIssue::print(QPrinter* printer) {
  if (!save(true)) return false;
  // The card prints on a report template only.
  if (!format_.empty() && printFormatType(format_.path) == PrintFormatType::Receipt) {
    ShowNoPrintFormat(format_, window_);
    return false;
  }
  DocumentReportData data = reportData();
  if (data.lineCount() == 0) {
    ui::warning(QStringLiteral("该会员没有在用的会员卡，不能打印！"), kSaleTitle, window_);
    return false;
  }
  return PrintDocument(format_, data, window_, printer);
}

void CardIssue::setupFormat() {
  SetupPrintFormat(QStringLiteral("DJ"), QStringLiteral("HYK"), window_);
  format_.load(QStringLiteral("HYK"));
  format_.copies = 1;
}

DocumentReportData CardIssue::reportData() const {
  ReceiptRecord header = member_.isEmpty() ? ReceiptRecord() : recordOf(member_, 0);
  ReceiptLines lines;
  // The member card is printed for the cards in use: a lost or stopped card is no member card.
  for (int r = 0; r < cards_.rowCount(); ++r)
    if (cards_.text(r, QStringLiteral("STATE")) == kInUse) lines.rows.push_back(recordOf(cards_, r));
  DocumentReportData data(std::move(header), std::move(lines), QStringLiteral("会员卡"), 0);
  const QString levelName = member_.isEmpty() ? QString() : [&] {
    const int level = levels_.find(QStringLiteral("BM"), member_.text(0, QStringLiteral("HYJB")));
    return level < 0 ? QString() : levels_.text(level, QStringLiteral("MC"));
  }();
  data.setVariableHook([levelName](const QString& name, const DocumentReportData&) -> std::optional<QString> {
    if (name.compare(u"HYJB", Qt::CaseInsensitive) == 0) return levelName;
    return std::nullopt;
  });
  return data;
}

}  // namespace till::members
