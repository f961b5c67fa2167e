// Hot keys: the range test, loading and looking up, and the rows that come with the account set.

#include "core/keys/DocumentKeys.h"
#include "core/keys/HotKeys.h"
#include "core/keys/KeyMap.h"
#include "tests/support/TestDb.h"

#include <map>
#include <set>

using namespace till;
using till::test::DbTest;

namespace {

TEST(HotKeyRange, WholeKindsOnlyAsATable) {
  struct Case { const char* range; const char* key; bool holds; } cases[] = {
      {"XSD_POS,XTD_POS,", "XSD_POS", true},
      {"XSD_POS,XTD_POS,", "XTD_POS", true},
      {"XSDAPOS,", "XSD_POS", false},   // "_" is no wildcard
      {"XSD%,", "XSD_POS", false},
      {"XSD_POS,", "XSD%", false},      // nor is "%" in the key
      {"XBHD,", "BHD", false},          // a longer kind ending in the key
      {"BHD_X,", "BHD", false},         // a longer kind beginning with it
      {"CZD,BHD,", "BHD", true},
      {"", "BHD", false},
      {"BHD,", "", false},
      {"bhd,", "BHD", true},            // kinds are compared as the shared table's server does
  };
  for (const Case& c : cases) EXPECT_EQ(RangeHolds(c.range, c.key), c.holds) << c.range << " / " << c.key;
}

TEST(HotKeyActions, OnAnAuditedDocumentOnlyTheListedActionsAct) {
  const std::set<int> onAudited = {101, 406, 407, 421, 490, 491, 502, 701, 702};
  int known = 0;
  for (int xh = 1; xh < 1000; ++xh) {
    if (!actionInfo(xh).known) {
      EXPECT_FALSE(actionAllowed(xh, true, false)) << xh;
      continue;
    }
    ++known;
    EXPECT_EQ(actionAllowed(xh, true, true), onAudited.count(xh) == 1) << xh;
    // Editing actions and the cancel-audit need an open document; the "any" ones do not.
    const ActionState s = actionInfo(xh).state;
    EXPECT_EQ(actionAllowed(xh, false, false), s == ActionState::Any) << xh;
  }
  EXPECT_EQ(known, 40);
  EXPECT_FALSE(actionAllowed(502, true, false));  // cancelling the audit of a document not audited
  EXPECT_TRUE(formServesAction(DocumentForm::SalesTicket, 601));
  EXPECT_FALSE(formServesAction(DocumentForm::ReturnTicket, 601));
  EXPECT_TRUE(formServesAction(DocumentForm::TopUp, 172));
  EXPECT_FALSE(formServesAction(DocumentForm::SalesTicket, 172));
  EXPECT_STREQ(documentFormKeys(DocumentForm::SplitOff).rangeKey, "CLD_POS");
  EXPECT_STREQ(documentFormKeys(DocumentForm::SplitOff).printKind, "CLD");
  EXPECT_STREQ(documentFormKeys(DocumentForm::ReturnTicket).neighbourKind, "XTD");
}

class HotKeysTest : public DbTest {
 protected:
  void bind(int xh, int vk, int mods, const QString& range) {
    db().exec("delete from GG_KEY_HOT where XH=?", {xh});
    db().exec("insert into GG_KEY_HOT(XH,ITEM,KEY_VALUE,MOD_VALUE,RANGE) values(?,?,?,?,?)",
              {xh, QString("测试%1").arg(xh), vk, mods, range});
  }
};

TEST_P(HotKeysTest, TheSeededKeysOfEachForm) {
  HotKeyTable sales, bhd, cld;
  LoadHotKeys("XSD_POS", sales);
  LoadHotKeys("BHD", bhd);
  LoadHotKeys("CLD_POS", cld);
  EXPECT_TRUE(sales.active());
  EXPECT_EQ(sales.rangeKey(), "XSD_POS");
  // One key, one action per form: F12 finalizes the ticket and audits the order.
  EXPECT_EQ(LookupHotKey(Qt::Key_F12, Qt::NoModifier, sales), 601);
  EXPECT_EQ(LookupHotKey(Qt::Key_F12, Qt::NoModifier, bhd), 501);
  EXPECT_EQ(LookupHotKey(Qt::Key_F12, Qt::NoModifier, cld), 501);
  EXPECT_EQ(LookupHotKey(Qt::Key_PageDown, Qt::ControlModifier, cld), 702);
  EXPECT_EQ(LookupHotKey(Qt::Key_F12, Qt::ShiftModifier, sales), 0);
  EXPECT_EQ(LookupHotKey(Qt::Key_F2, Qt::NoModifier, cld), 0);  // the entry box is not the split-off's
  // Ordered by modifier sum, then key.
  for (size_t i = 1; i < sales.rows().size(); ++i) {
    const HotKeyRow& a = sales.rows()[i - 1];
    const HotKeyRow& b = sales.rows()[i];
    EXPECT_TRUE(a.MOD_VALUE < b.MOD_VALUE || (a.MOD_VALUE == b.MOD_VALUE && a.KEY_VALUE <= b.KEY_VALUE));
  }
  sales.close();
  EXPECT_FALSE(sales.active());
  EXPECT_EQ(LookupHotKey(Qt::Key_F12, Qt::NoModifier, sales), 0);
}

TEST_P(HotKeysTest, ModifierSumsAndShiftAreExact) {
  bind(352, 'X', 3, "XSD_POS,");  // Ctrl+Alt+X
  bind(311, 'X', 0, "XSD_POS,");  // X
  HotKeyTable t;
  LoadHotKeys("XSD_POS", t);
  EXPECT_EQ(LookupHotKey(Qt::Key_X, Qt::ControlModifier | Qt::AltModifier, t), 352);
  EXPECT_EQ(LookupHotKey(Qt::Key_X, Qt::AltModifier | Qt::ControlModifier, t), 352);
  EXPECT_EQ(LookupHotKey(Qt::Key_X, Qt::NoModifier, t), 311);
  EXPECT_EQ(LookupHotKey(Qt::Key_X, Qt::ShiftModifier, t), 0);  // Shift+X is not X
  EXPECT_EQ(LookupHotKey(Qt::Key_X, Qt::ControlModifier, t), 0);
  EXPECT_EQ(FindHotKey('X', 3, t), 352);
  EXPECT_EQ(FindHotKey('X', 4, t), 0);
}

TEST_P(HotKeysTest, RangesMatchWholeKindsAndClearedKeysAreInactive) {
  bind(9001, 'Q', 3, "XSDAPOS,");     // would match the pattern "%XSD_POS,%"
  bind(9002, 'W', 3, "XXSD_POS,");    // a longer kind ending in the key
  bind(9003, 'E', 3, "XSD_POS_X,");   // a longer kind beginning with it
  bind(9004, 'R', 3, "BHD,XSD_POS,");
  HotKeyTable t;
  LoadHotKeys("XSD_POS", t);
  EXPECT_EQ(LookupHotKey(Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, t), 0);
  EXPECT_EQ(LookupHotKey(Qt::Key_W, Qt::ControlModifier | Qt::AltModifier, t), 0);
  EXPECT_EQ(LookupHotKey(Qt::Key_E, Qt::ControlModifier | Qt::AltModifier, t), 0);
  EXPECT_EQ(LookupHotKey(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier, t), 9004);
  // A key cleared in the editor leaves its row inactive once the form reloads.
  db().exec("update GG_KEY_HOT set KEY_VALUE=null,KEY_LIST='' where XH=601");
  EXPECT_EQ(LookupHotKey(Qt::Key_F12, Qt::NoModifier, t), 601);  // still the keys loaded before
  LoadHotKeys("XSD_POS", t);
  EXPECT_EQ(LookupHotKey(Qt::Key_F12, Qt::NoModifier, t), 0);
}

TEST_P(HotKeysTest, TwoRowsWithOneBindingFindOneOfThemAlways) {
  bind(352, 'Z', 2, "XSD_POS,");
  bind(311, 'Z', 2, "XSD_POS,");
  HotKeyTable t;
  LoadHotKeys("XSD_POS", t);
  const int found = LookupHotKey(Qt::Key_Z, Qt::ControlModifier, t);
  EXPECT_TRUE(found == 352 || found == 311);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LookupHotKey(Qt::Key_Z, Qt::ControlModifier, t), found);
}

