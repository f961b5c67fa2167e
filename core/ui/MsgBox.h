#pragma once
// The small message wrappers of the forms, on the message service (core/ui/Messages.h). The
// refusals (CheckRequired, CheckNonZero, WarnIf) are titled "提示：" with the warning icon.

#include "core/ui/Messages.h"

#include <QVariant>

namespace till {

// A box with the text, caption, buttons and icon; returns the button pressed.
ui::Answer MsgBox(QWidget* window, const QString& text, const QString& caption, ui::Buttons buttons = ui::Buttons::Ok,
                  ui::Icon icon = ui::Icon::Information, ui::Answer defaultAnswer = ui::Answer::Ok);
// The same with text + "原因：" + reason.
ui::Answer MsgBoxReason(QWidget* window, const QString& text, const QString& reason,
                        ui::Buttons buttons = ui::Buttons::Ok, ui::Icon icon = ui::Icon::Warning,
                        const QString& caption = QStringLiteral("提示："), ui::Answer defaultAnswer = ui::Answer::Ok);
// True (after "请先填写[<label>]！") when the value is null or empty text.
bool CheckRequired(QWidget* window, const QVariant& value, const QString& label);
// True (after "[<label>]不能为零！") when the value is 0.
bool CheckNonZero(QWidget* window, const QString& label, double value);
// Shows the text when the flag is set; returns the flag.
bool WarnIf(QWidget* window, bool flag, const QString& text);
// Shows a refusal when there is one (a text that is not empty); true when it was shown.
inline bool ShowRefusal(QWidget* window, const QString& refusal) { return WarnIf(window, !refusal.isEmpty(), refusal); }
inline QString IfThenText(bool flag, const QString& yes, const QString& no) { return flag ? yes : no; }

}  // namespace till
