/*
 * Loads a range's hot keys into a HotKeyTable and resolves key presses to action numbers.
 * LoadHotKeys fills the table with keyed rows ordered by MOD_VALUE, KEY_VALUE and XH. FindHotKey
 * returns the XH of the first row matching both values, so for duplicates the lowest XH wins.
 * SimulateKeys handles only Tab or Shift+Tab, stepping the nearest grid's cell.
 */
#include "core/keys/HotKeys.h"

#include "core/DataModule.h"
#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/keys/KeyMap.h"
#include "core/ui/DataGrid.h"

#include <QKeyEvent>

namespace till {

int CurrentHotKey = 0;

bool RangeHolds(const QString& rangeText, const QString& rangeKey) { return FieldListHolds(rangeText, rangeKey); }

void LoadHotKeys(const QString& rangeKey, HotKeyTable& table) {
  // Closing first clears the table, so rows from an earlier range do not remain.
  table.close();
  // The range is matched here, entry by entry, rather than with LIKE: in a pattern the "_" of
  // "XSD_POS" would match any character, and a longer key ending in the form's key would match.
  const db::Rows rows = mainDb().query(
      QStringLiteral("select XH,MOD_VALUE,KEY_VALUE,RANGE from GG_KEY_HOT where KEY_VALUE is not null "
                     "order by MOD_VALUE,KEY_VALUE,XH"));
  for (int r = 0; r < rows.size(); ++r) {
    if (!RangeHolds(rows.text(r, QStringLiteral("RANGE")), rangeKey)) continue;
    table.rows_.push_back({int(rows.integer(r, QStringLiteral("XH"))), int(rows.integer(r, QStringLiteral("MOD_VALUE"))),
                           int(rows.integer(r, QStringLiteral("KEY_VALUE")))});
  }
  table.range_ = rangeKey;
  table.active_ = true;
}

int FindHotKey(int virtualKeyCode, int modifierSum, const HotKeyTable& table) {
  // A return of 0 means no hot key; key code 0 never matches.
  if (virtualKeyCode == 0) return 0;
  for (const HotKeyRow& r : table.rows())
    if (r.MOD_VALUE == modifierSum && r.KEY_VALUE == virtualKeyCode) return r.XH;
  return 0;
}

int LookupHotKey(int qtKey, Qt::KeyboardModifiers modifiers, const HotKeyTable& table) {
  return FindHotKey(ui::virtualKey(qtKey, modifiers), ui::modifierSum(modifiers), table);
}

int LookupHotKey(const QKeyEvent* e, const HotKeyTable& table) { return LookupHotKey(e->key(), e->modifiers(), table); }

bool SimulateKeys(QWidget* target, int k1, int k2, int k3, int k4) {
  const int ks[] = {k1, k2, k3, k4};
  bool shift = false, tab = false, other = false;
  for (int k : ks) {
    if (k == 0) continue;
    if (k == ui::vk::Shift) shift = true;
    else if (k == ui::vk::Tab) tab = true;
    else other = true;
  }
  // Any key other than Tab or Shift, no Tab at all, or no target returns false without acting.
  if (!tab || other || !target) return false;
  // The walk up the parents stops at the window, so a grid in another window is never stepped.
  for (QWidget* p = target; p; p = p->parentWidget()) {
    if (auto* grid = qobject_cast<ui::DataGrid*>(p)) {
      grid->stepCell(shift);
      grid->view()->setFocus(Qt::TabFocusReason);
      return true;
    }
    if (p->isWindow()) break;
  }
  ui::focusNextControl(target, shift);
  return true;
}

}  // namespace till
