#pragma once
// A document's approval and then its cancellation, each run once per message it sends with the
// line cut at that message (CutAtEachMessage): the check every approval of a document shares.

#include "tests/support/TcpProxy.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace till::ui {
class RecordingMessages;
}

namespace till::test {

struct ApprovalCuts {
  // A new document for the attempt (its own save may be part of the approval), approved first
  // when the cancellation is tried; takes what `unchanged` and `done` compare with.
  std::function<void(bool approving)> prepare;
  std::function<bool(bool approving)> act;  // the approval or its cancellation; true when done
  // SH as stored (empty when nothing is stored).
  std::function<QString()> storedState;
  // After an attempt that did not do it: what it moves is as before.
  std::function<void(bool approving)> unchanged;
  // After it was done, by the attempt or by doing it again: the window and the database.
  std::function<void(bool approving)> done;
  // What an attempt that did it shows after "<action>成功！" (a notice's own words).
  std::function<QStringList(bool approving)> alsoTold;
  int fewestCuts = 5;  // for each of the two
};

// For the approval ("审核通过") and then the cancellation ("取消审核"): an attempt the database
// does not hold done returned false and showed one message, the save's or the action's words of a
// broken line that did nothing, and doing it again does it; one the database holds done returned
// true and showed "<action>成功！" (and `alsoTold`). `done` is checked either way.
void CutEachApprovalMessage(TcpProxy& proxy, ui::RecordingMessages& msgs, const ApprovalCuts& approval);

}  // namespace till::test
