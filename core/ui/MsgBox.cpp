/*
 * Thin wrappers that build a Message and send it through ui::messages(). The checks return true
 * when they refused, after showing a "提示：" warning, so a caller can write "if (CheckRequired(...))
 * return;".
 */
#include "core/ui/MsgBox.h"

namespace till {

ui::Answer MsgBox(QWidget* window, const QString& text, const QString& caption, ui::Buttons buttons, ui::Icon icon,
                  ui::Answer defaultAnswer) {
  return ui::messages().show(ui::Message{text, caption, icon, buttons, defaultAnswer}, window);
}

ui::Answer MsgBoxReason(QWidget* window, const QString& text, const QString& reason, ui::Buttons buttons, ui::Icon icon,
                        const QString& caption, ui::Answer defaultAnswer) {
  // The reason follows the text with no separator other than "原因：", so a text ending in a full
  // stop or newline reads best.
  return MsgBox(window, text + QStringLiteral("原因：") + reason, caption, buttons, icon, defaultAnswer);
}

bool CheckRequired(QWidget* window, const QVariant& value, const QString& label) {
  // Invalid, null or empty text counts as empty. A value of 0 is not empty, since its text is "0".
  const bool empty = !value.isValid() || value.isNull() || value.toString().isEmpty();
  return WarnIf(window, empty, QStringLiteral("请先填写[") + label + QStringLiteral("]！"));
}

bool CheckNonZero(QWidget* window, const QString& label, double value) {
  // An exact comparison: 0.001 passes and only a value that is exactly zero is refused.
  return WarnIf(window, value == 0, QStringLiteral("[") + label + QStringLiteral("]不能为零！"));
}

bool WarnIf(QWidget* window, bool flag, const QString& text) {
  if (flag) ui::warning(text, QStringLiteral("提示："), window);
  return flag;
}

}  // namespace till
