#pragma once
// The card issue window "发放会员卡": one member's record and cards, for an existing member or a
// new one; it saves both, writes the current card with the card reader, opens a top-up for the
// member and prints the member card.
// The window's class TFormHY_Card_Sale keeps the form's code, the name the back office knows it by.

#include "members/cards/CardIssue.h"

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace till {
class RecordNavigator;
namespace ui {
class DataGrid;
class LookupCombo;
}  // namespace ui
}  // namespace till

namespace till::members {

class TFormHY_Card_Sale : public QDialog {
  Q_OBJECT
 public:
  // Opens the member of the code with its cards, or a new member when the code is empty or not
  // found; with a code the card grid takes the focus. Database errors are thrown.
  TFormHY_Card_Sale(QWidget* owner, const QString& memberCode);
  ~TFormHY_Card_Sale() override;
  static TFormHY_Card_Sale* CreateForMember(QWidget* owner, const QString& memberCode) {
    return new TFormHY_Card_Sale(owner, memberCode);
  }

  CardIssue& logic() { return logic_; }

  // The member's boxes by field name (BM, MC, DZ, DH, SJ, SYZK, SR, DWZY, XQAH, BZ).
  QLineEdit* edit(const QString& field) const;
  QToolButton* pickerButton() const { return btPicker_; }
  ui::LookupCombo* levelBox() const { return level_; }
  ui::LookupCombo* categoryBox() const { return category_; }
  QComboBox* priceBox() const { return price_; }
  QComboBox* sexBox() const { return sex_; }
  QCheckBox* upgradeBox() const { return upgrade_; }
  ui::DataGrid* grid() const { return grid_; }
  RecordNavigator* navigator() const { return navigator_; }
  QPushButton* button(int i) const { return buttons_[i]; }  // 保存, 写卡, 充值, 打印, 格式, 退出

  // "保存[&S]": the save with "保存成功！"; a refused save puts the focus on the missing box.
  bool saveMemberAndCards(bool silent);

  void done(int r) override;

 private:
  struct Binding {
    QLineEdit* edit;
    QString field;
  };
  void openMember(const QString& code);
  void memberTyped(const Binding& b);
  void codeTyped();
  void choosePartner();
  void showMember();
  void commitEdits();
  void focusFailed();
  void action(const std::function<void()>& work);

  CardIssue logic_;
  std::vector<Binding> bindings_;
  QLineEdit* code_ = nullptr;
  QToolButton* btPicker_ = nullptr;
  ui::LookupCombo* level_ = nullptr;
  ui::LookupCombo* category_ = nullptr;
  QComboBox* price_ = nullptr;
  QComboBox* sex_ = nullptr;
  QCheckBox* upgrade_ = nullptr;
  ui::DataGrid* grid_ = nullptr;
  RecordNavigator* navigator_ = nullptr;
  QPushButton* buttons_[6] = {};
  bool syncing_ = false;
};

// CreateForMember shown modally and freed; database errors are shown.
void ShowCardIssue(QWidget* owner, const QString& memberCode);

}  // namespace till::members
