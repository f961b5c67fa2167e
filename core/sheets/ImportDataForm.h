#pragma once
// The import dialog "导入外部数据": appends the rows of the sheet "Sheet1" of an Excel workbook
// (".xls" or ".xlsx", with the same mapping and checks) to the rows behind a caller's grid. Which
// sheet column feeds which field is the caller's mapping in GG_IMPORT (one row per target field,
// keyed by the caller's key, e.g. "WLDW" for the member register); a caller without one starts
// from a row per grid column the operator may edit. Only those columns are written: a mapping row
// of another column (saved by someone who may edit more) stops the import. The appended rows stay
// pending in the caller's row set: the caller saves them, with its own checks.
//
//   std::unique_ptr<TFormImportData> f(TFormImportData::CreateForGrid(this, grid, "WLDW"));
//   f->exec();

#include "core/db/RowSet.h"
#include "core/sheets/XlsReader.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class DataGrid;
}

// The value of a sheet cell for a target field: for text fields dates and times as the program
// writes them ("yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss", "hh:mm:ss"), numbers as plain text, and every
// text as a box takes it (TypedText, cut to the field's size); other fields take the cell's value
// as it is and convert it themselves.
QVariant importValue(const QVariant& cell, const db::FieldInfo& field);

// What the dialog decides, without widgets.
class DataImport {
 public:
  struct Column {
    QString field;
    QString title;
  };
  // The columns of a grid the operator may edit (shown, not read-only), in column order: the
  // ones an import offers.
  static QList<Column> editableColumns(const ui::DataGrid& grid);

  DataImport(db::RowSet* target, QList<Column> columns, QString key);

  // Reads the mapping rows of the key; without any, makes one per column (not yet saved).
  void load();
  db::RowSet& mapping() { return mapping_; }
  const QString& key() const { return key_; }

  // "浏览..." once a path is chosen: opens its sheet "Sheet1" with the messages of a missing
  // file, an unreadable workbook and an empty sheet. True when a sheet is open.
  bool openWorkbook(const QString& path, QWidget* parent = nullptr);
  void closeWorkbook();
  bool sheetOpen() const { return sheet_.has_value(); }
  // The open sheet's column names (empty without a sheet).
  QStringList sheetColumns() const;
  // The next sheet row an import reads (rows before it are used up).
  int sheetRow() const { return next_; }

  // "全选" / "全撤": `XZ` of every mapping row.
  void Choice(bool on);
  // "清空定义[&D]": deletes every mapping row (written by a save).
  void clearMapping();
  // "保存定义[&S]": writes the mapping's changes in one transaction, with the messages.
  bool saveMapping(QWidget* parent = nullptr);
  // "导入[&I]": asks, then appends the sheet's remaining rows; messages as it goes. A chosen
  // mapping row whose field is not among the columns offered is refused
  // ("当前行的[<导入项目>]您不能导入！") before any row is added. Returns the number of rows
  // appended.
  int import(QWidget* parent = nullptr);

  // Called with true before rows are appended and with false afterwards (the grid's repaint).
  void setFreeze(std::function<void(bool)> freeze) { freeze_ = std::move(freeze); }

 private:
  db::RowSet* target_;
  QList<Column> columns_;
  QString key_;
  db::RowSet mapping_;
  std::optional<XlsSheet> sheet_;
  int next_ = 0;
  std::function<void(bool)> freeze_;

  bool offers(const QString& field) const;
};

class TFormImportData : public QDialog {
  Q_OBJECT
 public:
  ~TFormImportData() override;
  // The dialog for the rows behind the grid, with the caller's mapping key; owned by `owner`
  // (or by the caller when there is none). The caller shows it with exec().
  static TFormImportData* CreateForGrid(QWidget* owner, ui::DataGrid* grid, const QString& key);

  DataImport& logic() { return logic_; }
  QLineEdit* fileEdit() const { return fileEdit_; }
  ui::DataGrid* mappingGrid() const { return grid_; }

 protected:
  void done(int r) override;

 private:
  TFormImportData(QWidget* owner, ui::DataGrid* target, const QString& key);
  void browse();
  void fillSheetColumns();

  ui::DataGrid* target_;
  DataImport logic_;
  QLineEdit* fileEdit_ = nullptr;
  ui::DataGrid* grid_ = nullptr;
};

}  // namespace till
