#pragma once
// The member forms that the card windows open for one member: the stored-value top-up
// (TFormJS_CZD) and the points redemption (TFormHY_DFD). The program start sets them in
// core/FormLinks.h (topUpForMember, redemptionForMember), so the card windows do not depend on
// their module; until then the buttons show nothing.

#include <QString>

#include <functional>

class QWidget;

namespace till::members {

// Shows the form for the member modally; false, and nothing shown, while no form is set.
bool OpenTopUpForMember(QWidget* owner, const QString& memberCode);
bool OpenRedemptionForMember(QWidget* owner, const QString& memberCode);

}  // namespace till::members
