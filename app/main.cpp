// The program start: data root, settings files, start identity, data module, skin, then the
// account set.

#include "admin/DemoAccountSet.h"
#include "core/AmountSound.h"
#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Catalogue.h"
#include "core/ui/Messages.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>

using namespace till;

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("till"));
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  const QStringList args = QApplication::arguments();

  setAppPath(resolveAppPath(args));
  AppState& a = app();
  a.DefaultIni = std::make_unique<IniFile>(a.AppPath + QStringLiteral("Default.ini"));
  a.PrintFormatIni = std::make_unique<IniFile>(a.AppPath + QStringLiteral("PrintFormat.ini"));
  InstallSoundFiles();

  if (!InitSoftInfo(QStringLiteral("前台"))) return 1;
  TFormDM dm;
  FormDM = &dm;
  ApplySkin();

  QString err;
  if (!dm.openLocalFile(&err)) {
    std::fprintf(stderr, "till: %s\n", qPrintable(err));
    ui::error(QStringLiteral("打开账套文件失败！原因：") + err);
    return 1;
  }
  if (args.contains(QStringLiteral("--demo")) && !admin::ensureDemoAccountSet(dm.ZTConnection, &err)) {
    std::fprintf(stderr, "till: %s\n", qPrintable(err));
    ui::error(QStringLiteral("创建演示账套失败！原因：") + err);
    return 1;
  }
  std::printf("till: data root %s, %lld account set(s)\n", qPrintable(a.AppPath),
              dm.ZTConnection.scalar(QStringLiteral("select count(*) from GG_ZT")).toLongLong());
  CloseDatabase();
  return 0;
}
