#pragma once
// The first thing every form's destructor does. A form's slots and filters read its members (the
// logic, the row sets its grids show), and those are gone before QWidget's destructor hides the
// window and deletes the child widgets; hiding moves the focus, a box that is left emits
// editingFinished, and a slot would run on the half-destroyed form. So, while the form is still
// whole: every connection into it from the application, from the given outside senders (the
// logic's row sets) and from its own descendants is cut, it stops filtering their events and its
// key previews stop filtering the application's, the focus leaves it, and its child widgets are
// deleted. Calling it again does nothing more. In a form class with subclasses, a subclass whose
// own members its slots reach calls it in its own destructor too.

#include <initializer_list>

class QObject;
class QWidget;

namespace till::ui {

void DropChildWidgets(QWidget* form, std::initializer_list<const QObject*> senders = {});

}  // namespace till::ui
