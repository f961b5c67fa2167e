#include "core/CardEntry.h"

#include "core/FormLinks.h"

#include <QCoreApplication>

namespace till {

bool InputCardNo(QString& memberCode, QString& cardNo) {
  const CardEntryDialog dialog = formLinks().cardEntry;  // a copy: the dialog may set another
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
