#include "core/CardEntry.h"

#include <QCoreApplication>

namespace till {

namespace {
CardEntryDialog& registered() {
  static CardEntryDialog d;
  return d;
}
}  // namespace

void RegisterCardEntryDialog(CardEntryDialog dialog) { registered() = std::move(dialog); }

bool HasCardEntryDialog() { return bool(registered()); }

bool InputCardNo(QString& memberCode, QString& cardNo) {
  const CardEntryDialog dialog = registered();  // a copy: the dialog may register another
  if (!dialog) return false;
  QString code, card;
  const bool ok = dialog(nullptr, code, card);
  QCoreApplication::processEvents();
  if (!ok) return false;
  memberCode = code;
  cardNo = card;
  return !memberCode.isEmpty();
}

}  // namespace till
