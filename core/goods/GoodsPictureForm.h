#pragma once
// "商品图片(例)" (TFormShowPicture): up to five pictures of one goods item, in the database or as
// files in the Picture folder (Public/FS); choose a picture file, delete a picture or take one with
// the camera (TFormCapture). Numbers with a picture have blue buttons.

#include "core/goods/GoodsInfo.h"

#include <QDialog>
#include <QSize>

class QLabel;
class QPushButton;
class QToolButton;

namespace till {

class TFormShowPicture : public QDialog {
  Q_OBJECT
 public:
  // CreateForGoodsPictures: the rows of the goods item; number 1 is shown.
  TFormShowPicture(QWidget* owner, const QString& goodsCode);
  ~TFormShowPicture() override;
  static TFormShowPicture* CreateForGoodsPictures(QWidget* owner, const QString& goodsCode) {
    return new TFormShowPicture(owner, goodsCode);
  }

  GoodsPictures& pictures() { return pictures_; }
  QToolButton* numberButton(int n) const { return numbers_[n - 1]; }
  // True while the button of number n is marked blue.
  bool marked(int n) const { return marks_[n - 1]; }
  QLabel* pictureArea() const { return area_; }
  bool showsPicture() const { return !image_.isNull(); }
  QPushButton* chooseButton() const { return btChoose_; }
  QPushButton* deleteButton() const { return btDelete_; }
  QPushButton* captureButton() const { return btCapture_; }

  void showNumber(int n);
  void choosePicture();
  void deletePicture();
  void capturePicture();
  void done(int r) override;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void refreshMarks();
  void paintPicture();

  GoodsPictures pictures_;
  QToolButton* numbers_[kPictureCount] = {};
  bool marks_[kPictureCount] = {};
  QLabel* area_ = nullptr;
  QImage image_;
  QPushButton* btChoose_ = nullptr;
  QPushButton* btDelete_ = nullptr;
  QPushButton* btCapture_ = nullptr;
  QSize firstSize_;
  bool activated_ = false;
};

// Shows the pictures of a goods item modally; nothing for an empty code.
void ShowGoodsPicture(const QString& goodsCode);

}  // namespace till
