#pragma once
// What a test's action prints on the default printer (report::NewPrinter): while it runs, a PDF
// printer of the test's own stands in for the computer's. A window the action opens instead (a
// print preview) is closed again and counts as nothing printed.

#include "core/print/ReportEngine.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QPrinter>
#include <QRegularExpression>
#include <QSizeF>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace till::test {

// A PDF gives its page sizes in whole points: a size read back is this close to the one printed.
inline constexpr double kPdfPointMm = 25.4 / 72;

// The page sizes of a PDF in millimetres, page by page (its MediaBoxes).
inline std::vector<QSizeF> pdfPageSizes(const QString& path) {
  static const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"));
  std::vector<QSizeF> sizes;
  const QString pdf = QString::fromLatin1(readFileBytes(path));
  for (auto it = box.globalMatch(pdf); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    sizes.emplace_back(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72);
  }
  return sizes;
}

struct Printed {
  int jobs = 0;                // print jobs the action started
  std::vector<QSizeF> pages;   // the pages of all of them, in millimetres
  bool windowShown = false;
};

inline Printed printedBy(const std::function<void()>& act) {
  QTemporaryDir dir;
  Printed out;
  report::setPrinterFactory([&dir, &out] {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(dir.filePath(QStringLiteral("job%1.pdf").arg(++out.jobs)));
    return printer;
  });
  QTimer close;
  close.setSingleShot(true);
  QObject::connect(&close, &QTimer::timeout, [&out] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      out.windowShown = true;
      w->close();
    }
  });
  close.start(0);
  act();
  report::setPrinterFactory(nullptr);
  for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
    for (const QSizeF& size : pdfPageSizes(dir.filePath(f))) out.pages.push_back(size);
  return out;
}

}  // namespace till::test
