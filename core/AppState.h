#pragma once
// The program-wide state every form reads: where the program keeps its files, the two settings
// files, the login state of the one operator and the program settings. Plain values on the main
// thread; tests set them up directly and call resetAppState() between cases.

#include "core/IniFile.h"

#include <QDate>
#include <QString>

#include <memory>

namespace till {

// Who is logged in, to which account set, with which rights.
struct LoginState {
  QString AccountSetName;
  int AccountSetType = 0;  // ZTType: 0 head office, other values a shop
  int DBType = 0;          // 0 file account set (SQLite), 1 server account set (PostgreSQL)
  QString AccountSetDatabase;
  QString DocNoInfix;
  QString LoginName;
  QString LoginPassword;  // kept in memory only (the screen lock compares with it)
  QString StaffCode;
  QString StaffID;
  QString StaffName;
  QString DeptCode;
  QString RightsMenu;
  QString RightsDoc;
  QString RightsDept;
  QString RightsOther;
  QString CompanyFullName;
  QString CompanyShortName;
  QString CompanyAddress;
  QString CompanyPhone;
  bool HideCost = false;
  bool HideOtherMembers = false;
  bool LockDocDate = false;
  int XSDCount = 0;
};

// One value per settings key, named like the key.
struct Settings {
  // Default.ini, section Public
  QString SRF;
  QString JSFS;
  int FS = 0;
  QString QXFS;
  QString QXBTL = QStringLiteral("9600");
  QString QXSTR;
  QString GXType;
  QString GXPort;
  QString CardType;
  QString CardPort;
  int JD = 2;
  QString SeparatorL = QStringLiteral("[");
  QString SeparatorR = QStringLiteral("]");
  bool Input_Auto = false;
  bool Allow_Beep = false;
  // Default.ini, section SMS
  QString msgCodeId;
  QString msgFirst = QStringLiteral("您在本店消费情况如下：");
  QString msgRemark = QStringLiteral("欢迎您的再次光临！");
  bool msgCz = false;
  bool msgXf = false;
  // GG_XTBL
  QString DefaultCustomerCode;
  bool ALLOW_FKC = false;
  bool ALLOW_Repeat = false;
  bool LIMIT_GHS = false;
  bool LIMIT_YG = false;
  bool TS_Auto = false;
  bool DJQ_JF = false;
  QString JJ_GZFS = QStringLiteral("DJ");
  QString SJ_GZFS = QStringLiteral("DJ");
  double RT = 0;
  double DX = 0;
  double JF = 1;
  double StoreDiscountPercent = 100;
  bool ForcePage = false;
  int PageSize1 = 0, PageSize2 = 0, PageSize3 = 0, PageSize4 = 0, PageSize5 = 0, PageSize6 = 0, PageSize7 = 0,
      PageSize8 = 0, PageSize9 = 0;
  QString DEFAULT_GHS;
  bool JG_Auto = false;
  bool QR_DBD = false;
  QString QYBJ, QYND, QYYF, DQYF;
  // GG_TB_XS
  int QuantityDecimals = 0;
  int PriceDecimals = 0;
  int DiscountDecimals = 0;
  int PointsDecimals = 0;
};

struct AppState {
  QString AppPath;  // the data root, with a trailing "/"
  std::unique_ptr<IniFile> DefaultIni;
  std::unique_ptr<IniFile> PrintFormatIni;
  int SoftType = 2;
  QString ProductTitle;
  QDate BusinessDate;
  QString HostName;
  QString HostIP = QStringLiteral("0.0.0.0");
  QString ServiceBaseURL;
  LoginState login;
  Settings settings;
  int StopFlag = 0;  // 1: the settings loader found a database newer than the program
};

AppState& app();
// Back to the state before the first login (the settings files and AppPath stay).
void resetAppState();

// The program's own version, compared with the version recorded in an account set.
inline constexpr const char* kSoftVersion = "Ver24.0312";

}  // namespace till
