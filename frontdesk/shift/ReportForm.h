#pragma once
// What the front desk's read-only report forms share (the handover records, the cashier's
// document and goods reports, a handover's lines): a grid over the report's rows, the buttons of
// their button row, Excel export of the shown rows with the caption as title (黑体 18), and the
// quick table print with the caption as title, the footer "制表日期：" + the business date, A4 and
// a left-aligned title. Esc closes the form; Enter moves to the next control.

#include "core/db/RowSet.h"
#include "core/print/TablePrint.h"
#include "core/ui/WaitCursor.h"

#include <QDialog>
#include <QString>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace till {

namespace ui {
class DataGrid;
}

class TReportForm : public QDialog {
  Q_OBJECT
 public:
  ~TReportForm() override;
  ui::DataGrid* grid() const { return grid_; }
  db::RowSet& rows() { return rows_; }

  // Export and print of the shown rows.
  void exportRows();
  void printRows();
  // What the print gives the table print: the caption as title, the footer, A4, a left-aligned
  // title; portrait and no page header unless the form says otherwise.
  virtual TablePrintOptions printSetup() const;

 protected:
  TReportForm(QWidget* owner, const char* objectName, const QString& caption);
  QPushButton* addButton(const char* name, const QString& text);
  // A titled group of radio buttons, one per item into `buttons`, the first one chosen.
  QGroupBox* addRadioGroup(const char* name, const QString& title, const QStringList& items, QRadioButton** buttons);

  db::RowSet rows_;
  ui::DataGrid* grid_ = nullptr;
};

// The hourglass and a grid that does not repaint while a report is built.
class ReportRun {
 public:
  explicit ReportRun(ui::DataGrid* grid);
  ~ReportRun();
  ReportRun(const ReportRun&) = delete;
  ReportRun& operator=(const ReportRun&) = delete;

 private:
  ui::WaitCursor wait_;
  ui::DataGrid* grid_;
};

}  // namespace till
