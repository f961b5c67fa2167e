#pragma once
// The split definition editor TFormSPSplit: the rows of one goods item in SP_SPLIT in a grid
// (component code, quantity and share editable; rows added and deleted with the navigator), the
// share rule explained below it, "保存[&S]". Esc does not close it.

#include "frontdesk/stock/SplitDefinition.h"

#include <QDialog>

class QPushButton;

namespace till {
namespace ui {
class DataGrid;
}

namespace frontdesk {

class TFormSPSplit : public QDialog {
  Q_OBJECT
 public:
  ~TFormSPSplit() override;
  // The editor of the item's rows; database errors are thrown.
  static TFormSPSplit* CreateForSplitGoods(QWidget* owner, const QString& goodsCode);

  SplitDefinition& definition() { return def_; }
  ui::DataGrid* grid = nullptr;
  QPushButton* btSave = nullptr;
  QPushButton* btAppend = nullptr;
  QPushButton* btDelete = nullptr;
  QPushButton* btExit = nullptr;

  void done(int r) override;
  bool definitionSaved() const { return saved_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  TFormSPSplit(QWidget* owner, const QString& goodsCode);
  void chooseComponent(int row);

  SplitDefinition def_;
  bool closing_ = false;
  bool saved_ = false;
};

// Shows the editor of the goods item modally (a database error shown); true when a definition was
// saved in it.
bool ShowSplitDefinition(QWidget* owner, const QString& goodsCode);

}  // namespace frontdesk
}  // namespace till
