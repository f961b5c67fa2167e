#pragma once
// Qt's own texts (the standard buttons of questions, context menus, file dialogs) in the shop's
// language, from the Qt translation files of the system (Debian's qt6-translations-l10n). No
// file is no error: Qt's texts then stay as they are.

#include <QLocale>
#include <QString>

#include <memory>

class QTranslator;

namespace till::ui {

class QtTranslations {
 public:
  // Installs the "qt" catalogue of `locale` from `folder` (the system's Qt translation folder
  // when empty) for as long as the object lives.
  explicit QtTranslations(const QLocale& locale = QLocale(QLocale::Chinese, QLocale::China),
                          const QString& folder = {});
  ~QtTranslations();
  QtTranslations(const QtTranslations&) = delete;
  QtTranslations& operator=(const QtTranslations&) = delete;

  bool loaded() const { return translator_ != nullptr; }

 private:
  std::unique_ptr<QTranslator> translator_;
};

}  // namespace till::ui
