// The return's serial entry list: repeats refused with their row, the range fill of the batch
// mode and its refusals.

#include "core/ui/Messages.h"
#include "frontdesk/returns/ReturnSerialList.h"

#include <gtest/gtest.h>

using namespace till;
using namespace till::frontdesk;

namespace {

TEST(SerialEntryListTest, ARepeatedSerialIsRefusedWithItsRow) {
  ui::ScopedRecordingMessages msgs;
  SerialEntryList list("A1", QString());
  EXPECT_FALSE(list.batchMode());
  EXPECT_EQ(list.rows().field(1).label, "串号卡号");
  const int second = list.AppendRow();
  list.rows().setText(second, "CHKH", "A2");
  list.rows().setText(second, "CHKH", "A2");  // the row's own serial again
  list.rows().setText(list.AppendRow(), "CHKH", "A1");
  EXPECT_EQ(msgs.texts(), (QStringList{"您输入的串号卡号[A2]已在第[2]行存在，请重输！",
                                       "您输入的串号卡号[A1]已在第[1]行存在，请重输！"}));
  // Empty rows go at OK; a deletion numbers the rows again.
  list.AppendRow();
  list.rows().setText(list.AppendRow(), "CHKH", "A5");
  ASSERT_TRUE(list.Confirm());
  EXPECT_EQ(list.serials(), (QStringList{"A1", "A2", "A5"}));
  // Deleting the first of the confirmed rows moves every later row up, and XH is rewritten from 1.
  list.DeleteRow(0);
  EXPECT_EQ(list.rows().integer(1, "XH"), 2);
  EXPECT_EQ(list.rows().integer(0, "XH"), 1);
}

// Each case builds a batch-mode list whose first row holds `first`, fills the range and compares
// the serials and the one message. Example: 860000000000981 to 860000000001011 share the first 8
// and the last character, and characters 9 to 14 run 000098 to 000101, giving 4 serials.
TEST(SerialEntryListTest, TheRangeFill) {
  struct Case {
    const char* name;
    QString first, start, end;
    QStringList serials;
    QString message;
  } cases[] = {
      {"four numbers in the empty row", {}, "860000000000981", "860000000001011",
       {"860000000000981", "860000000000991", "860000000001001", "860000000001011"}, {}},
      {"after a row already filled", "X", "860000000000981", "860000000000991",
       {"X", "860000000000981", "860000000000991"}, {}},
      {"a start of 16 characters", {}, "8600000000009812", "860000000000992",
       {"8600000000009812", "860000000000992"}, {}},
      {"an end not above the start", {}, "860000000000991", "860000000000981", {"860000000000991"}, {}},
      {"a short start", {}, "86000000000098", "860000000000991", {QString()},
       "[起始串号]不正确(少于15位)，请重新输入。"},
      {"a short end", {}, "860000000000981", "8600000000009", {QString()},
       "[截止串号]不正确(少于15位)，请重新输入。"},
      {"other first 8", {}, "860000000000981", "860000010000991", {QString()},
       "[起始串号]与[截止串号]的前8位不同，不能批量输入。"},
      {"other last", {}, "860000000000981", "860000000000992", {QString()},
       "[起始串号]与[截止串号]的最后一位不同，不能批量输入。"},
      {"no number", {}, "86000000ABCDEF1", "860000000000991", {"86000000ABCDEF1"},
       "批量输入失败！原因：'ABCDEF'不是有效的整数值"},
      {"no number at the end", {}, "860000000000981", "86000000XYZ0991", {"860000000000981"},
       "批量输入失败！原因：'XYZ099'不是有效的整数值"},
      // A slip in the running number makes no million rows: no more than one return's lines.
      {"more serials than a return holds", {}, "860000000000011", "860000009999991", {QString()},
       "[起始串号]与[截止串号]之间的串号多于999个，不能批量输入。"},
      {"as many as a return holds", "X", "860000000000011", "860000000009981", {},
       {}},
      {"one more than it holds", "X", "860000000000011", "860000000009991", {"X"},
       "[起始串号]与[截止串号]之间的串号多于999个，不能批量输入。"},
  };
  // A refused range leaves the list as it was, shown as {QString()} for the empty first row or
  // {"X"}. When the running part is not a number, the start has already been written into the row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ScopedRecordingMessages msgs;
    SerialEntryList list(c.first, "S");
    ASSERT_TRUE(list.batchMode());
    EXPECT_EQ(list.rows().field(1).label, "串号卡号(F3)");
    list.FillRange(c.start, c.end);
    // An empty expected list marks the case at the limit. X plus 000001 to 000998 makes 999
    // serials, while 000001 to 000999 with X would make 1000 and is refused. So the limit counts
    // the rows already filled.
    if (c.serials.isEmpty())
      EXPECT_EQ(list.serials().size(), 999);
    else
      EXPECT_EQ(list.serials(), c.serials);
    EXPECT_EQ(msgs.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
  }
}

TEST(SerialEntryListTest, TheRangeFillOfTheText) {
  // Characters 9 to 14 running from 000098 to 000101, the last character kept.
  ui::ScopedRecordingMessages msgs;
  // The second argument "S" puts the list in batch mode.
  SerialEntryList list({}, "S");
  list.FillRange("35123456000098X", "35123456000101X");
  EXPECT_EQ(list.serials(),
            (QStringList{"35123456000098X", "35123456000099X", "35123456000100X", "35123456000101X"}));
  // DeleteAll leaves no row at all, not even an empty one.
  list.DeleteAll();
  EXPECT_EQ(list.rows().rowCount(), 0);
  // Without batch mode FillRange refuses the range and returns false.
  EXPECT_FALSE(SerialEntryList({}, QString()).FillRange("35123456000098X", "35123456000101X"));
}

}  // namespace
