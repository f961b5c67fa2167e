#pragma once
// The key-handling contract of the document forms (sales ticket, return ticket, split-off,
// replenishment, top-up, points redemption): every key-down is looked up in the form's hot keys
// first; an action runs when the form serves it and the document's state allows it; the key of
// an action never reaches the focused control; Enter moves on only when it was no hot key.

#include "core/keys/HotKeys.h"
#include "core/keys/KeyFilter.h"

#include <QDialog>
#include <QString>

namespace till {

// The document forms and their keys: hot-key range, own print-format kind (action 421) and the
// kind whose numbers 701/702 step through.
enum class DocumentForm { SalesTicket, ReturnTicket, SplitOff, Replenishment, TopUp, Redemption };

struct DocumentFormKeys {
  const char* rangeKey;
  const char* printKind;
  const char* neighbourKind;
};
const DocumentFormKeys& documentFormKeys(DocumentForm f);

// The action numbers shared by the document forms.
namespace action {
enum : int {
  FocusDocNo = 101, FocusDate = 102, FocusDept = 111, FocusCustomer = 121, FocusHandler = 161,
  FocusSalesperson = 162, FocusSaleType = 171, FocusTopUpType = 172, FocusSplitGoods = 201,
  FocusSplitSerial = 202, FocusSplitQuantity = 203, FocusEntryBox = 301, FocusReduction = 311,
  FocusTopUpAmount = 333, FocusPaymentMethod = 341, FocusRemark = 352, FocusLines = 361,
  ChoosePartner = 401, ChooseGoods = 402, ChooseColor = 403, ChooseSerial = 405, GoodsPictures = 406,
  SearchLines = 407, MemberCard = 408, WholeDiscount = 409, StockByDept = 410, PrintFormatSetup = 421,
  PriceSignOff = 430, ScreenLock = 490, CashDrawer = 491, Audit = 501, CancelAudit = 502, PayExact = 600,
  Finalize = 601, Hold = 602, Retrieve = 603, Print = 604, PreviousDocument = 701, NextDocument = 702,
  DeleteLine = 801,
};
}

// When an action may run: in any state; while a document is open (audited or not); while it is
// open and not audited (editing); while it is open and audited (only the cancel-audit).
enum class ActionState { Any, Open, Editing, Audited };

// The state of an action number; nullopt-like `known` false for a number no form serves.
struct ActionInfo {
  bool known = false;
  ActionState state = ActionState::Editing;
};
ActionInfo actionInfo(int xh);
// True when the form serves the action number (the table of actions).
bool formServesAction(DocumentForm f, int xh);
// True when an action in this state may run on a document that is (not) open and (not) audited.
bool actionAllowed(int xh, bool documentOpen, bool audited);

// What a document form tells the key handling.
class DocumentKeyHost {
 public:
  virtual ~DocumentKeyHost() = default;
  virtual DocumentForm documentForm() const = 0;
  // The header is open (a document is shown).
  virtual bool documentOpen() const = 0;
  // The shown document is audited (`SH` "T").
  virtual bool documentAudited() const = 0;
  // Runs an action the form serves, once the state allowed it.
  virtual void runHotKey(int xh) = 0;
  // The numbers the form serves; by default the ones the table of actions gives its form.
  virtual bool servesHotKey(int xh) const { return formServesAction(documentForm(), xh); }
  // A key that was no hot key, before the Enter rule (a form's own Esc or "+"); true swallows it.
  // A key no control took is asked about again as it travels up to the form: decide, don't count.
  virtual bool formKeyPress(QKeyEvent*) { return false; }
};

// Runs the action when the host serves it and its state allows it. True when it ran.
bool dispatchHotKey(int xh, DocumentKeyHost& host);

// The key preview of a document form: sets CurrentHotKey for every key-down, runs the action,
// swallows the key of a hot key, then applies the Enter rule with CurrentHotKey as the blocking
// value.
class DocumentKeyFilter : public ui::KeyPreview {
  Q_OBJECT
 public:
  DocumentKeyFilter(QWidget* form, DocumentKeyHost& host, const HotKeyTable& table);

 protected:
  bool previewKey(QKeyEvent* e, QWidget* receiver) override;
  bool claimsShortcut(const QKeyEvent* e) override;

 private:
  DocumentKeyHost& host_;
  const HotKeyTable& table_;
};

// Base of the document forms: loads the hot keys of its range when created (SQL_KEY_HOT),
// installs the key preview and opens the hot-key editor.
class TDocumentForm : public QDialog, public DocumentKeyHost {
  Q_OBJECT
 public:
  // Throws db::DbError when the hot keys cannot be read.
  explicit TDocumentForm(DocumentForm form, QWidget* parent = nullptr);

  DocumentForm documentForm() const override { return form_; }
  QString rangeKey() const { return QString::fromLatin1(documentFormKeys(form_).rangeKey); }
  HotKeyTable SQL_KEY_HOT;

  // The tool button "热键[&H]": the editor on this form's range, then the edited keys at once.
  void editHotKeys();

 protected:
  // Enter that reaches the form itself was used (or passed on) by a control, a grid or a
  // message: it presses no default button. A focused button takes its own Enter.
  void keyPressEvent(QKeyEvent* e) override;

 private:
  DocumentForm form_;
};

}  // namespace till
