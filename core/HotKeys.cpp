#include "core/HotKeys.h"

#include "core/DataModule.h"
#include "core/ui/KeyFilter.h"
#include "core/ui/KeyMap.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QTableView>

namespace till {

int CurrentHotKey = 0;

bool RangeHolds(const QString& rangeText, const QString& rangeKey) {
  const QString key = rangeKey.trimmed();
  if (key.isEmpty()) return false;
  for (const QString& entry : rangeText.split(u','))
    if (entry.trimmed().compare(key, Qt::CaseInsensitive) == 0) return true;
  return false;
}

void LoadHotKeys(const QString& rangeKey, HotKeyTable& table) {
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
  if (virtualKeyCode == 0) return 0;
  for (const HotKeyRow& r : table.rows())
    if (r.MOD_VALUE == modifierSum && r.KEY_VALUE == virtualKeyCode) return r.XH;
  return 0;
}

int LookupHotKey(int qtKey, Qt::KeyboardModifiers modifiers, const HotKeyTable& table) {
  return FindHotKey(ui::virtualKey(qtKey, modifiers), ui::modifierSum(modifiers), table);
}

int LookupHotKey(const QKeyEvent* e, const HotKeyTable& table) { return LookupHotKey(e->key(), e->modifiers(), table); }

namespace {

// The view of a grid: the target itself, or the view inside a grid widget, or the view whose
// cell editor the target is.
QAbstractItemView* viewOf(QWidget* w) {
  for (QWidget* p = w; p; p = p->parentWidget()) {
    if (auto* v = qobject_cast<QAbstractItemView*>(p)) return v;
    if (p->isWindow()) break;
  }
  if (w) {
    if (auto* v = w->findChild<QAbstractItemView*>()) return v;
  }
  return nullptr;
}

// Moves the current cell one visible column back or on, wrapping to the row before or after.
bool stepCell(QAbstractItemView* view, bool back) {
  const QModelIndex cur = view->currentIndex();
  QAbstractItemModel* m = view->model();
  if (!m || !cur.isValid()) return false;
  auto* table = qobject_cast<QTableView*>(view);
  const auto hidden = [&](int c) { return table && table->isColumnHidden(c); };
  int row = cur.row();
  int col = cur.column();
  const int cols = m->columnCount(cur.parent());
  for (int guard = 0; guard < cols * 2 + 2; ++guard) {
    col += back ? -1 : 1;
    if (col < 0) {
      if (row == 0) return false;
      --row;
      col = cols - 1;
    } else if (col >= cols) {
      if (row + 1 >= m->rowCount(cur.parent())) return false;
      ++row;
      col = 0;
    }
    if (!hidden(col)) {
      view->setCurrentIndex(m->index(row, col, cur.parent()));
      return true;
    }
  }
  return false;
}

}  // namespace

bool SimulateKeys(QWidget* target, int k1, int k2, int k3, int k4) {
  const int ks[] = {k1, k2, k3, k4};
  bool shift = false, tab = false, other = false;
  for (int k : ks) {
    if (k == 0) continue;
    if (k == ui::vk::Shift) shift = true;
    else if (k == ui::vk::Tab) tab = true;
    else other = true;
  }
  if (!tab || other || !target) return false;
  if (QAbstractItemView* v = viewOf(target)) {
    stepCell(v, shift);
    v->setFocus(Qt::TabFocusReason);
    return true;
  }
  ui::focusNextControl(target, shift);
  return true;
}

}  // namespace till
