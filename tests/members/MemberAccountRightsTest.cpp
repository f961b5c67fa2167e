// The member's account (purchases, points, the stored-value card, the advances and receivables) is
// moved by documents, and typed by the administrator alone where the register lets him; on both
// engines: the import offers only the columns the operator may edit, a mapping the administrator
// saved for the card balance and the advance is refused for anyone else and nothing is written,
// and the save refuses an account value that reached a new or stored member any other way.

#include "core/sheets/ImportDataForm.h"
#include "core/ui/DataGrid.h"
#include "members/MemberRegister.h"
#include "members/MemberRegisterForm.h"
#include "tests/members/MemberRegisterFixture.h"
#include "tests/support/FormKeys.h"
#include "tests/support/ModalForms.h"

#include <QTest>
#include <QTreeWidget>

using namespace till;
using namespace till::members;
using namespace till::test;

namespace {

QStringList offeredFields(const ui::DataGrid& grid) {
  QStringList fields;
  for (const DataImport::Column& c : DataImport::editableColumns(grid)) fields << c.field;
  return fields;
}

class MemberAccountRightsTest : public MemberRegisterFixture {
 protected:
  // The administrator's mapping of members.xls: names, and its 积分 and 次数 into the card
  // balance and the advance.
  void storeAdministratorsMapping() {
    const struct {
      const char* field;
      const char* caption;
      const char* column;
    } rows[] = {{"MC", "会员名称", "名称"}, {"CARD_YE", "储值卡|余额", "积分"}, {"YUSYE", "预收账款", "次数"}};
    int xh = 0;
    for (const auto& r : rows)
      db().exec("insert into GG_IMPORT (BBName,XH,ZD,ZDMC,BL,XZ) values ('WLDW',?,?,?,?,'T')",
                {++xh, r.field, r.caption, r.column});
  }
  int members() { return db().scalar("select count(*) from BM_WLDW where DWLX=3").toInt(); }
};

TEST_P(MemberAccountRightsTest, TheImportOffersOnlyTheColumnsTheOperatorMayEdit) {
  const QStringList account{"LJXF", "LJJF", "DXJF", "SYJF", "CARD_CZ", "CARD_XF", "CARD_YE", "YUSYE", "YINSYE"};
  for (const char* login : {"li", "admin"}) {
    SCOPED_TRACE(login);
    app().login.LoginName = login;
    TFormHY_POS form;
    const QStringList offered = offeredFields(*form.grid());
    EXPECT_TRUE(offered.contains("MC") && offered.contains("SJ") && offered.contains("BM"));
    EXPECT_FALSE(offered.contains("HYJBMC") || offered.contains("BMMC"));  // looked-up names
    for (const QString& f : account) {
      // Only the administrator types into the purchases, points and card; nobody into the rest.
      const bool typed = QLatin1String(login) == u"admin" && f != u"YUSYE" && f != u"YINSYE";
      EXPECT_EQ(offered.contains(f), typed) << f.toStdString();
    }
    msgs.answers = {ui::Answer::Yes};
  }
}

TEST_P(MemberAccountRightsTest, ABalanceMappedIntoAnotherOperatorsImportIsRefusedAndNothingWritten) {
  storeAdministratorsMapping();
  const int before = members();
  TFormHY_POS form;
  activate(&form);
  form.tree()->setFocus();
  key(Qt::Key_End);
  ASSERT_EQ(form.logic().category(), "309");
  int imported = -1;
  whenShown<TFormImportData>([&](TFormImportData* dlg) {
    DataImport& d = dlg->logic();
    EXPECT_TRUE(d.openWorkbook(QStringLiteral(TILL_FIXTURES_DIR "/members.xls")));
    msgs.clear();
    msgs.answers = {ui::Answer::Yes};
    imported = d.import();
    EXPECT_EQ(msgs.lastText(), "当前行的[储值卡|余额]您不能导入！");
    EXPECT_EQ(d.mapping().currentRow(), d.mapping().find("ZD", "CARD_YE"));
    // Without those rows the names come in, and no balance.
    d.mapping().setValue(d.mapping().find("ZD", "CARD_YE"), "XZ", "F");
    d.mapping().setValue(d.mapping().find("ZD", "YUSYE"), "XZ", "F");
    msgs.answers = {ui::Answer::Yes};
    EXPECT_EQ(d.import(), 3);
    dlg->reject();
  });
  key(Qt::Key_I, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return imported >= 0 && !form.logic().importMode(); }));
  EXPECT_EQ(imported, 0);
  db::RowSet& rows = form.logic().rows();
  ASSERT_EQ(rows.rowCount(), 3);
  for (int r = 0; r < 3; ++r) {
    rows.setText(r, "BM", QStringLiteral("309000%1").arg(r + 1));
    EXPECT_TRUE(rows.value(r, "CARD_YE").isNull());
    EXPECT_TRUE(rows.value(r, "YUSYE").isNull());
  }
  ASSERT_TRUE(form.logic().save()) << msgs.lastText().toStdString();
  EXPECT_EQ(members(), before + 3);
  EXPECT_DOUBLE_EQ(db::toNumber(db().scalar("select sum(COALESCE(CARD_YE,0)+COALESCE(YUSYE,0)) from BM_WLDW where LB='309'")), 0);
  msgs.answers = {ui::Answer::Yes};
}