// The rows the account set starts with: one per action number, the range of each naming exactly
// the forms that serve it, the shown text made from the binding, and no binding twice in a form.
TEST_P(HotKeysTest, TheSeedRowsFollowTheTableOfActions) {
  const db::Rows rows = db().query("select * from GG_KEY_HOT order by XH");
  const std::pair<DocumentForm, const char*> forms[] = {
      {DocumentForm::SalesTicket, "XSD_POS"}, {DocumentForm::ReturnTicket, "XTD_POS"},
      {DocumentForm::SplitOff, "CLD_POS"},    {DocumentForm::Replenishment, "BHD"},
      {DocumentForm::TopUp, "CZD"},           {DocumentForm::Redemption, "DFD"}};
  const db::Rows keyList = db().query("select KEY_VALUE,KEY_NAME from GG_KEY_LIST");
  std::map<int, QString> names;
  for (int r = 0; r < keyList.size(); ++r) names[int(keyList.integer(r, "KEY_VALUE"))] = keyList.text(r, "KEY_NAME");
  int actions = 0;
  for (int xh = 1; xh < 1000; ++xh) actions += actionInfo(xh).known ? 1 : 0;
  ASSERT_EQ(rows.size(), actions);
  std::map<std::pair<QString, std::pair<int, int>>, int> bound;
  for (int r = 0; r < rows.size(); ++r) {
    const int xh = int(rows.integer(r, "XH"));
    ASSERT_TRUE(actionInfo(xh).known) << xh;
    const QString range = rows.text(r, "RANGE");
    for (const auto& [form, key] : forms) EXPECT_EQ(RangeHolds(range, key), formServesAction(form, xh)) << xh << key;
    const int vk = int(rows.integer(r, "KEY_VALUE"));
    const bool ctrl = rows.flag(r, "CTRL"), alt = rows.flag(r, "ALT"), shift = rows.flag(r, "SHIFT");
    EXPECT_EQ(rows.integer(r, "MOD_VALUE"), (alt ? 1 : 0) + (ctrl ? 2 : 0) + (shift ? 4 : 0)) << xh;
    ASSERT_TRUE(names.count(vk)) << xh;
    EXPECT_EQ(rows.text(r, "KEY_LIST"), ui::bindingText(ctrl, alt, shift, names[vk])) << xh;
    for (const auto& [form, key] : forms) {
      if (!RangeHolds(range, key)) continue;
      const auto k = std::make_pair(QString(key), std::make_pair(int(rows.integer(r, "MOD_VALUE")), vk));
      EXPECT_EQ(bound.count(k), 0u) << "XH " << xh << " and " << bound[k] << " share a key in " << key;
      bound[k] = xh;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, HotKeysTest, TILL_ENGINES);

}  // namespace
