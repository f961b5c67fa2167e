/*
 * Moves the till's setup between app().settings, Default.ini and a PosSetup value, and lists the
 * choices the setup boxes offer. currentPosSetup starts from the loaded settings and adds values
 * read only from the ini; savePosSetup writes every field back, section by section, folding each
 * write's success into one flag. Device paths are keyed by card type and by port through
 * devicePortKey, so they follow whichever type or port is chosen. testCashDrawer puts its route,
 * command and baud into the live settings before opening the drawer.
 */
#include "admin/menu/TillSettings.h"

#include "core/AppState.h"
#include "core/devices/CashDrawer.h"
#include "core/text/InputMethod.h"

#include <algorithm>

namespace till::admin {

namespace {

const QString kPublic = QStringLiteral("Public");
const QString kPos = QStringLiteral("POS");
const QString kCardLibrary = QStringLiteral("CardLibrary");
const QString kDevices = QStringLiteral("Devices");
const QString kCardReader = QStringLiteral("CardReader");

// The range is inclusive: numbered("COM", 1, 3) gives COM1, COM2 and COM3; from greater than to
// gives an empty list.
QStringList numbered(const QString& prefix, int from, int to) {
  QStringList l;
  for (int n = from; n <= to; ++n) l << prefix + QString::number(n);
  return l;
}

}  // namespace

PosSetup currentPosSetup() {
  const Settings& s = app().settings;
  PosSetup p;
  // These nine come from the settings as loaded, not from a new read of the ini.
  p.SRF = s.SRF;
  p.JSFS = s.JSFS;
  p.QXFS = s.QXFS;
  p.QXBTL = s.QXBTL;
  p.QXSTR = s.QXSTR;
  p.GXType = s.GXType;
  p.GXPort = s.GXPort;
  p.CardType = s.CardType;
  p.CardPort = s.CardPort;
  // Derived after the copies, so the lookups use the type and ports just set.
  p.CardLibrary = cardLibraryPath(p.CardType);
  p.QXDevice = portDevice(p.QXFS);
  p.GXDevice = portDevice(p.GXPort);
  // Without an ini the remaining fields stay as a default-constructed PosSetup has them.
  if (const IniFile* ini = app().DefaultIni.get()) {
    p.CardClockValue = ini->readString(kPublic, QStringLiteral("CardClockValue"));
    p.CardFolder = ini->readString(kCardReader, QStringLiteral("CardFolder"));
    // The values the devices and the payment use, within what the boxes offer.
    p.WriteTimeout = std::clamp(devices::writeTimeoutMs(), 1, kMaxWriteTimeoutMs);
    p.PayProgram = ini->readString(kPublic, QStringLiteral("PayProgram"));
    // Integer division turns milliseconds into whole seconds: 2500 gives 2.
    p.PayTimeout = frontdesk::PayTimeoutMs() / 1000;
    p.USBDir = ini->readString(kDevices, QStringLiteral("USBDir"));
    for (int line = 1; line <= kServiceLines; ++line)
      p.ServiceLines[line - 1] = ini->readString(kPublic, QStringLiteral("ServiceLineURL%1").arg(line));
    // DH defaults to true when the key is missing; the other four default to false.
    p.DH = ini->readBool(kPos, QStringLiteral("DH"), true);
    p.QX = ini->readBool(kPos, QStringLiteral("QX"), false);
    p.DY = ini->readBool(kPos, QStringLiteral("DY"), false);
    p.LJ = ini->readBool(kPos, QStringLiteral("LJ"), false);
    p.BX = ini->readBool(kPos, QStringLiteral("BX"), false);
  }
  return p;
}

QString cardLibraryPath(const QString& cardType) {
  const IniFile* ini = app().DefaultIni.get();
  // The trimmed type is both the test and the key; a blank type gives an empty path without
  // reading the ini.
  return ini && !cardType.trimmed().isEmpty() ? ini->readString(kCardLibrary, cardType.trimmed()) : QString();
}

QString portDevice(const QString& port) {
  const IniFile* ini = app().DefaultIni.get();
  const QString key = devices::devicePortKey(port);
  // An empty key from devicePortKey means the port has no device entry, and the result is empty.
  return ini && !key.isEmpty() ? ini->readString(kDevices, key) : QString();
}

bool savePosSetup(const PosSetup& p, QString* error) {
  IniFile* ini = app().DefaultIni.get();
  if (!ini) {
    if (error) *error = QStringLiteral("没有打开配置文件Default.ini");
    return false;
  }
  bool ok = true;
  const auto text = [&](const char* key, const QString& value) {
    // The write comes before && ok, so a failure does not skip later writes; ok stays true only if
    // every write succeeds.
    ok = ini->writeString(kPublic, QLatin1String(key), value) && ok;
  };
  const auto flag = [&](const char* key, bool value) { ok = ini->writeBool(kPos, QLatin1String(key), value) && ok; };
  text("SRF", p.SRF);
  text("QXFS", p.QXFS);
  text("QXBTL", p.QXBTL);
  text("QXSTR", p.QXSTR);
  text("GXType", p.GXType);
  text("GXPort", p.GXPort);
  text("CardType", p.CardType);
  text("CardPort", p.CardPort);
  text("CardClockValue", p.CardClockValue);
  // A blank card type writes no CardLibrary entry.
  if (!p.CardType.trimmed().isEmpty())
    ok = ini->writeString(kCardLibrary, p.CardType.trimmed(), p.CardLibrary.trimmed()) && ok;
  ok = ini->writeString(kCardReader, QStringLiteral("CardFolder"), p.CardFolder.trimmed()) && ok;
  // Pairing each port with its device lets one loop cover the drawer and the display; a port
  // without a key is skipped.
  for (const auto& [port, device] : {std::pair{&p.QXFS, &p.QXDevice}, {&p.GXPort, &p.GXDevice}})
    if (const QString key = devices::devicePortKey(*port); !key.isEmpty())
      ok = ini->writeString(kDevices, key, device->trimmed()) && ok;
  // Clamped again on saving, so a value outside 1..kMaxWriteTimeoutMs never reaches the ini.
  ok = ini->writeInteger(kDevices, QStringLiteral("WriteTimeout"), std::clamp(p.WriteTimeout, 1, kMaxWriteTimeoutMs)) && ok;
  text("JSFS", p.JSFS);
  text("PayProgram", p.PayProgram.trimmed());
  // The pay timeout is stored in seconds, clamped to 1..kMaxPayTimeoutSeconds.
  ok = ini->writeInteger(kPublic, QStringLiteral("PayTimeout"), std::clamp(p.PayTimeout, 1, frontdesk::kMaxPayTimeoutSeconds)) && ok;
  // A folder or address left empty is no value: the key goes, and the built-in one applies.
  const auto optional = [&](const QString& section, const QString& key, const QString& value) {
    const QString v = value.trimmed();
    // An empty value deletes the key instead of writing an empty string.
    ok = (v.isEmpty() ? ini->deleteKey(section, key) : ini->writeString(section, key, v)) && ok;
  };
  optional(kDevices, QStringLiteral("USBDir"), p.USBDir);
  for (int line = 1; line <= kServiceLines; ++line)
    optional(kPublic, QStringLiteral("ServiceLineURL%1").arg(line), p.ServiceLines.value(line - 1));
  flag("DH", p.DH);
  flag("QX", p.QX);
  flag("DY", p.DY);
  flag("LJ", p.LJ);
  flag("BX", p.BX);
  // On failure the message is the ini's lastError; it is not set when no error pointer is given.
  if (!ok && error) *error = ini->lastError();
  return ok;
}

void testCashDrawer(const QString& route, const QString& command, const QString& baud) {
  // The three values go into the live settings and stay there whether or not the setup is saved
  // later.
  Settings& s = app().settings;
  s.QXFS = route;
  s.QXSTR = command;
  s.QXBTL = baud;
  OpenCashDrawer();
}

QStringList drawerRoutes() {
  // Fourteen routes in order: LPT1 to LPT3, COM1 to COM6, USB1 to USB3, then the two named routes.
  return numbered(QStringLiteral("LPT"), 1, 3) + numbered(QStringLiteral("COM"), 1, 6) +
         numbered(QStringLiteral("USB"), 1, 3) + QStringList{QStringLiteral("指令"), QStringLiteral("驱动")};
}

QStringList drawerBaudRates() {
  return {QStringLiteral("1800"), QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200")};
}

QStringList drawerCommands() {
  return {
      QStringLiteral("01:chr(27)+'p'+chr(7)"),
      QStringLiteral("02:Chr(27)+'p'+Chr(0)+Chr(17)+Chr(8)"),
      QStringLiteral("03:Chr(27)+'p'+Chr(0)+Chr(5)+Chr(255)"),
      QStringLiteral("04:Chr(27)+'p'+Chr(0)+Chr(50)+Chr(200)"),
      QStringLiteral("05:Chr(27)+'p'+Chr(0)+Chr(60)+Chr(255)"),
      QStringLiteral("06:Chr(27)+'p'+Chr(0)+Chr(60)+Chr(240)"),
      QStringLiteral("07:Chr(27)+'p'+Chr(0)+Chr(100)+Chr(150)"),
  };
}

QStringList displayModels() {
  return {QStringLiteral("HK-VC110"), QStringLiteral("VT-LED8CV"), QStringLiteral("DIY PD-LED8"),
          QStringLiteral("LANPOS IC-851")};
}

QStringList displayPorts() { return numbered(QStringLiteral("COM"), 1, 8); }

QStringList cardReaderModels() {
  return {QStringLiteral("HCE300"),   QStringLiteral("YLE300"),   QStringLiteral("YLE4442"), QStringLiteral("JBC2900"),
          QStringLiteral("DKQ-116D"), QStringLiteral("DKQ-A16D"), QStringLiteral("URF-R330")};
}

// COM1 to COM8, then USB: nine ports.
QStringList cardReaderPorts() { return numbered(QStringLiteral("COM"), 1, 8) << QStringLiteral("USB"); }

QStringList inputMethodChoices(const QString& stored) {
  QStringList l;
  const auto add = [&l](const QString& name) {
    const QString n = name.trimmed();
    // Duplicates are found ignoring case and the first spelling wins; the stored name goes in
    // first, so it heads the list even when no installed engine has it.
    if (!n.isEmpty() && !l.contains(n, Qt::CaseInsensitive)) l << n;
  };
  add(stored);
  for (const QString& engine : im::installedEngines()) add(engine);
  return l;
}

}  // namespace till::admin
