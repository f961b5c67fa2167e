#pragma once
// The member forms that the card windows open for one member: the stored-value top-up
// (TFormJS_CZD) and the points redemption (TFormHY_DFD). Their module registers them here when the
// program starts, so the card windows do not depend on it; until then the buttons show nothing.

#include <QString>

#include <functional>

class QWidget;

namespace till::members {

// Shows the form for the member modally (created with the application as owner, freed on close).
using MemberFormOpener = std::function<void(QWidget* owner, const QString& memberCode)>;

void RegisterTopUpForm(MemberFormOpener opener);       // an empty one removes it
void RegisterRedemptionForm(MemberFormOpener opener);

// False, and nothing shown, while no form is registered.
bool OpenTopUpForMember(QWidget* owner, const QString& memberCode);
bool OpenRedemptionForMember(QWidget* owner, const QString& memberCode);

}  // namespace till::members