TEST_P(MemberAccountRightsTest, TheSaveRefusesAnAccountValueHoweverItCame) {
  MemberRegister reg;
  reg.setWindow(&window);
  reg.prepare();
  const auto load = [&](const QString& category) {
    reg.setCategory(category, category);
    ASSERT_TRUE(reg.reload()) << msgs.lastText().toStdString();
  };
  db::RowSet& rows = reg.rows();
  struct Case {
    const char* login;
    const char* field;
    bool newMember;
    const char* refusal;  // nullptr: saved
  } cases[] = {
      {"li", "CARD_YE", false, "当前行的[储值卡余额]不能修改！"},
      {"li", "LJJF", true, "当前行的[累计积分]不能修改！"},
      {"li", "YUSYE", true, "当前行的[预收账款]不能修改！"},
      {"admin", "YUSYE", false, "当前行的[预收账款]不能修改！"},
      {"admin", "YINSYE", true, "当前行的[应收账款]不能修改！"},
      {"admin", "CARD_CZ", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.login) + " " + c.field);
    app().login.LoginName = c.login;
    load(c.newMember ? "309" : "301");
    int row = rows.find("BM", "9001");
    if (c.newMember) {
      row = reg.insertRow();
      ASSERT_GE(row, 0);
      rows.setText(row, "MC", "新会员");
    }
    ASSERT_GE(row, 0);
    const double was = c.newMember ? 0 : partnerValue("9001", c.field);
    // Set as the program sets a value (an import, a hook), not typed into a cell.
    rows.setValue(row, c.field, was + 12.5);
    msgs.clear();
    if (!c.refusal) {
      EXPECT_TRUE(reg.save()) << msgs.lastText().toStdString();
      EXPECT_DOUBLE_EQ(partnerValue("9001", c.field), was + 12.5);
      continue;
    }
    EXPECT_FALSE(reg.save());
    EXPECT_EQ(msgs.texts(), QStringList{QString::fromUtf8(c.refusal)});
    EXPECT_EQ(reg.failedRow(), row);
    EXPECT_TRUE(rows.hasPendingChanges());
    if (c.newMember) {
      EXPECT_EQ(db().scalar("select count(*) from BM_WLDW where LB='309'").toInt(), 0);
    } else {
      EXPECT_DOUBLE_EQ(partnerValue("9001", c.field), was);
    }
    reg.loadPage();  // the edit goes
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, MemberAccountRightsTest, TILL_ENGINES);

}  // namespace
