#pragma once
// The member-card tests' account set: the demo data on both engines, a business day, an operator
// with the member rights, the cards the test puts in (none of the demo's) and the reader kept in
// files.

#include "core/AppState.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

namespace till::test {

class CardFixture : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().BusinessDate = QDate(2024, 6, 18);
    LoginState& l = app().login;
    l.LoginName = QStringLiteral("li");
    l.StaffCode = QStringLiteral("0002");
    l.StaffID = QStringLiteral("02");
    l.StaffName = QStringLiteral("李店长");
    l.DeptCode = QStringLiteral("0101");
    grant({"HY_SEE", "HY_BJ", "HY_FK", "HY_CZ", "HY_DXJF", "HY_SG", "HY_Delete"});
    db().exec(QStringLiteral("delete from HY_CARD"));
  }

  // The operator's "other" rights are exactly these.
  void grant(std::initializer_list<const char*> rights) {
    QStringList quoted;
    for (const char* r : rights) quoted << QStringLiteral("'%1'").arg(QString::fromLatin1(r));
    app().login.RightsOther = quoted.join(u',');
  }

  void addCard(const QString& card, const QString& member, const QDate& until, const QString& state = QStringLiteral("在用"),
               const QString& password = {}) {
    db().exec(QStringLiteral("insert into HY_CARD (CARD,KHBM,KHMC,FKRQ,YXQZ,STATE,CZY,MM) values (?,?,?,?,?,?,?,?)"),
              {card, member, QStringLiteral("卡主"), QDateTime(QDate(2024, 1, 1), QTime(0, 0)), QDateTime(until, QTime(0, 0)),
               state, QStringLiteral("李店长"), password});
  }

  QString cardText(const QString& card, const char* column) {
    return db().scalar(QStringLiteral("select %1 from HY_CARD where CARD=?").arg(QString::fromLatin1(column)), {card}).toString();
  }
  int cardCount(const QString& where = QStringLiteral("1=1"), const QVariantList& args = {}) {
    return db().scalar(QStringLiteral("select count(*) from HY_CARD where ") + where, args).toInt();
  }

  // The reader kept in files on "COM1" of the kind, with a magnetic card carrying the text.
  void magneticReader(const QString& track2, const QString& kind = QStringLiteral("HCE300")) {
    app().settings.CardType = kind;
    app().settings.CardPort = QStringLiteral("COM1");
    QDir().mkpath(cardFolder());
    app().DefaultIni->writeString(QStringLiteral("CardReader"), QStringLiteral("CardFile"), QStringLiteral("card.json"));
    ASSERT_TRUE(writeFileBytes(cardFolder() + QStringLiteral("/card.json"),
                               QJsonDocument(QJsonObject{{QStringLiteral("track2"), track2}}).toJson()));
  }
  QString cardOnReader() const {
    return QJsonDocument::fromJson(readFileBytes(cardFolder() + QStringLiteral("/card.json")))
        .object()
        .value(QStringLiteral("track2"))
        .toString();
  }
  QString cardFolder() const { return appPath() + QStringLiteral("Cards"); }

  // Messages of the logic go to a window, as the forms give them one.
  QWidget window;
};

}  // namespace till::test
