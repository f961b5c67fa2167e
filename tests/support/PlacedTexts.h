#pragma once
// The texts of a laid-out print that do not fit their place on the paper, measured with the fonts
// the print uses at a receipt printer's 203 dots per inch: a text on one row wider than its place
// (less the room a frame keeps), a wrapped text taller than its place, or a place beyond the
// paper's right edge.

#include "core/print/ReportEngine.h"

#include <QFontMetricsF>
#include <QImage>
#include <QStringList>

namespace till::test {

inline QStringList textsOutOfPlace(const report::ReportDocument& doc) {
  constexpr double dpi = 203;
  QImage device(8, 8, QImage::Format_RGB32);
  device.setDotsPerMeterX(int(dpi / 0.0254));
  device.setDotsPerMeterY(int(dpi / 0.0254));
  QStringList out;
  for (int p = 0; p < doc.pageCount(); ++p)
    for (const report::PlacedText& t : doc.pages[size_t(p)].items) {
      if (t.text.isEmpty()) continue;
      QFont font(t.font.family);
      font.setPointSizeF(t.font.size);
      font.setBold(t.font.bold);
      const QFontMetricsF fm(font, &device);
      const double room = t.rect.width() - (t.borders ? 1.6 : 0);
      const bool beyond = t.rect.right() > doc.pageSize(p).width() + 1e-6;
      if (t.wordWrap) {
        const double mm = fm.boundingRect(QRectF(0, 0, room / 25.4 * dpi, 1e6), Qt::TextWordWrap, t.text).height() / dpi * 25.4;
        if (mm > t.rect.height() + 0.05 || beyond)
          out << QStringLiteral("%1 (%2 mm high in %3 mm)").arg(t.text).arg(mm, 0, 'f', 1).arg(t.rect.height(), 0, 'f', 1);
        continue;
      }
      const double mm = fm.horizontalAdvance(t.text) / dpi * 25.4;
      if (mm > room + 0.05 || beyond) out << QStringLiteral("%1 (%2 mm in %3 mm)").arg(t.text).arg(mm, 0, 'f', 1).arg(room, 0, 'f', 1);
    }
  return out;
}

}  // namespace till::test
