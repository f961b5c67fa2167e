#include "core/ui/FormTeardown.h"

#include <QApplication>
#include <QWidget>

namespace till::ui {

void DropChildWidgets(QWidget* form, std::initializer_list<const QObject*> senders) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app) QObject::disconnect(app, nullptr, form, nullptr);
  for (const QObject* s : senders)
    if (s) QObject::disconnect(s, nullptr, form, nullptr);
  for (QObject* o : form->findChildren<QObject*>()) {
    o->disconnect(form);
    o->removeEventFilter(form);
    if (app) app->removeEventFilter(o);  // the form's key previews
  }
  if (QWidget* f = QApplication::focusWidget(); f && form->isAncestorOf(f)) f->clearFocus();
  // One at a time: a child may take a sibling with it.
  while (QWidget* child = form->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
}

}  // namespace till::ui
