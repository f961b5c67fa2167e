#pragma once
// The key preview of the return's small dialogs: the dialog's own keys first (a handler that
// returns true swallows the key), then the Enter rule (EnterToNextControl with no hot key).

#include "core/db/Database.h"
#include "core/keys/KeyFilter.h"
#include "core/ui/Messages.h"

#include <QKeyEvent>

#include <functional>

namespace till::frontdesk {

class DialogKeys : public ui::KeyPreview {
 public:
  DialogKeys(QWidget* form, std::function<bool(QKeyEvent*)> own) : ui::KeyPreview(form), own_(std::move(own)) {}

 protected:
  bool previewKey(QKeyEvent* e, QWidget* receiver) override {
    if (own_ && own_(e)) return true;
    return ui::EnterToNextControl(form(), receiver, e, 0);
  }
  bool claimsShortcut(const QKeyEvent* e) override { return e->key() == Qt::Key_Plus; }

 private:
  std::function<bool(QKeyEvent*)> own_;
};

// Runs a database action of the cashier; an error is shown in a message box over `window`.
inline void ShowingDbErrors(QWidget* window, const std::function<void()>& work) {
  try {
    work();
  } catch (const db::DbError& e) {
    ui::warning(db::FailedActionText(e), QStringLiteral("提示："), window);
  }
}

}  // namespace till::frontdesk
