#pragma once
// An edit box bound to one field of a row set's row (a form's header row): it shows the field's
// display text and follows every change of the field; typed text goes back into the field when
// the box is left (Enter moves on) or when the form takes pending edits in before it saves. A
// decimal field takes typed numbers through the number-entry rules (an empty text is null; a
// text that is no number, too long or more than the rounding holds is refused with the
// number-entry message); while the cashier types, a number the entry takes already reaches the
// field, so what is computed from it follows each change; a text refused when the box is left
// puts back the value it had before the typing.

#include "core/db/RowSet.h"
#include "core/rules/Numbers.h"

#include <QLineEdit>
#include <QPointer>

namespace till::ui {

class FieldEdit : public QLineEdit {
  Q_OBJECT
 public:
  FieldEdit(db::RowSet& rows, const QString& field, const QString& label, QWidget* parent = nullptr, int row = 0);

  // Shows the field's value again (a typed text that was not taken in is dropped).
  void refresh();
  // Takes the typed text into the field; false (after the message) when it was refused.
  bool commit();
  const QString& fieldName() const { return field_; }

 private:
  bool decimal() const;
  DecimalField entryField() const;  // the field as the number entry checks it

  QPointer<db::RowSet> rows_;
  QString field_;
  QString label_;
  int row_;
  bool setting_ = false;
  bool typing_ = false;  // typed since the last commit: `before_` holds the value before
  QVariant before_;
};

}  // namespace till::ui
