#pragma once
// The program's own pictures, drawn when asked for rather than carried as files: the title panel
// of the ticket windows ("qtxs_<n>" the sales title, "qtth_<n>" the return title, "logo_pos_<n>"
// the mark at the right, "qt_bkg" the panel's background) and the login picture
// ("logo_login_<n>"), n being the appearance variant (SoftType), which gives the colours.

#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

namespace till::ui {

// The picture of that name, drawn `scale` times its size (a window grown on a wide screen), or a
// null picture for a name the program has none of.
QPixmap ProgramImage(const QString& name, double scale = 1.0);
// The property of a label that shows a program picture: the picture's name.
inline constexpr const char* kProgramImageProperty = "tillProgramImage";

// The title panel of a ticket window: the picture `leftImage` (+ variant), the banner `title`
// right of it, the till's mark at the right end, on the panel's background.
QWidget* MakeTitlePanel(QWidget* parent, QLabel* title, const QString& leftImage, int variant);

}  // namespace till::ui
