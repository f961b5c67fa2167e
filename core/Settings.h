#pragma once
// The settings loader: fills app().settings and the company values from Default.ini, GG_XTBL and
// GG_TB_XS, checks the database's recorded version and sets the rights-derived flags.

namespace till {

struct LoginState;
namespace db {
class Rows;
}

// Runs after a login, after an account-set switch and when the front-desk settings dialog closes.
// Sets app().StopFlag to 1 when the database is newer than the program.
void LoadSettings();

// HideCost, HideOtherMembers and LockDocDate of the login state from its rights: lacking SEE_CB,
// SEE_ALL_HY, ChangeBillRQ. The settings loader and the shift handover (a new operator) run it.
void DeriveRightFlags();

// The operator's part of a login state from his staff row (BM_YG): StaffCode, StaffID,
// StaffName, DeptCode and the four rights lists.
void AssignStaff(LoginState& state, const db::Rows& staff, int row = 0);

}  // namespace till
