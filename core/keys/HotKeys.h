#pragma once
// Hot keys of the document forms. A row of GG_KEY_HOT binds a virtual key and a modifier sum
// (Alt 1, Ctrl 2, Shift 4) to an action number `XH`, active in the forms whose range keys its
// `RANGE` lists ("XSD_POS,XTD_POS,"). The action numbers are shared by every document form.

#include <QString>
#include <Qt>

#include <vector>

class QKeyEvent;
class QWidget;

namespace till {

// Range keys of the document forms.
namespace range {
inline constexpr const char* SalesTicket = "XSD_POS";
inline constexpr const char* ReturnTicket = "XTD_POS";
inline constexpr const char* SplitOff = "CLD_POS";
inline constexpr const char* Replenishment = "BHD";
inline constexpr const char* TopUp = "CZD";
inline constexpr const char* Redemption = "DFD";
}  // namespace range

// The hot keys a document form loaded (its SQL_KEY_HOT): the active rows of its range, ordered
// by modifier sum and key.
struct HotKeyRow {
  int XH = 0;
  int MOD_VALUE = 0;
  int KEY_VALUE = 0;
};

class HotKeyTable {
 public:
  bool active() const { return active_; }
  const QString& rangeKey() const { return range_; }
  const std::vector<HotKeyRow>& rows() const { return rows_; }
  void close() {
    rows_.clear();
    active_ = false;
  }

 private:
  friend void LoadHotKeys(const QString& rangeKey, HotKeyTable& table);
  QString range_;
  std::vector<HotKeyRow> rows_;
  bool active_ = false;
};

// The action number found for the last key-down in a document form; 0 when it was no hot key.
extern int CurrentHotKey;

// True when the range text lists the key as one whole entry: "BHD" is in "XSD_POS,BHD," but not
// in "BHD_X," or "XBHD,"; the key is compared as it is ("_" and "%" are plain characters).
bool RangeHolds(const QString& rangeText, const QString& rangeKey);

// Loads the bound rows (`KEY_VALUE` not null) of GG_KEY_HOT whose range holds the key. A
// document form calls it once when it is created. Throws db::DbError when the table cannot be read.
void LoadHotKeys(const QString& rangeKey, HotKeyTable& table);

// The `XH` of the first loaded row bound to this virtual key and modifier sum, 0 when none.
int FindHotKey(int virtualKeyCode, int modifierSum, const HotKeyTable& table);
// The same for a Qt key and its shift state (mapped to the virtual key and the sum).
int LookupHotKey(int qtKey, Qt::KeyboardModifiers modifiers, const HotKeyTable& table);
int LookupHotKey(const QKeyEvent* e, const HotKeyTable& table);

// Shows the hot-key editor for the range key modally; afterwards reloads `table` (when given)
// so the calling form works with the edited bindings at once.
void EditHotKeys(const QString& rangeKey, HotKeyTable* table);

// The grids' "back to the cell just left" (Shift+Tab) and "on to the next" (Tab), done as direct
// calls on the target rather than as synthetic key presses. Other key combinations do nothing.
// Returns true when the combination was one of these.
bool SimulateKeys(QWidget* target, int k1, int k2 = 0, int k3 = 0, int k4 = 0);

}  // namespace till
