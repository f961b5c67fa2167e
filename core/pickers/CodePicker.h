#pragma once
// The code-table picker without widgets: the rows of one simple code table (BM, MC, JP, QY_FLAG),
// the filter over them (编码 begins with the text, 名称 and 简拼 contain it), the editor of the
// table (a new row takes the next free code, a typed code in use is refused, the name fills the
// initials, the batch is saved in one transaction) and the choice. The colour picker
// (core/pickers/ColourPicker.h) is this picker over BM_YS with the stock of one goods item per
// colour.

#include "core/pickers/PickerLogic.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace till {

// The code tables a picker may open: configurations, origins, brands, units, colours and
// phone-plan types. Any other name is refused (DbError Usage), so no table name from elsewhere
// ever reaches the SQL.
const QStringList& CodeTables();
bool IsCodeTable(const QString& table);

class CodeTablePicker : public SmallPicker {
 public:
  struct Options {
    QString table;
    QString codeTemplate = QStringLiteral("01");  // the first code of an empty table
    bool activeOnly = false;                      // only rows with QY_FLAG "T"
  };
  explicit CodeTablePicker(Options options);

  // The column widths (in characters: 10, 50, 10, 1, replaced by those of GG_TB_MX for the
  // table) and the rows, ordered by code.
  virtual void open();
  const QString& table() const { return options_.table; }
  int widthOf(const QString& column) const { return widths_.value(column.toUpper(), 10); }

  bool editable() const override { return true; }
  // A new row at the end with the next free code after the last row's code and QY_FLAG "T";
  // -1 when refused (silently, when the list is read-only).
  int insertRow() override;
  // Refused (by CheckCodeInUse's message) while other rows use the stored code (CodeReferencesOf).
  bool deleteRow(int row) override;
  // "保存[&S]": every row needs a code and a name (the first that lacks one is failedRow()), then
  // the batch is written in one transaction, in which a changed or deleted code that other rows
  // use refuses the save; a failure keeps the edits and says why.
  bool save() override;
  int failedRow() const override { return failedRow_; }
  // "简拼[&J]": the initials of every row again, written with the batch under the save's tests.
  bool regenerateInitials() override;
  // Closing with unsaved changes asks; false keeps the picker open.
  bool canClose() override;

 protected:
  db::Rows readRows();

 private:
  // What the save and the initials test before they write and inside their transaction.
  bool mayWrite();
  void checkWriting(db::Database& db) const;

  Options options_;
  QMap<QString, int> widths_;
  int failedRow_ = -1;
};

}  // namespace till
