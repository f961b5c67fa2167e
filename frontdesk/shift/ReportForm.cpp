/*
 * A base dialog for list reports: a read-only grid named DBGridEh1, fitted to the window by
 * SetupListWindow, plus helpers that make named buttons and radio groups. Export and print both
 * take the window title as their title; printing uses rows_ with the grid's columns. ReportRun
 * turns off the grid's repainting for as long as it lives.
 */
#include "frontdesk/shift/ReportForm.h"

#include "core/AppState.h"
#include "core/keys/KeyFilter.h"
#include "core/sheets/ExcelExport.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/ScreenFit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>

namespace till {

TReportForm::~TReportForm() { ui::DropChildWidgets(this); }

TReportForm::TReportForm(QWidget* owner, const char* objectName, const QString& caption) : QDialog(owner) {
  setObjectName(QLatin1String(objectName));
  setWindowTitle(caption);
  grid_ = new ui::DataGrid(this);
  grid_->setObjectName(QStringLiteral("DBGridEh1"));
  grid_->setReadOnly(true);
  ui::SetupListWindow(this, grid_);
  ui::installEnterToNext(this);
}

QPushButton* TReportForm::addButton(const char* name, const QString& text) {
  auto* b = new QPushButton(text, this);
  b->setObjectName(QLatin1String(name));
  b->setAutoDefault(false);
  return b;
}

// `buttons` must have room for items.size() pointers, and items must not be empty, since the first
// button is checked.
QGroupBox* TReportForm::addRadioGroup(const char* name, const QString& title, const QStringList& items,
                                      QRadioButton** buttons) {
  auto* box = new QGroupBox(title, this);
  box->setObjectName(QLatin1String(name));
  auto* lay = new QHBoxLayout(box);
  for (int i = 0; i < items.size(); ++i) {
    buttons[i] = new QRadioButton(items[i], box);
    lay->addWidget(buttons[i]);
  }
  buttons[0]->setChecked(true);
  return box;
}

void TReportForm::exportRows() { ExportToExcel(grid_, windowTitle(), QStringLiteral("黑体"), 18, this); }

TablePrintOptions TReportForm::printSetup() const {
  TablePrintOptions o;
  o.title = windowTitle();
  // The footer shows the business date in yyyy-MM-dd form.
  o.footer = QStringLiteral("制表日期：") + app().BusinessDate.toString(QStringLiteral("yyyy-MM-dd"));
  o.paperSize = 9;
  o.landscape = false;
  o.titleAlign = 0;
  o.headerAlign = 0;
  return o;
}

void TReportForm::printRows() {
  const TablePrintOptions o = printSetup();
  // Columns come from the grid, so the printout follows the grid's columns.
  PrintDataSet(o.title, o.header, o.footer, rows_, o.paperSize, o.landscape, o.titleAlign, o.headerAlign, this,
               TableColumnsOf(*grid_));
}

// Repainting stays off from construction until the destructor turns it back on, so the grid
// redraws once after a scope's changes.
ReportRun::ReportRun(ui::DataGrid* grid) : grid_(grid) { grid_->setUpdatesEnabled(false); }

ReportRun::~ReportRun() { grid_->setUpdatesEnabled(true); }

}  // namespace till
