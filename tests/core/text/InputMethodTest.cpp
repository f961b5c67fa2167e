// The input method of the boxes that name one, told to stand-ins for the frameworks' programs
// that record what they were asked: the engine named by SRF when a marked box (or a child of it)
// gets the focus, the engine that was on before when the focus leaves for an unmarked box,
// nothing without a framework, and the engines installed for the settings' list.

#include "core/AppState.h"
#include "core/text/InputMethod.h"
#include "tests/support/FakePrograms.h"
#include "tests/support/FormKeys.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace till;

namespace {

class InputMethodTest : public testing::Test {
 protected:
  void SetUp() override {
    // A stand-in `ibus` on PATH: each call's arguments are one line of ibus.log; "engine" answers
    // the engine that is on, "engine NAME" switches to it, "list-engine" lists three engines.
    programs.add("ibus", QStringLiteral("d='%1'\nprintf '%s\\n' \"$*\" >> \"$d/ibus.log\"\n"
                                        "case \"$1\" in\n"
                                        "  engine) if [ $# -eq 1 ]; then cat \"$d/ibus.engine\"; else echo \"$2\" > \"$d/ibus.engine\"; fi ;;\n"
                                        "  list-engine) printf 'language: 中文\\n  pinyin - 拼音\\n  rime - 中州韵\\n"
                                        "language: 英语\\n  xkb:us::eng - English (US)\\n' ;;\n"
                                        "  *) exit 1 ;;\n"
                                        "esac")
                                 .arg(programs.dir()));
    setEngine("xkb:us::eng");
    app().DefaultIni->writeString("InputMethod", "Framework", "ibus");
    app().settings.SRF = "pinyin";
  }
  void setEngine(const char* engine) {
    QFile f(programs.path("ibus.engine"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(engine) + '\n');
  }
  QStringList asked() {
    QStringList l = programs.lines("ibus.log");
    QFile::remove(programs.path("ibus.log"));
    return l;
  }

  // No framework named by the session unless a test names one.
  test::ScopedEnv env{{"QT_IM_MODULE", nullptr}, {"GTK_IM_MODULE", nullptr}, {"XMODIFIERS", nullptr}};
  test::AppStateScope scope;
  test::FakePrograms programs;
};

// A window with an unmarked code box, a marked remark box and a marked panel holding a box (as
// a grid holds its cell editor).
struct Window {
  Window() {
    auto* lay = new QVBoxLayout(&w);
    code = new QLineEdit(&w);
    remark = new QLineEdit(&w);
    panel = new QWidget(&w);
    cell = new QLineEdit(panel);
    (new QVBoxLayout(panel))->addWidget(cell);
    for (QWidget* b : {static_cast<QWidget*>(code), static_cast<QWidget*>(remark), panel}) lay->addWidget(b);
    ui::UseInputMethod(remark);
    ui::UseInputMethod(panel);
    code->setFocus();
    test::activate(&w);
  }
  QWidget w;
  QLineEdit* code;
  QLineEdit* remark;
  QWidget* panel;
  QLineEdit* cell;
};

TEST_F(InputMethodTest, AMarkedBoxSwitchesToTheNamedEngineAndLeavingSwitchesBack) {
  Window win;
  asked();
  win.remark->setFocus();
  EXPECT_EQ(asked(), QStringList({"engine", "engine pinyin"}));
  win.cell->setFocus();  // another marked box: the engine is on already
  EXPECT_EQ(asked(), QStringList());
  win.code->setFocus();
  EXPECT_EQ(asked(), QStringList({"engine xkb:us::eng"}));
  EXPECT_EQ(programs.lines("ibus.engine"), QStringList({"xkb:us::eng"}));
  // With the engine on already nothing is switched, and nothing is switched back.
  setEngine("pinyin");
  win.cell->setFocus();
  win.code->setFocus();
  EXPECT_EQ(asked(), QStringList({"engine"}));
}

TEST_F(InputMethodTest, FcitxIsToldThroughItsRemoteProgram) {
  programs.add("fcitx5-remote", QStringLiteral("printf '%s\\n' \"$*\" >> '%1/fcitx.log'\n[ \"$1\" = -n ] && echo keyboard-us\nexit 0")
                                    .arg(programs.dir()));
  app().DefaultIni->writeString("InputMethod", "Framework", "");
  test::ScopedEnv fcitx{{"XMODIFIERS", "@im=fcitx"}};
  EXPECT_EQ(im::sessionFramework(), im::Framework::Fcitx5);
  Window win;
  win.remark->setFocus();
  win.code->setFocus();
  EXPECT_EQ(programs.lines("fcitx.log"), QStringList({"-n", "-s pinyin", "-s keyboard-us"}));
}

TEST_F(InputMethodTest, NothingHappensWithoutAFrameworkOrAnEngineName) {
  struct Case {
    const char* framework;
    const char* program;
    const char* engine;
  } cases[] = {
      {"", "", "pinyin"},                // the session names no framework
      {"none", "", "pinyin"},            // switching is off
      {"ibus", "", ""},                  // no engine named
      {"ibus", "/no/such/ibus", "pinyin"},  // the framework's program is not there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.framework) + "|" + c.program + "|" + c.engine);
    app().DefaultIni->writeString("InputMethod", "Framework", c.framework);
    app().DefaultIni->writeString("InputMethod", "Program", c.program);
    app().settings.SRF = c.engine;
    Window win;
    win.remark->setFocus();
    win.code->setFocus();
    EXPECT_EQ(asked(), QStringList());
    EXPECT_EQ(programs.lines("ibus.engine"), QStringList({"xkb:us::eng"}));
  }
  // A framework that does not answer (its daemon is not running) switches nothing either.
  app().DefaultIni->writeString("InputMethod", "Framework", "ibus");
  app().settings.SRF = "pinyin";
  programs.add("ibus-down", QStringLiteral("printf '%s\\n' \"$*\" >> '%1/down.log'\necho \"Can't connect to IBus.\" >&2\nexit 1")
                                .arg(programs.dir()));
  app().DefaultIni->writeString("InputMethod", "Program", programs.path("ibus-down"));
  Window win;
  win.remark->setFocus();
  win.code->setFocus();
  EXPECT_EQ(programs.lines("down.log"), QStringList({"engine"}));
}

TEST_F(InputMethodTest, TheInstalledEngines) {
  EXPECT_EQ(im::installedEngines(), QStringList({"pinyin", "rime", "xkb:us::eng"}));
  // Fcitx 5: the input methods of the user's profile, then the installed ones.
  QTemporaryDir config, data;
  QDir().mkpath(config.path() + "/fcitx5");
  QDir().mkpath(data.path() + "/fcitx5/inputmethod");
  QFile profile(config.path() + "/fcitx5/profile");
  ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
  profile.write("[Groups/0]\nName=默认\nDefault Layout=us\nDefaultIM=rime\n\n"
                "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n[Groups/0/Items/1]\nName=rime\nLayout=\n\n"
                "[GroupOrder]\n0=默认\n");
  profile.close();
  for (const char* name : {"pinyin.conf", "rime.conf", "shuangpin.conf"}) {
    QFile f(data.path() + "/fcitx5/inputmethod/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  test::ScopedEnv xdg{{"XDG_CONFIG_HOME", config.path().toUtf8().constData()},
                      {"XDG_DATA_HOME", data.path().toUtf8().constData()},
                      {"XDG_DATA_DIRS", "/nonexistent"}};
  app().DefaultIni->writeString("InputMethod", "Framework", "fcitx5");
  EXPECT_EQ(im::installedEngines(), QStringList({"keyboard-us", "rime", "pinyin", "shuangpin"}));
  app().DefaultIni->writeString("InputMethod", "Framework", "none");
  EXPECT_EQ(im::installedEngines(), QStringList());
}

}  // namespace
