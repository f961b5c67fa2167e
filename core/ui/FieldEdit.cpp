/*
 * A line edit tied to one field of one row of a row set. It shows the field's display text and
 * reloads when that cell changes or the rows reset. Decimal and float fields take each number the
 * entry accepts while typing, keeping the value from before the first keystroke so that a refused
 * final entry can put it back. Other fields are written only when editing finishes; `setting_`
 * marks the box's own writes.
 */
#include "core/ui/FieldEdit.h"

#include "core/rules/Numbers.h"
#include "core/text/TypedText.h"

namespace till::ui {

FieldEdit::FieldEdit(db::RowSet& rows, const QString& field, const QString& label, QWidget* parent, int row)
    : QLineEdit(parent), rows_(&rows), field_(field), label_(label), row_(row) {
  connect(&rows, &db::RowSet::valueChanged, this, [this](int r, int col) {
    // Skipped while `setting_` is on, so the box's own writes do not reload its text mid-typing
    // and clear `typing_`.
    if (r == row_ && rows_ && col == rows_->fieldIndex(field_) && !setting_) refresh();
  });
  connect(&rows, &db::RowSet::reset, this, &FieldEdit::refresh);
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    // A number the entry takes reaches the field at once; anything else (also a number its
    // digits, the rounding or the field's range refuse) waits for the box to be left.
    if (!decimal() || !rows_ || row_ >= rows_->rowCount()) return;
    double v = 0;
    if (!NumberEntryRefusal(entryField(), text, label_, v).isEmpty()) return;
    // `before_` is taken only at the first accepted keystroke; `refresh` clears `typing_` for the
    // next edit.
    if (!typing_) {
      before_ = rows_->value(row_, field_);
      typing_ = true;
    }
    setting_ = true;
    rows_->setValue(row_, field_, text.isEmpty() ? QVariant() : QVariant(v));
    setting_ = false;
  });
  connect(this, &QLineEdit::editingFinished, this, [this] {
    if (!isReadOnly()) commit();
  });
  refresh();
}

bool FieldEdit::decimal() const {
  if (!rows_ || !rows_->hasField(field_)) return false;
  const db::FieldType t = rows_->field(field_).type;
  return t == db::FieldType::Decimal || t == db::FieldType::Float;
}

DecimalField FieldEdit::entryField() const {
  DecimalField f;
  f.displayLabel = label_;
  const db::FieldInfo& info = rows_->field(field_);
  // Decimal fields use their own number of decimals; float fields allow 4.
  f.size = info.type == db::FieldType::Decimal ? info.decimals : 4;
  f.range = rows_->numberRange(row_, rows_->fieldIndex(field_));
  return f;
}

void FieldEdit::refresh() {
  typing_ = false;
  if (!rows_ || row_ >= rows_->rowCount() || !rows_->hasField(field_)) {
    setText(QString());
    return;
  }
  // The box holds what its column holds.
  const db::FieldInfo& f = rows_->field(field_);
  if (f.type == db::FieldType::Text && f.size > 0 && maxLength() != f.size) setMaxLength(f.size);
  setText(rows_->displayText(row_, rows_->fieldIndex(field_)));
}

bool FieldEdit::commit() {
  if (!rows_ || row_ >= rows_->rowCount() || isReadOnly()) return true;
  const QString typed = text().trimmed();
  if (decimal()) {
    double value = 0;
    // A true result counts as a refusal here: any live-typed value is undone and the field's text
    // shows again.
    if (ParseNumber(entryField(), typed, label_, value)) {
      if (typing_) {
        setting_ = true;
        rows_->setValue(row_, field_, before_);
        setting_ = false;
      }
      refresh();
      return false;
    }
    setting_ = true;
    rows_->setValue(row_, field_, typed.isEmpty() ? QVariant() : QVariant(value));
    setting_ = false;
  } else {
    const QString t = TypedText(text(), rows_->field(field_).size);
    setting_ = true;
    rows_->setValue(row_, field_, t);
    setting_ = false;
  }
  refresh();
  return true;
}

}  // namespace till::ui
