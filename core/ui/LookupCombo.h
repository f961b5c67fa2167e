#pragma once
// The lookup combo: a box that holds a key value (a code) and shows the matching row's text,
// with a table of the list's rows as its pop-up. Typed text chooses the row whose text or key it
// names; a key the list does not hold is kept and shown as it is.

#include "core/db/RowSet.h"
#include "core/db/RowSetModel.h"

#include <QComboBox>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>

class QTableView;

namespace till::ui {

class LookupCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit LookupCombo(QWidget* parent = nullptr);

  // The list: its rows, the key field, the fields the pop-up shows and the field whose text the
  // box shows (empty: the first shown field). An editable box is made editable before this.
  void setList(db::RowSet* list, const QString& keyField, const QStringList& shownFields,
               const QString& textField = {});
  db::RowSet* list() const { return list_; }

  QVariant keyValue() const { return key_; }
  void setKeyValue(const QVariant& key);
  // The row of the key in the list, -1 when it holds none.
  int keyRow() const;
  QTableView* popupTable() const { return table_; }
  // How a typed text finds its row of the list (-1 none); without one, the text must be a row's
  // shown text or key, whole.
  void setRowOfTypedText(std::function<int(const QString&)> rowOf) { rowOfTyped_ = std::move(rowOf); }

 signals:
  void keyValueChanged(const QVariant& key);

 private:
  void rowChosen(int row);
  void textTyped();
  int rowOfKey(const QVariant& key) const;

  QPointer<db::RowSet> list_;
  db::RowSetModel* model_ = nullptr;
  QTableView* table_ = nullptr;
  QString keyField_;
  int textColumn_ = -1;
  QVariant key_;
  bool setting_ = false;
  std::function<int(const QString&)> rowOfTyped_;
};

}  // namespace till::ui
