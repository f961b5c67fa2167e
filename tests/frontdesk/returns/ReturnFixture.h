#pragma once
// The return ticket on the demo account set without its form: the sales ticket's fixture (a
// cashier of the demo shop with colours on the shop's stock and a stand-in form) with the return
// rights, and a stand-in for the return's own dialogs that answers from the test's script.

#include "frontdesk/returns/ReturnSettlement.h"
#include "frontdesk/returns/ReturnTicket.h"
#include "tests/frontdesk/sales/SalesFixture.h"

#include <functional>
#include <memory>

namespace till::test {

class FakeReturnDialogs : public frontdesk::ReturnDialogs {
 public:
  bool chooseGoods(QStringList& codes) override {
    ++goodsPickers;
    codes = goods;
    return !goods.isEmpty();
  }
  bool enterSerials(const QString& first, QStringList& out) override {
    serialFirsts << first;
    out = serials;
    return !serials.isEmpty();
  }
  bool settle(frontdesk::ReturnSettlement& s) override {
    ++settlements;
    if (!settleWith) return false;
    return settleWith(s);
  }
  bool chooseReference(const QString& dept, const QString& customer, QString& number) override {
    referenceAsked << dept + u'|' + customer;
    number = reference;
    return !reference.isEmpty();
  }
  void showConsumption(const QString& code) override { consumption << code; }

  int goodsPickers = 0;
  QStringList goods;
  QStringList serialFirsts, serials;
  int settlements = 0;
  std::function<bool(frontdesk::ReturnSettlement&)> settleWith;  // the cashier in the dialog
  QStringList referenceAsked;
  QString reference;
  QStringList consumption;
};

class ReturnFixture : public SalesFixture {
 protected:
  void SetUp() override {
    SalesFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().login.RightsDoc = QStringLiteral("'XTD1','XTD2','XTD5','XTD6'");
  }
  void TearDown() override {
    ret.reset();
    SalesFixture::TearDown();
  }

  // The return form as the main menu opens it: a new return with a drawn number.
  frontdesk::ReturnTicket& openReturn(const QString& number = {}) {
    ret = std::make_unique<frontdesk::ReturnTicket>(&ui, &dialogs, &printer, db());
    ret->Create(number);
    return *ret;
  }
  frontdesk::SalesTicket& rt() { return ret->ticket(); }
  double rhead(const char* field) const { return ret->ticket().headerNumber(QString::fromLatin1(field)); }
  QString rheadText(const char* field) const { return ret->ticket().headerText(QString::fromLatin1(field)); }
  db::RowSet& rlines() { return ret->ticket().lines(); }
  QString rline(const char* field, int row) { return rlines().text(row, QString::fromLatin1(field)); }
  double rlineNumber(const char* field, int row) { return rlines().number(row, QString::fromLatin1(field)); }

  // The cashier's settlement: amounts typed into the lines of these methods, then OK.
  static std::function<bool(frontdesk::ReturnSettlement&)> settling(
      std::vector<std::pair<QString, QString>> amounts) {
    return [amounts](frontdesk::ReturnSettlement& s) {
      for (const auto& [code, text] : amounts) s.lines().setText(s.lines().find("BM", code), "JSJE", text);
      return s.Confirm();
    };
  }

  FakeReturnDialogs dialogs;
  std::unique_ptr<frontdesk::ReturnTicket> ret;
};

}  // namespace till::test
