#pragma once
// The hot-key editor "热键(快捷键)定义": the rows of GG_KEY_HOT of one range (or all), their
// modifiers and key, saved under the right SetupHotKey. Rows are neither added nor removed here.
// The window's class TFormHotKeyDef keeps the form's code, the name the back office knows it by.

#include "core/db/RowSet.h"

#include <QDialog>
#include <QString>

#include <map>

class QPushButton;

namespace till {

namespace ui {
class DataGrid;
class LookupCombo;
}  // namespace ui

// What the editor decides, without widgets.
class HotKeyDefEditor {
 public:
  HotKeyDefEditor();

  // The list of ranges: the print-format kinds of GG_PZ (ID below 80) and the four built-in
  // rows ("%" 全部, QCKCD, QCWLD, QCKMD), by ID, with `MC` = FullName followed by Attribute.
  db::RowSet& ranges() { return ranges_; }
  // GG_KEY_LIST by XH.
  db::RowSet& keyList() { return keyList_; }
  // The rows of GG_KEY_HOT whose range holds the value ("%": every row), by XH.
  db::RowSet& keys() { return keys_; }

  // The range box's entry for a document form's range key ("CLD_POS" is listed as "CLD").
  static QString listedRange(const QString& rangeKey);

  // Opens the lists on the form's range key.
  void load(const QString& range);
  void setRange(const QString& range);
  const QString& range() const { return range_; }
  // The name of a virtual key in the key list, empty when it lists none.
  QString keyName(const QVariant& keyValue) const;

  // "保存[&S]": the right SetupHotKey once per dialog, then every changed row in one transaction.
  bool save(QWidget* window);
  // Esc / "退出[&E]": with unsaved changes asks, and No keeps the dialog open.
  bool canClose(QWidget* window);

 private:
  void recompute(int row);

  db::RowSet ranges_;
  db::RowSet keyList_;
  db::RowSet keys_;
  std::map<qint64, QString> names_;
  QString range_;
  bool rightPassed_ = false;
};

class TFormHotKeyDef : public QDialog {
  Q_OBJECT
 public:
  // CreateForRange: the editor opened on a form's range key.
  TFormHotKeyDef(QWidget* owner, const QString& rangeKey);
  ~TFormHotKeyDef() override;

  HotKeyDefEditor& editor() { return editor_; }
  ui::DataGrid* grid() const { return grid_; }
  ui::LookupCombo* rangeBox() const { return rangeBox_; }
  QPushButton* printButton() const { return btPrint_; }
  QPushButton* exportButton() const { return btExport_; }

  void reject() override;

 private:
  HotKeyDefEditor editor_;
  ui::DataGrid* grid_ = nullptr;
  ui::LookupCombo* rangeBox_ = nullptr;
  QPushButton* btPrint_ = nullptr;
  QPushButton* btExport_ = nullptr;
};

}  // namespace till
