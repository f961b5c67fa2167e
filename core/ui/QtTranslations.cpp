#include "core/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace till::ui {

QtTranslations::QtTranslations(const QLocale& locale, const QString& folder) {
  auto translator = std::make_unique<QTranslator>();
  const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  // "qt_<locale>.qm" names the catalogues of the Qt modules (qtbase, ...) it takes in.
  if (translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), dir) &&
      QCoreApplication::installTranslator(translator.get()))
    translator_ = std::move(translator);
}

// The translator leaves the application as it goes.
QtTranslations::~QtTranslations() = default;

}  // namespace till::ui
