/*
 * Decides which hot-key actions each document form serves and when they may run, and routes every
 * key-down of a document form. A fixed table pairs each action number with the letters of the
 * forms serving it and the document state it needs. dispatchHotKey combines the host's
 * servesHotKey with that state check. TDocumentForm loads its range's hot keys and installs
 * DocumentKeyFilter with itself as host. The filter then runs hot keys, offers other keys to
 * formKeyPress, and applies the Enter rule.
 */
#include "core/keys/DocumentKeys.h"

#include <QKeyEvent>

#include <cstring>

namespace till {
namespace {

// Forms: S sales ticket, R return ticket, C split-off, B replenishment, T top-up, D redemption.
struct ActionRow {
  int xh;
  const char* forms;
  ActionState state;
};
// Each letter in forms is one returned by formLetter. For example, 162 "SR" serves only the sales
// and return tickets, and only while editing.
constexpr ActionRow kActions[] = {
    {101, "SRCBTD", ActionState::Any},     {102, "CBTD", ActionState::Editing},
    {111, "SRBTD", ActionState::Editing},  {121, "SRTD", ActionState::Editing},
    {161, "BTD", ActionState::Editing},    {162, "SR", ActionState::Editing},
    {171, "SR", ActionState::Editing},     {172, "T", ActionState::Editing},
    {201, "C", ActionState::Editing},      {202, "C", ActionState::Editing},
    {203, "C", ActionState::Editing},      {301, "SRB", ActionState::Editing},
    {311, "SR", ActionState::Editing},     {333, "T", ActionState::Editing},
    {341, "T", ActionState::Editing},      {352, "SRBTD", ActionState::Editing},
    {361, "SRB", ActionState::Editing},    {401, "SRTD", ActionState::Editing},
    {402, "SRBC", ActionState::Editing},   {403, "SRBC", ActionState::Editing},
    {405, "SRC", ActionState::Editing},    {406, "SRBC", ActionState::Open},
    {407, "SRBC", ActionState::Open},      {408, "SR", ActionState::Editing},
    {409, "SR", ActionState::Editing},     {410, "S", ActionState::Editing},
    {421, "SRCBTD", ActionState::Any},     {430, "S", ActionState::Editing},
    {490, "S", ActionState::Any},          {491, "SR", ActionState::Any},
    {501, "CBTD", ActionState::Editing},   {502, "CBTD", ActionState::Audited},
    {600, "S", ActionState::Editing},      {601, "S", ActionState::Editing},
    {602, "S", ActionState::Editing},      {603, "S", ActionState::Editing},
    {604, "S", ActionState::Editing},      {701, "SRCBTD", ActionState::Any},
    {702, "SRCBTD", ActionState::Any},     {801, "SRB", ActionState::Editing},
};

// A linear scan of the table; a number not listed gives null, which makes actionInfo report known
// false.
const ActionRow* findAction(int xh) {
  for (const ActionRow& a : kActions)
    if (a.xh == xh) return &a;
  return nullptr;
}

char formLetter(DocumentForm f) {
  switch (f) {
    case DocumentForm::SalesTicket: return 'S';
    case DocumentForm::ReturnTicket: return 'R';
    case DocumentForm::SplitOff: return 'C';
    case DocumentForm::Replenishment: return 'B';
    case DocumentForm::TopUp: return 'T';
    case DocumentForm::Redemption: return 'D';
  }
  // Reached only for a value outside the enum. No forms string contains '?', so such a form serves
  // no action.
  return '?';
}

}  // namespace

const DocumentFormKeys& documentFormKeys(DocumentForm f) {
  static const DocumentFormKeys keys[] = {
      {range::SalesTicket, "XSD_POS", "XSD"}, {range::ReturnTicket, "XTD_POS", "XTD"},
      {range::SplitOff, "CLD", "CLD"},        {range::Replenishment, "BHD", "BHD"},
      {range::TopUp, "CZD", "CZD"},           {range::Redemption, "DFD", "DFD"},
  };
  // Indexed by the enum value, so the rows must follow the order DocumentForm declares:
  // SalesTicket is 0, Redemption is 5.
  return keys[int(f)];
}

ActionInfo actionInfo(int xh) {
  const ActionRow* a = findAction(xh);
  if (!a) return {};
  return {true, a->state};
}

// For example, TopUp with 172 finds 'T' in "T" and gives true; SalesTicket with 172 gives false.
bool formServesAction(DocumentForm f, int xh) {
  const ActionRow* a = findAction(xh);
  return a && std::strchr(a->forms, formLetter(f)) != nullptr;
}

bool actionAllowed(int xh, bool documentOpen, bool audited) {
  const ActionInfo info = actionInfo(xh);
  if (!info.known) return false;
  // For example, 502 (Audited) runs only on an open, audited document, while 490 (Any) runs with
  // no document open.
  switch (info.state) {
    case ActionState::Any: return true;
    case ActionState::Open: return documentOpen;
    case ActionState::Editing: return documentOpen && !audited;
    case ActionState::Audited: return documentOpen && audited;
  }
  return false;
}

bool dispatchHotKey(int xh, DocumentKeyHost& host) {
  // Numbers of zero or below never run. servesHotKey may narrow or widen the table for a host
  // before the state check applies.
  if (xh <= 0 || !host.servesHotKey(xh)) return false;
  if (!actionAllowed(xh, host.documentOpen(), host.documentAudited())) return false;
  host.runHotKey(xh);
  return true;
}

// ---------------------------------------------------------------- DocumentKeyFilter

DocumentKeyFilter::DocumentKeyFilter(QWidget* form, DocumentKeyHost& host, const HotKeyTable& table)
    : ui::KeyPreview(form), host_(host), table_(table) {}

bool DocumentKeyFilter::claimsShortcut(const QKeyEvent* e) { return LookupHotKey(e, table_) > 0; }

bool DocumentKeyFilter::previewKey(QKeyEvent* e, QWidget* receiver) {
  // A key the focused control passed on to its parents was looked up when the control got it;
  // the same lookup again gives the same answer and runs nothing twice (only a key that was no
  // hot key travels on).
  CurrentHotKey = LookupHotKey(e, table_);
  if (CurrentHotKey > 0) {
    dispatchHotKey(CurrentHotKey, host_);
    // The key is swallowed even when dispatchHotKey refused to run the action.
    return true;  // the key of a hot key never reaches the control
  }
  if (host_.formKeyPress(e)) return true;
  if (ui::swallowKeptEnter(e, form(), receiver)) return true;
  // The focused widget, not the receiver, is handed to the Enter rule, since a key may be
  // previewed again as it travels up to the form.
  return ui::EnterToNextControl(form(), form()->focusWidget(), e, CurrentHotKey);
}

// ---------------------------------------------------------------- TDocumentForm

TDocumentForm::TDocumentForm(DocumentForm form, QWidget* parent) : QDialog(parent), form_(form) {
  // The table is filled before the filter is built. The filter keeps a reference to SQL_KEY_HOT,
  // so keys edited through editHotKeys take effect at once.
  LoadHotKeys(rangeKey(), SQL_KEY_HOT);
  new DocumentKeyFilter(this, *this, SQL_KEY_HOT);
}

void TDocumentForm::editHotKeys() { EditHotKeys(rangeKey(), &SQL_KEY_HOT); }

void TDocumentForm::keyPressEvent(QKeyEvent* e) {
  // Enter that reaches the form is accepted here, so QDialog's own handling never presses a
  // default button.
  if (ui::isEnterKey(e)) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace till
