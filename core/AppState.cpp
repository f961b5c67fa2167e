/*
 * The single AppState is a function-local static; resetAppState clears its login-time values.
 */
#include "core/AppState.h"

namespace till {

AppState& app() {
  static AppState state;
  return state;
}

void resetAppState() {
  AppState& a = app();
  a.login = LoginState{};
  a.settings = Settings{};
  a.BusinessDate = QDate();
  a.StopFlag = 0;
  a.ServiceBaseURL.clear();
}

}  // namespace till
