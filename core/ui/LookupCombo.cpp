/*
 * Binds a combo box to a row set through a read-only RowSetModel shown in a table pop-up, with
 * key_ as the state everything follows. Choosing a row, typing a text and resetting the model all
 * end in setKeyValue. It finds the key's row, then selects it or shows the key as text, and emits
 * keyValueChanged only when the key changed. setting_ is raised while the box moves its own index,
 * so the activated and editingFinished handlers ignore those moves.
 */
#include "core/ui/LookupCombo.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

namespace till::ui {

LookupCombo::LookupCombo(QWidget* parent) : QComboBox(parent) {
  setInsertPolicy(QComboBox::NoInsert);
  table_ = new QTableView(this);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  setView(table_);
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int row) { rowChosen(row); });
}

void LookupCombo::setList(db::RowSet* list, const QString& keyField, const QStringList& shownFields,
                          const QString& textField) {
  // Raised so the index changes from swapping the model are not taken as a choice.
  setting_ = true;
  list_ = list;
  keyField_ = keyField;
  db::RowSetModel* old = model_;
  model_ = new db::RowSetModel(list, this);
  model_->setReadOnly(true);
  // The new model is installed before the old one is deleted, so the box never refers to a freed
  // model.
  setModel(model_);
  delete old;
  // After the rows are reloaded, the same key is looked up again and its new row is selected.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { setKeyValue(key_); });
  const QString text = textField.isEmpty() && !shownFields.isEmpty() ? shownFields.first() : textField;
  textColumn_ = model_->columnOf(text);
  // When the text field is not found (-1), column 0 is shown, while textTyped then matches keys
  // only.
  setModelColumn(std::max(textColumn_, 0));
  for (int c = 0; c < model_->columnCount(); ++c) {
    const db::FieldInfo& field = list->field(c);
    bool shown = false;
    // Names are compared case-insensitively, and every column not listed in shownFields is hidden
    // in the pop-up.
    for (const QString& f : shownFields) shown = shown || field.name.compare(f, Qt::CaseInsensitive) == 0;
    table_->setColumnHidden(c, !shown);
    // The lists' codes and names carry no titles of their own.
    if (shown && field.label.isEmpty()) {
      if (field.name.compare(u"BM", Qt::CaseInsensitive) == 0) model_->setColumnTitle(c, QStringLiteral("编码"));
      else if (field.name.compare(u"MC", Qt::CaseInsensitive) == 0) model_->setColumnTitle(c, QStringLiteral("名称"));
    }
  }
  table_->setMinimumWidth(table_->horizontalHeader()->length() + 4);
  // UniqueConnection keeps a second call to setList from connecting the handler twice.
  if (isEditable()) connect(lineEdit(), &QLineEdit::editingFinished, this, &LookupCombo::textTyped, Qt::UniqueConnection);
  setting_ = false;
  // Shows the current key against the new list.
  setKeyValue(key_);
}

int LookupCombo::rowOfKey(const QVariant& key) const {
  // A null key, no list or a missing key field gives -1 without searching.
  if (!list_ || key.isNull() || !list_->hasField(keyField_)) return -1;
  return list_->find(keyField_, key);
}

int LookupCombo::keyRow() const { return rowOfKey(key_); }

void LookupCombo::setKeyValue(const QVariant& key) {
  // Compared before key_ is overwritten, so setting the same key again emits nothing.
  const bool changed = !db::sameValue(key, key_);
  key_ = key;
  const int row = rowOfKey(key);
  setting_ = true;
  setCurrentIndex(row);
  if (row < 0) {
    // A key the list does not hold: shown as it is.
    if (isEditable()) setEditText(key.toString());
    else setPlaceholderText(key.toString());
  }
  setting_ = false;
  if (changed) emit keyValueChanged(key_);
}

void LookupCombo::rowChosen(int row) {
  // Ignores the box's own index changes and any row outside the list.
  if (setting_ || !list_ || row < 0 || row >= list_->rowCount()) return;
  setKeyValue(list_->value(row, keyField_));
}

void LookupCombo::textTyped() {
  if (setting_ || !list_) return;
  const QString typed = currentText().trimmed();
  if (rowOfTyped_) {
    // An empty text or a row the finder does not place (-1 or past the end) keeps the current key,
    // and its text is shown again.
    const int row = typed.isEmpty() ? -1 : rowOfTyped_(typed);
    setKeyValue(row >= 0 && row < list_->rowCount() ? list_->value(row, keyField_) : key_);
    return;
  }
  for (int r = 0; r < list_->rowCount(); ++r) {
    const QString text = textColumn_ >= 0 ? list_->displayText(r, textColumn_) : QString();
    // Matches the shown text or the key case-insensitively and takes the first row in list order:
    // with key "A01", typing "a01" chooses that row.
    if (text.compare(typed, Qt::CaseInsensitive) == 0 || list_->text(r, keyField_).compare(typed, Qt::CaseInsensitive) == 0) {
      setKeyValue(list_->value(r, keyField_));
      return;
    }
  }
  setKeyValue(key_);  // nothing matched: back to the key's own text
}

}  // namespace till::ui
