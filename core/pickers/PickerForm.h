#pragma once
// The widgets the pickers share: the picker keys (Esc cancels, "+" chooses wherever it is typed but
// into a text cell of the grid being edited, or an empty editable one, where it is a character of
// the text, the first one too; F1/F2/F3
// focus the filter text, the grid and the category tree, Up and Down in the filter text move the
// grid's current row, Enter in the filter text as the picker decides, elsewhere the Enter rule),
// the record navigator, a double click that chooses while "双击选中" is ticked, and the small
// picker form on which the code, colour and staff pickers are built.

#include "core/keys/KeyFilter.h"
#include "core/pickers/PickerLogic.h"
#include "core/ui/DataGrid.h"

#include <QCoreApplication>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class QCheckBox;
class QBoxLayout;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace till {

namespace ui {
class LookupCombo;
}

class PickerKeys : public ui::KeyPreview {
  Q_OBJECT
 public:
  struct Targets {
    QLineEdit* filterEdit = nullptr;
    ui::DataGrid* grid = nullptr;
    QWidget* tree = nullptr;  // F3; none in the small pickers
    std::function<void()> choose;
    // Enter in the filter text; true when it handled the key (else the Enter rule applies).
    std::function<bool()> filterEnter;
    // Keys that belong to the form before the picker keys (Insert and Ctrl+Delete of an editor).
    std::function<bool(QKeyEvent*)> formKey;
  };
  PickerKeys(QDialog* form, Targets targets);

 protected:
  bool previewKey(QKeyEvent* e, QWidget* receiver) override;
  // Esc cancels the picker, also from an open cell.
  bool escEndsCellEdit() const override { return false; }

