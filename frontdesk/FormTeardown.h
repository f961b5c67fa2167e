#pragma once
// A form that keeps its logic (and the row sets its grids show) as a member loses that member
// before its child widgets: deleting the children first, with their signals to the form cut,
// keeps a box that loses the focus while it goes from reaching the logic that is gone.

#include <QObject>
#include <QWidget>

namespace till::frontdesk {

inline void DropChildWidgets(QWidget* form) {
  for (QObject* child : form->children()) child->disconnect(form);
  qDeleteAll(form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

}  // namespace till::frontdesk
