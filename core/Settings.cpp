/*
 * Loads the program's settings into app().settings and the login state in two passes. readIniKeys
 * takes the Public and SMS keys of Default.ini. Then, only while the main connection is open,
 * readDatabaseOptions reads row 0 of GG_XTBL, the operator's MRKH and the GG_TB_XS decimals, all
 * through the shared FormDM query. Both passes write straight into the same Settings object, so a
 * value a pass cannot read keeps what the earlier load left. DeriveRightFlags runs after them on
 * every load, and the sales-document count is refreshed last.
 */
#include "core/Settings.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/rules/Rights.h"
#include "core/ui/Messages.h"

#include <QProcess>

namespace till {

namespace {

// Without a loaded Default.ini nothing changes. Otherwise each key is read with its default, so a
// missing key resets its field to that default rather than keeping an earlier value.
void readIniKeys(Settings& s) {
  const IniFile* ini = app().DefaultIni.get();
  if (!ini) return;
  const QString pub = QStringLiteral("Public"), sms = QStringLiteral("SMS");
  s.SRF = ini->readString(pub, QStringLiteral("SRF"));
  s.JSFS = ini->readString(pub, QStringLiteral("JSFS"));
  s.FS = ini->readInteger(pub, QStringLiteral("FS"), 0);
  s.QXFS = ini->readString(pub, QStringLiteral("QXFS"));
  s.QXBTL = ini->readString(pub, QStringLiteral("QXBTL"), QStringLiteral("9600"));
  s.QXSTR = ini->readString(pub, QStringLiteral("QXSTR"));
  s.GXType = ini->readString(pub, QStringLiteral("GXType"));
  // The one literal GXType compared here is stored as the empty text, the same as no type at all.
  if (s.GXType == u"无顾显") s.GXType.clear();
  s.GXPort = ini->readString(pub, QStringLiteral("GXPort"));
  s.CardType = ini->readString(pub, QStringLiteral("CardType"));
  s.CardPort = ini->readString(pub, QStringLiteral("CardPort"));
  // JD is 2 when the key is absent.
  s.JD = ini->readInteger(pub, QStringLiteral("JD"), 2);
  s.SeparatorL = ini->readString(pub, QStringLiteral("SeparatorL"));
  // An empty key falls back to a bracket, so SeparatorL and SeparatorR are never empty after this
  // runs.
  if (s.SeparatorL.isEmpty()) s.SeparatorL = QStringLiteral("[");
  s.SeparatorR = ini->readString(pub, QStringLiteral("SeparatorR"));
  if (s.SeparatorR.isEmpty()) s.SeparatorR = QStringLiteral("]");
  s.Input_Auto = ini->readBool(pub, QStringLiteral("Input_Auto"), false);
  s.Allow_Beep = ini->readBool(pub, QStringLiteral("Allow_Beep"), false);
  s.msgCodeId = ini->readString(sms, QStringLiteral("msgCodeId"));
  s.msgFirst = ini->readString(sms, QStringLiteral("msgFirst"), QStringLiteral("您在本店消费情况如下："));
  s.msgRemark = ini->readString(sms, QStringLiteral("msgRemark"), QStringLiteral("欢迎您的再次光临！"));
  s.msgCz = ini->readBool(sms, QStringLiteral("msgCz"), false);
  s.msgXf = ini->readBool(sms, QStringLiteral("msgXf"), false);
}

// A value of the one GG_XTBL row; a column an older database lacks keeps the current value.
struct OptionRow {
  // Refers to the caller's rows, so an OptionRow must not outlive them; every helper reads only
  // row 0.
  const db::Rows& rows;
  bool has(const char* c) const { return rows.hasColumn(QLatin1String(c)); }
  void text(const char* c, QString& v) const {
    if (has(c)) v = rows.text(0, QLatin1String(c));
  }
  void flag(const char* c, bool& v) const {
    if (has(c)) v = rows.flag(0, QLatin1String(c));
  }
  void number(const char* c, double& v) const {
    if (has(c)) v = rows.number(0, QLatin1String(c));
  }
  void integer(const char* c, int& v) const {
    if (has(c)) v = int(rows.integer(0, QLatin1String(c)));
  }
};

void startUpdater() {
  // The updater is an outside program of the shop's choosing: run only when one is configured,
  // as a program with its arguments, never through a shell.
  const IniFile* ini = app().DefaultIni.get();
  if (!ini) return;
  const QString program = ini->readString(QStringLiteral("Public"), QStringLiteral("UpdaterProgram")).trimmed();
  if (program.isEmpty()) return;
  // The arguments are split with QProcess::splitCommand, so quotes group words that contain
  // spaces; an empty value gives no arguments. The program is started detached in app().AppPath
  // and is not waited for.
  const QStringList args = QProcess::splitCommand(ini->readString(QStringLiteral("Public"), QStringLiteral("UpdaterArguments")));
  QProcess::startDetached(program, args, app().AppPath);
}

// Reads GG_XTBL, the operator's default customer and the display decimals. Returns false when the
// database refused a read; what was read before stays.
bool readDatabaseOptions(Settings& s, LoginState& login, QString* reason) {
  db::Database& db = mainDb();
  // Every read uses this one shared query object, and each is closed right after its rows are
  // copied, so the next open starts clean and the catch can close it whichever step threw.
  Query& q = FormDM->SQL_DM_1;
  try {
    q.open(QStringLiteral("select * from GG_XTBL"));
    // An empty GG_XTBL leaves every field as it was, the decimals included, and still counts as
    // success.
    if (q.isEmpty()) {
      q.close();
      return true;
    }
    const db::Rows row = q.rows();
    q.close();
    const OptionRow o{row};
    o.text("DWMC", login.CompanyFullName);
    o.text("DWJC", login.CompanyShortName);
    o.text("DZ", login.CompanyAddress);
    o.text("DH", login.CompanyPhone);

    const QString version = o.has("SoftVersion") ? row.text(0, QStringLiteral("SoftVersion")) : QString();
    // Only a recorded version that contains "Ver" is checked. When kSoftVersion sorts before it as
    // text, nothing further is read: the operator is warned, the updater starts, StopFlag is set,
    // and true is returned because no read failed.
    if (version.contains(QStringLiteral("Ver")) && QLatin1String(kSoftVersion) < version) {
      ui::warning(QStringLiteral("当前软件版本过低！\r为了保证数据的一致性，请您升级到最新版本。"), QStringLiteral("升级提示"));
      startUpdater();
      app().StopFlag = 1;
      return true;
    }
    // An empty version is stamped only when the column exists; the where clause also covers a null
    // value.
    if (version.isEmpty() && o.has("SoftVersion")) {
      // Stamped with the program's own version, so this program and older ones keep running.
      db.exec(QStringLiteral("update GG_XTBL set SoftVersion=? where SoftVersion is null or SoftVersion=''"),
              {QLatin1String(kSoftVersion)});
    }

    // DEFAULT_KH is read first so that the staff row's MRKH, read further down, can replace it.
    o.text("DEFAULT_KH", s.DefaultCustomerCode);
    o.flag("ALLOW_FKC", s.ALLOW_FKC);
    o.flag("ALLOW_Repeat", s.ALLOW_Repeat);
    o.flag("LIMIT_GHS", s.LIMIT_GHS);
    o.flag("LIMIT_YG", s.LIMIT_YG);
    o.flag("TS_Auto", s.TS_Auto);
    o.flag("DJQ_JF", s.DJQ_JF);
    o.text("JJ_GZFS", s.JJ_GZFS);
    // Both pricing modes fall back to "DJ" when the stored text is empty, or when the column is
    // missing and the field was still empty.
    if (s.JJ_GZFS.isEmpty()) s.JJ_GZFS = QStringLiteral("DJ");
    o.text("SJ_GZFS", s.SJ_GZFS);
    if (s.SJ_GZFS.isEmpty()) s.SJ_GZFS = QStringLiteral("DJ");
    o.number("RT", s.RT);
    o.number("DX", s.DX);
    o.number("JF", s.JF);
    // A JF of 0 becomes 1, so JF is never zero after a load that found a GG_XTBL row.
    if (s.JF == 0) s.JF = 1;
    // Reset on every load. The store discount applies only while QCDZ_QY is set and QCDZ_BL is
    // above 0: a QCDZ_BL of 95 gives 95, while 0 or a missing column leaves 100.
    s.StoreDiscountPercent = 100;
    if (o.has("QCDZ_QY") && o.has("QCDZ_BL") && row.flag(0, QStringLiteral("QCDZ_QY")) &&
        row.number(0, QStringLiteral("QCDZ_BL")) > 0)
      s.StoreDiscountPercent = row.number(0, QStringLiteral("QCDZ_BL"));
    o.flag("ForcePage", s.ForcePage);
    o.integer("PageSize1", s.PageSize1);
    o.integer("PageSize2", s.PageSize2);
    o.integer("PageSize3", s.PageSize3);
    o.integer("PageSize4", s.PageSize4);
    o.integer("PageSize5", s.PageSize5);
    o.integer("PageSize6", s.PageSize6);
    o.integer("PageSize7", s.PageSize7);
    o.integer("PageSize8", s.PageSize8);
    o.integer("PageSize9", s.PageSize9);
    o.text("DEFAULT_GHS", s.DEFAULT_GHS);
    o.flag("JG_Auto", s.JG_Auto);
    o.flag("QR_DBD", s.QR_DBD);

    // An empty advertising text is filled in the database with a default text, font, size and
    // colour; the settings read nothing from these columns here.
    if (o.has("Adv_Word") && row.text(0, QStringLiteral("Adv_Word")).isEmpty())
      db.exec(QStringLiteral("update GG_XTBL set Adv_Word=?, Adv_FontName=?, Adv_FontSize=?, Adv_FontColor=? "
                             "where Adv_Word is null or Adv_Word=''"),
              {QStringLiteral("质量第一.信誉至上.用心服务.顾客满意!"), QStringLiteral("华文新魏"), 18, QStringLiteral("clGreen")});

    o.text("QYBJ", s.QYBJ);
    o.text("QYND", s.QYND);
    o.text("QYYF", s.QYYF);
    o.text("DQYF", s.DQYF);

    // The logged-in operator's MRKH replaces the company default customer only when it is not
    // empty.
    q.open(QStringLiteral("select MRKH from BM_YG where BM=?"), {login.StaffCode});
    const QString mrkh = q.rows().text(0, QStringLiteral("MRKH"));
    q.close();
    if (!mrkh.isEmpty()) s.DefaultCustomerCode = mrkh;

    q.open(QStringLiteral("select * from GG_TB_XS"));
    const db::Rows xs = q.rows();
    q.close();
    // Returns XSW of the first GG_TB_XS row whose FW contains the field wrapped in commas, so FW
    // must list codes with a comma at each end, as in ",SL,DJ,". The tag ",SL," therefore does not
    // match inside ",BCSL,". No match gives 0 decimals.
    const auto decimalsFor = [&xs](const char* field) {
      const QString tag = u',' + QLatin1String(field) + u',';
      for (int r = 0; r < xs.size(); ++r)
        if (xs.text(r, QStringLiteral("FW")).contains(tag)) return int(xs.integer(r, QStringLiteral("XSW")));
      return 0;
    };
    s.QuantityDecimals = decimalsFor("SL");
    s.PriceDecimals = decimalsFor("DJ");
    s.DiscountDecimals = decimalsFor("ZK");
    s.PointsDecimals = decimalsFor("BCJF");
  } catch (const db::DbError& e) {
    q.close();
    if (reason) *reason = e.text();
    return false;
  }
  return true;
}

}  // namespace

void LoadSettings() {
  AppState& a = app();
  Settings& s = a.settings;
  readIniKeys(s);
  // The database pass runs only with a data module and an open main connection; otherwise only the
  // ini values change.
  if (FormDM && FormDM->MainConnection.isOpen()) {
    QString reason;
    if (!readDatabaseOptions(s, a.login, &reason))
      ui::warning(QStringLiteral("读取系统参数失败，部分参数保持原值！原因：") + reason, QStringLiteral("提示："));
  }
  // Runs whether or not the database was read, so the flags always follow the current login's
  // rights.
  DeriveRightFlags();
  if (FormDM && FormDM->MainConnection.isOpen()) {
    db::Rows r;
    // tryQuery reports failure instead of throwing, and on failure XSDCount keeps its previous
    // value. The count is read from the first column, whatever it is named.
    if (FormDM->MainConnection.tryQuery(QStringLiteral("select count(*) from XSD_ZB"), {}, &r))
      a.login.XSDCount = int(r.integer(0, r.columns().value(0)));
  }
}

// Copies the BM_YG columns of the given row, row 0 by default, into the login state.
void AssignStaff(LoginState& state, const db::Rows& staff, int row) {
  state.StaffCode = staff.text(row, QStringLiteral("BM"));
  state.StaffID = staff.text(row, QStringLiteral("ID"));
  state.StaffName = staff.text(row, QStringLiteral("MC"));
  state.DeptCode = staff.text(row, QStringLiteral("BMBM"));
  state.RightsMenu = staff.text(row, QStringLiteral("QX_CD"));
  state.RightsDoc = staff.text(row, QStringLiteral("QX_DJ"));
  state.RightsDept = staff.text(row, QStringLiteral("QX_BM"));
  state.RightsOther = staff.text(row, QStringLiteral("QX_QT"));
}

// Each flag is the answer of LacksRight for one right name, so it is true when the current login
// lacks that right.
void DeriveRightFlags() {
  LoginState& l = app().login;
  l.HideCost = LacksRight(nullptr, QStringLiteral("SEE_CB"));
  l.HideOtherMembers = LacksRight(nullptr, QStringLiteral("SEE_ALL_HY"));
  l.LockDocDate = LacksRight(nullptr, QStringLiteral("ChangeBillRQ"));
}

}  // namespace till
