#pragma once
// The settings loader: fills app().settings and the company values from Default.ini, GG_XTBL and
// GG_TB_XS, checks the database's recorded version and sets the rights-derived flags.

namespace till {

// Runs after a login, after an account-set switch and when the front-desk settings dialog closes.
// Sets app().StopFlag to 1 when the database is newer than the program.
void LoadSettings();

}  // namespace till