 private:
  QDialog* dialog_;
  Targets t_;
};

// Hides the rows `shows` turns down; a current row that is hidden moves to the first row shown
// (no current row when none is).
void FilterGridRows(ui::DataGrid* grid, const std::function<bool(int)>& shows);
// Moves the grid's current row by `delta` over the rows its view shows.
void StepGridRow(ui::DataGrid* grid, int delta);
// True while a cell editor of the grid is open.
bool GridEditing(const ui::DataGrid* grid);
// Ends an edit open in a cell of the grid, so what was typed reaches the row set.
void CommitGridEdit(ui::DataGrid* grid);
// Insert and Ctrl+Delete in the grid (not while a cell is edited) are the navigator's insert and
// delete buttons; true when the key was one of them.
bool NavigatorKey(const QKeyEvent* e, const ui::DataGrid* grid, const std::function<void()>& insert,
                  const std::function<void()>& remove);
// Spreads the shown columns over the grid's width.
void FitColumnsToWidth(ui::DataGrid* grid);
// Pixels of `chars` characters of the widget's font, as the grids measure display widths.
int CharsWide(const QWidget* w, int chars);
// A double click on the grid chooses while the box is ticked (then it opens no cell editor);
// without a box it always chooses.
void ConnectDoubleClick(ui::DataGrid* grid, QCheckBox* box, std::function<void()> choose);
// Runs a database action of a form; a database error is shown as the program's error message.
bool RunGuarded(QWidget* window, const std::function<void()>& work);

// The footer of the paged lists: 首页, 上页, 下页, 尾页, the page label and the page-size box
// "每页显示行数：" (hint "值为[0]时不分页"), added to `row`.
struct PagerControls {
  QPushButton* buttons[4] = {};
  QLabel* label = nullptr;
  QLineEdit* pageSize = nullptr;
};
PagerControls AddPagerControls(QHBoxLayout* row, QWidget* parent);
// What the pager reads and changes of its list.
struct PageState {
  std::function<int()> page, pages, pageSize;
  std::function<void(int)> setPage, setPageSize;
};
// The page state of a picker with page(), pages(), pageSize(), setPage() and setPageSize().
template <class Picker>
PageState PageStateOf(Picker& p) {
  PageState s;
  s.page = [&p] { return p.page(); };
  s.pages = [&p] { return p.pages(); };
  s.pageSize = [&p] { return p.pageSize(); };
  s.setPage = [&p](int n) { p.setPage(n); };
  s.setPageSize = [&p](int n) { p.setPageSize(n); };
  return s;
}
// The page buttons load their page; leaving the page-size box takes its value (a text that is
// no whole number, or below 0, counts as 0) and loads page 1. `reload` applies a change and
// loads (false when the list stayed).
void ConnectPager(QWidget* form, const PagerControls& pager, const PageState& state,
                  const std::function<bool(const std::function<void()>&)>& reload);

// Enter in the filter text of a paged list: without paging it chooses when there is a text (else
// the Enter rule moves on: false); with paging the text applies, from page 1.
std::function<bool()> PagedFilterEnter(QLineEdit* filter, std::function<int()> pageSize, std::function<void()> choose,
                                       std::function<void()> reloadFirstPage);

// A change applied and the list loaded through the form (false when the list stayed).
using ListReload = std::function<bool(const std::function<void()>& change)>;

// The department box and the filter boxes of a paged list: another department reloads page 1 with
// it (when the list stays, the box goes back to the list's department); another filter item
// clears the text; without paging every change of the text reloads page 1. `syncing` is the
// form's guard while the program sets a box itself.
struct ListFilterBoxes {
  ui::LookupCombo* dept = nullptr;
  QComboBox* filterItem = nullptr;
  QLineEdit* filterEdit = nullptr;
};
void ConnectListFilterBoxes(QWidget* form, const ListFilterBoxes& boxes, bool& syncing,
                            std::function<void(const QString&)> setDept, std::function<QString()> dept,
                            std::function<int()> pageSize, std::function<void()> firstPage, const ListReload& reload);
// The same for a list with setDept, dept, setPage and pageSize.
template <class List>
void ConnectListFilters(QWidget* form, const ListFilterBoxes& boxes, bool& syncing, List& list, const ListReload& reload) {
  ConnectListFilterBoxes(
      form, boxes, syncing,
      [&list](const QString& d) {
        list.setDept(d);
        list.setPage(1);
      },
      [&list] { return list.dept(); }, [&list] { return list.pageSize(); }, [&list] { list.setPage(1); }, reload);
}

// A node of a category tree became current: inside `reload`, `expand` fills a node below the root
// with its sub-categories and `take` makes the node the list's category; when the list stays, the
// previous node becomes current again. `syncing` as above.
void FollowCategoryNode(QTreeWidget* tree, QTreeWidgetItem* node, QTreeWidgetItem* previous, bool& syncing,
                        const ListReload& reload, const std::function<void(QTreeWidgetItem*)>& expand,
                        const std::function<void(QTreeWidgetItem*)>& take);

// "过滤：", the filter-item box and the filter text (taking the row's spare width), added to `row`.
void AddFilterBoxes(QBoxLayout* row, QWidget* parent, QComboBox*& item, QLineEdit*& text);

// The category tree "tv_lb" on the left of a splitter added to `outer` and the widget on its
// right, whose vertical layout (no margins) comes back in `right`.
QTreeWidget* AddCategorySplit(QBoxLayout* outer, QVBoxLayout*& right);

// The navigator's insert and delete in an editable grid: `insert` gives the new row (-1 when it
// was refused), which becomes the current row at the column of `field`; `remove` gets the current
// row. Both after the open cell edit is taken in, database errors shown.
void InsertGridRow(ui::DataGrid* grid, const std::function<int()>& insert, const QString& field = QStringLiteral("MC"));
void DeleteGridRow(ui::DataGrid* grid, const std::function<void(int)>& remove);

class RecordNavigator;
// first, prior, next and last of the navigator move the grid's current row.
void ConnectNavigatorMoves(RecordNavigator* navigator, ui::DataGrid* grid);

// The record navigator of the editable lists: first, prior, next, last, insert, delete; `hints`
// in that order in place of the usual ones.
class RecordNavigator : public QWidget {
  Q_OBJECT
 public:
  explicit RecordNavigator(QWidget* parent, bool withEditing = true, const QStringList& hints = {});
  QToolButton* button(int i) const { return buttons_.value(i); }  // 0..5 in the order above

