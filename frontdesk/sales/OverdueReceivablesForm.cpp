/*
 * Builds the dialog that shows one customer's overdue items and lets the cashier continue or stop
 * the sale. The constructor loads the records first, then binds a read-only grid to the row set
 * and wires the two buttons to accept and reject. ShowOverdueReceivables wraps creation so a read
 * failure becomes a warning and a false result. It shows the dialog only when there is something
 * to show, and done closes the row set however the dialog ends.
 */
#include "frontdesk/sales/OverdueReceivablesForm.h"

#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/rules/Rights.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"
#include "core/ui/ScreenFit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace till::frontdesk {

// A db::DbError thrown by the constructor's load passes out of this call, which is where
// ShowOverdueReceivables catches it.
std::unique_ptr<TFormCX_CQWFKJL> TFormCX_CQWFKJL::CreateForCustomer(QWidget* owner, const QString& customerCode,
                                                                    const QString& customerName) {
  return std::make_unique<TFormCX_CQWFKJL>(owner, customerCode, customerName);
}

TFormCX_CQWFKJL::~TFormCX_CQWFKJL() { ui::DropChildWidgets(this); }

TFormCX_CQWFKJL::TFormCX_CQWFKJL(QWidget* owner, const QString& customerCode, const QString& customerName)
    : QDialog(owner) {
  setWindowTitle(QStringLiteral("客户超期未付款记录") + QStringLiteral("-") + customerName);
  // Loads before any widget exists, so a failed read throws out of the constructor before the grid
  // is bound to the row set.
  list_.load(customerCode);

  auto* lay = new QVBoxLayout(this);
  grid = new ui::DataGrid(this);
  grid->setRowSet(&list_.items());
  grid->setReadOnly(true);
  lay->addWidget(grid);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  btContinue = new QPushButton(QStringLiteral("继续销售(&O)"), this);
  btStop = new QPushButton(QStringLiteral("停止销售(&C)"), this);
  // With auto-default off, Enter in the grid does not press either button. installEnterToNext
  // handles Enter instead.
  for (QPushButton* b : {btContinue, btStop}) {
    b->setAutoDefault(false);
    bottom->addWidget(b);
  }
  lay->addLayout(bottom);
  connect(btContinue, &QPushButton::clicked, this, &QDialog::accept);
  connect(btStop, &QPushButton::clicked, this, &QDialog::reject);

  // Columns, the footer sums and the current row are set up only when there are items. Without
  // any, the dialog is never shown.
  if (hasRecords()) {
    // Without the right the cashier can only stop the sale.
    if (LacksRight(nullptr, QStringLiteral("CQWFKKHXS"))) btContinue->hide();
    list_.items().setCurrentRow(0);
    SetupGridColumns(grid, {});
    SetupGridFooter(grid, QStringLiteral("ID"), QStringLiteral("YJS,EJS,WJS"), false);
  }
  ui::installEnterToNext(this);
  grid->view()->setFocus();
  ui::SetupListWindow(this, grid);
  ui::ResizeOnScreen(this, QSize(980, 360), ui::ScreenFor(owner));
}

// Closes the row set on every way out, whether OK, Esc, the buttons or the window's close button,
// before the dialog finishes.
void TFormCX_CQWFKJL::done(int result) {
  list_.close();
  QDialog::done(result);
}

// Returns false after showing the database error text. A customer with no overdue item returns
// true without opening the window. Otherwise the result is whether the cashier pressed continue.
bool ShowOverdueReceivables(QWidget* owner, const QString& customerCode, const QString& customerName) {
  std::unique_ptr<TFormCX_CQWFKJL> form;
  try {
    form = TFormCX_CQWFKJL::CreateForCustomer(owner, customerCode, customerName);
  } catch (const db::DbError& e) {
    ui::warning(e.text(), QStringLiteral("提示："), owner);
    return false;
  }
  if (!form->hasRecords()) return true;
  return form->exec() == QDialog::Accepted;
}

}  // namespace till::frontdesk
