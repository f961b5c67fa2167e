#pragma once
// The card-entry routine of the tickets: InputCardNo shows the member card entry dialog
// (TFormInputCard), which the member subsystem provides and the program start sets in
// core/FormLinks.h (cardEntry). Until it is set InputCardNo returns false and shows nothing.

#include <QString>

namespace till {

// On OK the member code and card number are copied to the outputs; true when the member code is
// not empty. False when cancelled or when no dialog is set.
bool InputCardNo(QString& memberCode, QString& cardNo);

}  // namespace till
