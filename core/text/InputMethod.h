#pragma once
// The keyboard input method of the boxes that name one: the setting Public/SRF names an engine of
// the desktop's input-method framework (IBus, or Fcitx 5), e.g. "pinyin". A box marked with
// UseInputMethod switches the framework to that engine when it (or a cell editor inside it) gets
// the focus, and back to the engine that was on before when the focus leaves it for a box that is
// not marked. The framework is told through its command-line program (program + arguments, never
// a shell); with no framework in the session, or none answering, nothing happens.
//
// Default.ini, section InputMethod:
//   Framework  "ibus" or "fcitx5"; empty: the one the session names ($QT_IM_MODULE, $GTK_IM_MODULE,
//              $XMODIFIERS); "none": never switch
//   Program    the framework's program (default "ibus", or "fcitx5-remote")
//
//   ui::UseInputMethod(remarkEdit);

#include <QString>
#include <QStringList>

class QWidget;

namespace till::im {

enum class Framework { None, IBus, Fcitx5 };

// The framework of this session (by the settings, then the environment).
Framework sessionFramework();

// The engines installed on this computer, for the settings' list: IBus's `list-engine`; Fcitx 5's
// input methods of the user's profile and of the installed input-method files. Empty without a
// framework.
QStringList installedEngines();

// Marks the box: the engine named by Public/SRF is switched on while the focus is inside it.
void UseInputMethod(QWidget* box);

}  // namespace till::im

namespace till::ui {
using im::UseInputMethod;
}
