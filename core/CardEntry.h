#pragma once
// The card-entry routine of the tickets: InputCardNo shows the member card entry dialog
// (TFormInputCard), which the member subsystem provides and registers here when the program
// starts. Until a dialog is registered InputCardNo returns false and shows nothing.

#include <QString>

#include <functional>

class QWidget;

namespace till {

// Shows the card entry dialog modally: true on OK, with the member code and the card number the
// dialog confirmed.
using CardEntryDialog = std::function<bool(QWidget* owner, QString& memberCode, QString& cardNo)>;
void RegisterCardEntryDialog(CardEntryDialog dialog);  // an empty one removes it
bool HasCardEntryDialog();

// On OK the member code and card number are copied to the outputs; true when the member code is
// not empty. False when cancelled or when no dialog is registered.
bool InputCardNo(QString& memberCode, QString& cardNo);

}  // namespace till
