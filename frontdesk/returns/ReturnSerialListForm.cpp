/*
 * Shows a SerialEntryList as a modal dialog. A range panel, visible only in batch mode, feeds
 * FillRange and DeleteAll. An editable grid shows the list's rows, with a navigator and an OK
 * button below it. The grid's open edit is committed before any action that reads or changes the
 * rows. CreateForSerials hands back the list's serials only when the dialog was accepted.
 */
#include "frontdesk/returns/ReturnSerialListForm.h"

#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/ScreenFit.h"
#include "frontdesk/returns/DialogKeys.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

// These buttons never take focus, so the grid keeps the keyboard for scanning.
QPushButton* pickerButton(const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setAutoDefault(false);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

TFormInputCHKH1::~TFormInputCHKH1() { ui::DropChildWidgets(this); }

TFormInputCHKH1::TFormInputCHKH1(const QString& firstSerial, const QString& mode, QWidget* owner)
    : QDialog(owner), list_(firstSerial, mode, this) {
  setWindowTitle(u"[串号.卡号]输入窗口"_s);
  auto* lay = new QVBoxLayout(this);

  panelRange = new QWidget(this);
  auto* range = new QHBoxLayout(panelRange);
  range->setContentsMargins(0, 0, 0, 0);
  Edit_Start = new QLineEdit(panelRange);
  Edit_Start->setObjectName(u"Edit_Start"_s);
  Edit_End = new QLineEdit(panelRange);
  Edit_End->setObjectName(u"Edit_End"_s);
  btFill = pickerButton(u"批量输入(&I)"_s, panelRange);
  btDeleteAll = pickerButton(u"全部删除(&D)"_s, panelRange);
  range->addWidget(new QLabel(u"起始串号(F1)："_s, panelRange));
  range->addWidget(Edit_Start, 1);
  range->addWidget(new QLabel(u"截止串号(F2)："_s, panelRange));
  range->addWidget(Edit_End, 1);
  range->addWidget(btFill);
  range->addWidget(btDeleteAll);
  lay->addWidget(panelRange);
  // The range panel is shown only in batch mode.
  panelRange->setVisible(list_.batchMode());

  grid = new ui::DataGrid(this);
  grid->setRowSet(&list_.rows(), {ui::gridColumn(u"XH"_s, u"序号"_s, 50),
                                  ui::gridColumn(u"CHKH"_s, list_.rows().field(1).label, 320, true)});
  grid->setColumnReadOnly(0, true);
  grid->setAllowAppend(true);
  grid->setAllowDelete(true);
  // Enter takes the serial in and moves on like Tab: the next row, or past the last one a new
  // row for the next scan.
  grid->setEnterHandler([this] {
    CommitGridEdit(grid);
    db::RowSet& rows = list_.rows();
    int row = grid->currentRow();
    // With no current row Enter is used up and nothing moves.
    if (row < 0) return true;
    if (row + 1 < rows.rowCount()) ++row;
    else if (!rows.text(row, u"CHKH"_s).isEmpty()) row = list_.AppendRow();
    grid->setCurrentCell(row, 1);
    return true;
  });
  lay->addWidget(grid, 1);

  // The navigator moves the cursor, adds a row at the end and deletes the current one unasked.
  navigator = new RecordNavigator(this, true, {u"首行"_s, u"上行"_s, u"下行"_s, u"尾行"_s, u"增加"_s, u"删除"_s});
  ConnectNavigatorMoves(navigator, grid);
  // Insert always appends at the end, whatever row the cursor is on.
  connect(navigator, &RecordNavigator::insertRow, this, [this] {
    CommitGridEdit(grid);
    grid->setCurrentCell(list_.AppendRow(), 1);
    grid->view()->setFocus();
  });
  connect(navigator, &RecordNavigator::deleteRow, this, [this] {
    CommitGridEdit(grid);
    // The list renumbers the rows after the delete through its rowsRemoved handler.
    if (grid->currentRow() >= 0) list_.DeleteRow(grid->currentRow());
  });
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(navigator);
  bottom->addStretch();
  btOK = pickerButton(u"确定(&O)"_s, this);
  bottom->addWidget(btOK);
  lay->addLayout(bottom);

  connect(btOK, &QPushButton::clicked, this, &TFormInputCHKH1::confirm);
  connect(btFill, &QPushButton::clicked, this, [this] {
    // After a refusal with both fields filled, focus goes back to the start field; with an empty
    // field nothing happens and focus stays.
    if (!list_.FillRange(Edit_Start->text(), Edit_End->text()) && !Edit_Start->text().isEmpty() &&
        !Edit_End->text().isEmpty())
      Edit_Start->setFocus();
  });
  connect(btDeleteAll, &QPushButton::clicked, this, [this] { list_.DeleteAll(); });

  new DialogKeys(this, [this](QKeyEvent* k) { return ownKey(k); });
  ui::FitDialogToScreen(this, {460, 360});
  grid->setCurrentCell(0, 1);
  grid->view()->setFocus();
}

void TFormInputCHKH1::confirm() {
  CommitGridEdit(grid);  // the cell being edited is taken in first
  // Confirm drops blank rows and always returns true, so OK always closes the dialog as accepted.
  if (list_.Confirm()) accept();
}

bool TFormInputCHKH1::ownKey(QKeyEvent* k) {
  switch (k->key()) {
    // '+' does the same as the OK button.
    case Qt::Key_Plus:
      confirm();
      return true;
    case Qt::Key_F3:
      grid->view()->setFocus();
      return true;
    case Qt::Key_F1:
    case Qt::Key_F2:
      // Outside batch mode F1 and F2 are not handled here, because the range fields are hidden.
      if (!list_.batchMode()) return false;
      (k->key() == Qt::Key_F1 ? Edit_Start : Edit_End)->setFocus();
      return true;
    default: return false;
  }
}

// `serials` is written only when the dialog was accepted; on false it keeps its old contents.
bool TFormInputCHKH1::CreateForSerials(QWidget* owner, const QString& firstSerial, const QString& mode,
                                       QStringList& serials) {
  TFormInputCHKH1 form(firstSerial, mode, owner);
  if (form.exec() != QDialog::Accepted) return false;
  serials = form.list().serials();
  return true;
}

}  // namespace till::frontdesk