 signals:
  void first();
  void prior();
  void next();
  void last();
  void insertRow();
  void deleteRow();

 private:
  QList<QToolButton*> buttons_;
};

// The code, colour and staff pickers: caption, the filter item box and filter text, the grid
// over the picker's rows, and for the editable ones the navigator, "保存[&S]", "简拼[&J]" and
// "双击选中". The filter text applies at once; choosing takes the current row.
class TSmallPickerForm : public QDialog {
  Q_OBJECT
 public:
  struct Options {
    bool editor = false;        // navigator, save and initials buttons, "双击选中"
    bool enterChooses = false;  // Enter in the filter text or the grid always chooses (staff)
    QString statusText;         // the status line under the grid
  };
  ~TSmallPickerForm() override;

  SmallPicker& logic() { return *logic_; }
  ui::DataGrid* grid() const { return grid_; }
  QComboBox* filterItemBox() const { return filterItem_; }
  QLineEdit* filterEdit() const { return filterEdit_; }
  QCheckBox* doubleClickBox() const { return doubleClick_; }
  QPushButton* chooseButton() const { return btChoose_; }
  QPushButton* saveButton() const { return btSave_; }
  QPushButton* initialsButton() const { return btInitials_; }
  RecordNavigator* navigator() const { return navigator_; }

  // "选中[&O]", "+", a double click, Enter: the current row, when it has a code.
  void chooseCurrent();
  void saveRows();
  // The row a refused save or initials stopped at (after the message), when there is one.
  void showFailedRow();
  void insertRow();
  void deleteRow();
  // Shows the rows that pass the filter; the current row moves to the first of them when the
  // filter hid it.
  void applyFilter();

  void done(int r) override;

 protected:
  TSmallPickerForm(QWidget* owner, std::unique_ptr<SmallPicker> logic, const QString& caption, Options options);
  // The grid's columns, then the caller's filter text (applied at once).
  void start(const QList<ui::GridColumn>& columns, const QString& filterText);

 private:
  std::unique_ptr<SmallPicker> logic_;
  Options options_;
  ui::DataGrid* grid_ = nullptr;
  QComboBox* filterItem_ = nullptr;
  QLineEdit* filterEdit_ = nullptr;
  QCheckBox* doubleClick_ = nullptr;
  QPushButton* btChoose_ = nullptr;
  QPushButton* btSave_ = nullptr;
  QPushButton* btInitials_ = nullptr;
  QPushButton* btExit_ = nullptr;
  RecordNavigator* navigator_ = nullptr;
  QLabel* status_ = nullptr;
};

// The list shown when a typed code matched several rows: the rows in a read-only grid, the footer
// text "双击.回车或+ =>选中  Esc=>退出" and "选中(&O)"; Enter, "+", a double click or the button
// choose (OK), Esc cancels. The grid starts on the rows' current row.
class TRowChoiceForm : public QDialog {
  Q_OBJECT
 public:
  TRowChoiceForm(QWidget* owner, db::RowSet& rows, const QString& caption, int width);
  ~TRowChoiceForm() override;
  ui::DataGrid* grid() const { return grid_; }
  QPushButton* chooseButton() const { return btChoose_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  ui::DataGrid* grid_ = nullptr;
  QPushButton* btChoose_ = nullptr;
};

// The picker routines: the form created with the application as owner, shown modally and freed;
// on OK the chosen code and name go to the outputs (otherwise they stay as they were); pending
// window messages are processed. Errors of the database are shown, and count as cancelled.
template <class Form, class... Args>
bool RunPicker(QString& code, QString& name, Args&&... args) {
  bool chosen = false;
  RunGuarded(nullptr, [&] {
    Form form(nullptr, std::forward<Args>(args)...);
    if (form.exec() != QDialog::Accepted) return;
    code = form.picker().code();
    name = form.picker().name();
    chosen = true;
  });
  QCoreApplication::processEvents();
  return chosen;
}

}  // namespace till
