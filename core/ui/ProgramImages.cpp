/*
 * Draws the program's pictures in code with QPainter instead of loading them. ProgramImage maps a
 * name to a drawing routine: it matches a prefix and a one-digit variant, and the variant picks
 * the colours. MakeTitlePanel lays out two such pictures around a caller's title label. Each
 * routine draws in fixed design units on a painter scaled by the same factor as the pixmap, so the
 * shapes grow with the picture. The panel's labels keep their picture's name in a property, so the
 * picture can be drawn again at another scale.
 */
#include "core/ui/ProgramImages.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

namespace till::ui {

namespace {

// The appearance variants' colours: blue for 0 and 1, silver for 2 (as the skins have them).
struct Colours {
  QColor dark, light;
};
// Any variant other than 2, including out-of-range ones, takes the blue pair.
Colours coloursOf(int variant) {
  if (variant == 2) return {QColor(0x6b, 0x6b, 0x6b), QColor(0xe6, 0xe6, 0xe6)};
  return {QColor(0x2f, 0x5f, 0x9e), QColor(0xcf, 0xdf, 0xf2)};
}

QPixmap canvas(QSize size) {
  QPixmap p(size);
  // Starts transparent, so the rounded corners and the area around the slip show what lies
  // beneath; background and loginPicture skip this because they paint every pixel.
  p.fill(Qt::transparent);
  return p;
}

QFont boldFont(int pixels) {
  QFont f(QStringLiteral("WenQuanYi Micro Hei"));
  f.setPixelSize(pixels);
  f.setBold(true);
  return f;
}

QSize scaled(QSize size, double scale) {
  // Rounds rather than truncates: 150×40 at scale 1.25 gives 188×50, since 187.5 rounds up.
  return {int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale))};
}

// A title plate: the window's name in white on a rounded plate of the variant's colour.
QPixmap titlePlate(const QString& title, const Colours& c, double scale) {
  QPixmap p = canvas(scaled({150, 40}, scale));
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // From here on the drawing is in 150×40 design units, whatever the pixmap's real size.
  g.scale(scale, scale);
  QLinearGradient fill(0, 0, 0, 40);
  fill.setColorAt(0, c.dark.lighter(130));
  fill.setColorAt(1, c.dark);
  g.setBrush(fill);
  g.setPen(Qt::NoPen);
  g.drawRoundedRect(QRectF(1, 2, 148, 36), 8, 8);
  g.setPen(Qt::white);
  g.setFont(boldFont(20));
  g.drawText(QRect(0, 0, 150, 40), Qt::AlignCenter, title);
  return p;
}

// The till's mark: a receipt slip with its lines and a torn edge.
QPixmap tillMark(const Colours& c, int height) {
  // The design is 44×40, scaled to the requested height: height 50 gives s = 1.25 and a width of
  // 55. The width truncates rather than rounds.
  const double s = height / 40.0;
  QPixmap p = canvas({int(44 * s), height});
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.scale(s, s);
  QPainterPath slip;
  slip.moveTo(10, 4);
  slip.lineTo(34, 4);
  slip.lineTo(34, 34);
  // The torn bottom edge: four teeth stepping left by 6 from x=34, each dipping to y=37 and back
  // to 34. The last one ends at x=10, the slip's bottom-left corner.
  for (int i = 0; i < 4; ++i) {
    slip.lineTo(31 - 6 * i, 37);
    slip.lineTo(28 - 6 * i, 34);
  }
  slip.lineTo(10, 34);
  slip.closeSubpath();
  g.setPen(QPen(c.dark, 1.5));
  g.setBrush(Qt::white);
  g.drawPath(slip);
  g.setPen(QPen(c.dark, 2));
  for (int y : {11, 17, 23}) g.drawLine(14, y, 30, y);
  g.setPen(QPen(c.dark.darker(120), 2.5));
  g.drawLine(22, 27, 30, 27);
  return p;
}

QPixmap background(const Colours& c) {
  // An 8×48 strip with no transparent fill, since the gradient covers it. As a palette brush it
  // tiles, so only its vertical gradient shows.
  QPixmap p(8, 48);
  QPainter g(&p);
  QLinearGradient fill(0, 0, 0, 48);
  fill.setColorAt(0, c.light.lighter(108));
  fill.setColorAt(1, c.light);
  g.fillRect(p.rect(), fill);
  return p;
}

QPixmap loginPicture(const Colours& c, double scale) {
  QPixmap p(scaled({420, 120}, scale));
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.scale(scale, scale);
  QLinearGradient fill(0, 0, 420, 120);
  fill.setColorAt(0, c.dark);
  fill.setColorAt(1, c.dark.lighter(150));
  g.fillRect(QRect(0, 0, 420, 120), fill);
  // White is passed as the mark's dark colour, so it draws white on the variant's gradient. The
  // painter's scale enlarges the 80-high mark with everything else.
  g.drawPixmap(24, 20, tillMark({Qt::white, c.light}, 80));
  g.setPen(Qt::white);
  g.setFont(boldFont(34));
  g.drawText(QRect(120, 0, 290, 120), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("前台收银"));
  return p;
}

}  // namespace

QPixmap ProgramImage(const QString& name, double scale) {
  // Compiled once. It takes exactly one digit, so a variant of 10 or more, or any extra text,
  // gives no match.
  static const QRegularExpression pattern(QStringLiteral("^(qtxs_|qtth_|logo_pos_|logo_login_)(\\d)$"));
  // The background ignores variants and always uses variant 0's colours.
  if (name == u"qt_bkg") return background(coloursOf(0));
  const QRegularExpressionMatch m = pattern.match(name);
  if (!m.hasMatch()) return {};
  const QString kind = m.captured(1);
  const Colours c = coloursOf(m.captured(2).toInt());
  if (kind == u"qtxs_") return titlePlate(QStringLiteral("前台销售"), c, scale);
  if (kind == u"qtth_") return titlePlate(QStringLiteral("销售退货"), c, scale);
  // The mark takes a height rather than a factor: 40 design pixels times the scale, rounded.
  if (kind == u"logo_pos_") return tillMark(c, int(std::lround(40 * scale)));
  // Only the logo_login_ prefix is left once the three checks above fail.
  return loginPicture(c, scale);
}

QWidget* MakeTitlePanel(QWidget* parent, QLabel* title, const QString& leftImage, int variant) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QStringLiteral("panelTitle"));
  panel->setAutoFillBackground(true);
  QPalette p = panel->palette();
  // Drawn at scale 1 and given no picture property, so a later rescale leaves the tiled background
  // as it is.
  p.setBrush(QPalette::Window, QBrush(ProgramImage(QStringLiteral("qt_bkg"))));
  panel->setPalette(p);
  auto* lay = new QHBoxLayout(panel);
  lay->setContentsMargins(2, 2, 2, 2);
  const auto picture = [panel](const QString& name, const char* objectName) {
    auto* l = new QLabel(panel);
    l->setObjectName(QLatin1String(objectName));
    l->setProperty(kProgramImageProperty, name);  // drawn again when the window grows
    l->setPixmap(ProgramImage(name));
    return l;
  };
  // The variant digit is appended to leftImage, so a variant above 9 names no picture and the
  // label stays empty.
  lay->addWidget(picture(leftImage + QString::number(variant), "Image_Title"));
  title->setParent(panel);
  title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The panel takes over `title`; its stretch of 1 gives it the spare width, while the pictures
  // keep their own size.
  lay->addWidget(title, 1);
  lay->addWidget(picture(QStringLiteral("logo_pos_") + QString::number(variant), "Image_Logo"));
  return panel;
}

}  // namespace till::ui
