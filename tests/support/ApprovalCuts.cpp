/*
 * Runs a document's approval and then its cancellation through CutAtEachMessage, which repeats the
 * attempt once for each message it sends, with the line cut at that message. After each cut, the
 * stored state decides the case. If it differs from the state this direction leaves, the attempt
 * must have failed, shown one line-broken message and then succeeded when done again. Otherwise it
 * must have succeeded and shown the success words. `done` runs in both cases.
 */
#include "tests/support/ApprovalCuts.h"

#include "core/ui/Messages.h"

#include <gtest/gtest.h>

namespace till::test {

void CutEachApprovalMessage(TcpProxy& proxy, ui::RecordingMessages& msgs, const ApprovalCuts& a) {
  for (const bool approving : {true, false}) {
    SCOPED_TRACE(approving ? "approving" : "cancelling");
    const QString action = approving ? QStringLiteral("审核通过") : QStringLiteral("取消审核");
    // The state each direction leaves: T after approval, F after cancellation.
    const QString state = approving ? QStringLiteral("T") : QStringLiteral("F");
    // Either broken-line message is accepted: the save's, when the attempt's own save is what was
    // cut, or the action's own.
    const QStringList notDone = {
        QStringLiteral("保存失败！原因：与数据库的连接中断了，本单没有保存，可以重新保存！"),
        action + QStringLiteral("失败！原因：与数据库的连接中断了，本单没有") + action + QStringLiteral("，可以重新") + action +
            QStringLiteral("！")};
    const int cuts = CutAtEachMessage(
        proxy,
        [&] {
          // prepare runs before every cut, so each attempt starts from a new document. Clearing
          // afterwards keeps prepare's own messages out of the count.
          a.prepare(approving);
          msgs.clear();
        },
        [&] { return a.act(approving); },
        [&](const MessageCut&, bool acted) {
          if (a.storedState() != state) {
            EXPECT_FALSE(acted);
            if (a.unchanged) a.unchanged(approving);
            ASSERT_EQ(msgs.shown.size(), 1u) << msgs.texts().join(u'\n').toStdString();
            EXPECT_TRUE(notDone.contains(msgs.shown[0].text)) << msgs.shown[0].text.toStdString();
            msgs.clear();
            // Messages are cleared first, so a failed retry prints only the retry's words.
            ASSERT_TRUE(a.act(approving)) << msgs.texts().join(u'\n').toStdString();
            ASSERT_EQ(a.storedState(), state);
          } else {
            EXPECT_TRUE(acted);
            QStringList told{action + QStringLiteral("成功！")};
            if (a.alsoTold) told << a.alsoTold(approving);
            EXPECT_EQ(msgs.texts(), told);
          }
          a.done(approving);
        });
    // Each direction must have been cut at least fewestCuts times.
    EXPECT_GE(cuts, a.fewestCuts);
  }
}

}  // namespace till::test
