#include "members/cards/CardList.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/keys/GridLayouts.h"
#include "core/lists/Filters.h"
#include "core/pickers/PickerLogic.h"
#include "core/rules/Rights.h"
#include "members/readers/CardReader.h"

#include <QApplication>

namespace till::members {

namespace {

const QString kListFields = QStringLiteral(
    "C.CARD,B.BM,B.MC,B.DZ,B.DH,B.SJ,B.CZ,B.XB,B.SR,B.XQAH,B.DWZY,B.ZJXFRQ,B.JP,C.FKRQ,C.YXQZ,C.STATE,C.CZY,C.BZ");
const QString kSource = QStringLiteral("HY_CARD C join BM_WLDW B on C.KHBM=B.BM");

// The hourglass while a page loads, whatever way the load ends.
struct Hourglass {
  Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Hourglass() { QApplication::restoreOverrideCursor(); }
  Hourglass(const Hourglass&) = delete;
  Hourglass& operator=(const Hourglass&) = delete;
};

}  // namespace

CardList::CardList(db::SqlCondition registerCondition) : register_(std::move(registerCondition)) {
  rows_.setTable(QStringLiteral("HY_CARD"));
  pageSize_ = readPageSize();
}

void CardList::prepareFields() {
  rows_.load(mainDb().query(QStringLiteral("select ") + kListFields + QStringLiteral(" from ") + kSource +
                            QStringLiteral(" where 1=0")));
}

db::SqlCondition CardList::condition() const {
  // The filter's columns are unqualified: CARD and STATE are the card's, the others the member's.
  const db::SqlCondition filter = BuildPartnerFilter(filterItem_, filterText_, QString(), 1);
  if (register_.isEmpty()) return filter;
  // The register's condition names member columns only; asked of the members alone, a column
  // both tables have (BZ) is the member's.
  const db::SqlCondition members(QStringLiteral("C.KHBM in (select BM from BM_WLDW where ") + register_.sql + QLatin1Char(')'),
                                 register_.args);
  return filter && members;
}

int CardList::readPageSize() { return ReadPageSize(QString::fromLatin1(kLayoutName), app().settings.PageSize6); }

void CardList::writePageSize() const { WritePageSize(QString::fromLatin1(kLayoutName), pageSize_); }

void CardList::loadPage() {
  PagedQuery q;
  q.from = kSource;
  q.key = QStringLiteral("C.CARD");
  q.columns = kListFields;
  q.condition = condition();
  q.pageSize = pageSize_;
  {
    const Hourglass wait;
    OpenPagedQuery(rows_, mainDb(), q, page_, pages_, records_, &cursor_);
  }
  rows_.setCurrentRow(0);
}

bool CardList::deleteRow(int row) {
  if (row < 0 || row >= rows_.rowCount()) return false;
  if (LacksRight(window_, QStringLiteral("HY_Delete"))) return false;
  rows_.deleteRow(row);
  return true;
}

bool CardList::save() {
  if (!SaveRowSets(window_, {&rows_})) return false;
  cursor_.clear();  // the rows changed: the next page counts them again
  return true;
}

bool CardList::writeCard(int row) {
  if (row < 0 || row >= rows_.rowCount()) return false;
  return WriteMemberCard(rows_.text(row, QStringLiteral("CARD")), rows_.text(row, QStringLiteral("BM")));
}

}  // namespace till::members
