#include "core/text/InputMethod.h"

#include "core/AppState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

namespace till::im {

namespace {

const QString kSection = QStringLiteral("InputMethod");
const char* const kMark = "tillInputMethod";
// A framework's program answers at once; one that hangs is not waited for longer.
constexpr int kTimeoutMs = 2000;

QString setting(const char* key) {
  return app().DefaultIni ? app().DefaultIni->readString(kSection, QLatin1String(key)).trimmed() : QString();
}

QString program(Framework f) {
  const QString configured = setting("Program");
  if (!configured.isEmpty()) return configured;
  return f == Framework::IBus ? QStringLiteral("ibus") : QStringLiteral("fcitx5-remote");
}

struct Output {
  bool ok = false;
  QString text;
};

// Runs the framework's program with the arguments (no shell) and waits for its answer.
Output ask(Framework f, const QStringList& args) {
  QProcess p;
  p.setStandardInputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  p.start(program(f), args, QIODevice::ReadOnly);
  if (!p.waitForStarted(kTimeoutMs)) return {};
  if (!p.waitForFinished(kTimeoutMs)) {
    p.kill();
    p.waitForFinished(kTimeoutMs);
    return {};
  }
  return {p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, QString::fromLocal8Bit(p.readAllStandardOutput())};
}

// The engine that is on now; empty when the framework does not answer.
QString currentEngine(Framework f) {
  const Output o = ask(f, f == Framework::IBus ? QStringList{QStringLiteral("engine")} : QStringList{QStringLiteral("-n")});
  return o.ok ? o.text.section(u'\n', 0, 0).trimmed() : QString();
}

void switchTo(Framework f, const QString& engine) {
  ask(f, f == Framework::IBus ? QStringList{QStringLiteral("engine"), engine} : QStringList{QStringLiteral("-s"), engine});
}

// The input methods named in Fcitx 5's profile ("Name=" of its [Groups/N/Items/M] sections), then
// the installed input-method files.
QStringList fcitxEngines() {
  QStringList names;
  const auto add = [&names](const QString& n) {
    if (!n.isEmpty() && !names.contains(n)) names << n;
  };
  QFile profile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/fcitx5/profile"));
  if (profile.open(QIODevice::ReadOnly)) {
    bool item = false;
    for (const QString& raw : QString::fromUtf8(profile.readAll()).split(u'\n')) {
      const QString line = raw.trimmed();
      if (line.startsWith(u'[')) item = line.contains(QStringLiteral("/Items/"));
      else if (item && line.startsWith(QStringLiteral("Name="))) add(line.mid(5).trimmed());
    }
  }
  for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("fcitx5/inputmethod"),
                                                      QStandardPaths::LocateDirectory))
    for (const QFileInfo& conf : QDir(dir).entryInfoList({QStringLiteral("*.conf")}, QDir::Files, QDir::Name))
      add(conf.completeBaseName());
  return names;
}

// IBus's `list-engine`: "language: …" lines, then one "  name - description" line per engine.
QStringList ibusEngines() {
  const Output o = ask(Framework::IBus, {QStringLiteral("list-engine")});
  QStringList names;
  if (!o.ok) return names;
  for (const QString& raw : o.text.split(u'\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QStringLiteral("language:"))) continue;
    const QString name = line.section(QStringLiteral(" - "), 0, 0).trimmed();
    if (!name.isEmpty() && !names.contains(name)) names << name;
  }
  return names;
}

// The focus is in a marked box while it is the box or inside it.
QWidget* markedBox(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (w->property(kMark).toBool()) return w;
  return nullptr;
}

// What the program switched: the engine it found on before (to go back to) and the one it set.
struct Switched {
  bool active = false;
  QString before;
  QString now;
};
Switched& switched() {
  static Switched s;
  return s;
}

void focusChanged(QWidget* old, QWidget* now) {
  QWidget* to = markedBox(now);
  if (markedBox(old) == to) return;
  const Framework f = sessionFramework();
  if (f == Framework::None) return;
  Switched& s = switched();
  const QString wanted = to ? app().settings.SRF.trimmed() : QString();
  if (!wanted.isEmpty()) {
    if (s.active && s.now == wanted) return;
    if (!s.active) {
      const QString current = currentEngine(f);
      if (current.isEmpty() || current == wanted) return;  // no framework answering, or on already
      s.before = current;
    }
    switchTo(f, wanted);
    s = {true, s.before, wanted};
  } else if (s.active) {
    switchTo(f, s.before);
    s = {};
  }
}

}  // namespace

Framework sessionFramework() {
  const auto named = [](const QString& text) {
    const QString t = text.toLower();
    return t.contains(QStringLiteral("ibus")) ? Framework::IBus
           : t.contains(QStringLiteral("fcitx")) ? Framework::Fcitx5
                                                 : Framework::None;
  };
  const QString configured = setting("Framework");
  if (!configured.isEmpty()) return named(configured);
  for (const char* var : {"QT_IM_MODULE", "GTK_IM_MODULE", "XMODIFIERS"})
    if (const Framework f = named(qEnvironmentVariable(var)); f != Framework::None) return f;
  return Framework::None;
}

QStringList installedEngines() {
  switch (sessionFramework()) {
    case Framework::IBus: return ibusEngines();
    case Framework::Fcitx5: return fcitxEngines();
    case Framework::None: break;
  }
  return {};
}

void UseInputMethod(QWidget* box) {
  if (!box) return;
  box->setProperty(kMark, true);
  // One watcher of the application's focus for every marked box; it keeps nothing of a form.
  static QPointer<QApplication> watched;
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (application && watched != application) {
    QObject::connect(application, &QApplication::focusChanged, application, &focusChanged);
    watched = application;
  }
}

}  // namespace till::im
