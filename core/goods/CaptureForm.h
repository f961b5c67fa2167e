#pragma once
// The camera snapshot (TFormCapture): the live picture on the tab "视频", the snapshot on the tab
// "照片", saved as JPEG of quality 75 into the picture row (in the database, or as a file in the
// Picture folder). Without a camera the video tab says so.

#include "core/goods/Camera.h"

#include <QDialog>
#include <QByteArray>
#include <QImage>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace till {

class GoodsPictures;

class TFormCapture : public QDialog {
  Q_OBJECT
 public:
  // CreateForPicture: the pictures with the number to fill as current.
  TFormCapture(QWidget* owner, GoodsPictures& pictures);
  static TFormCapture* CreateForPicture(QWidget* owner, GoodsPictures& pictures) { return new TFormCapture(owner, pictures); }
  ~TFormCapture() override;

  CameraSource* camera() const { return camera_.get(); }
  QTabWidget* tabs() const { return tabs_; }
  QLabel* videoArea() const { return video_; }
  QLabel* photoArea() const { return photo_; }
  QCheckBox* stretchBox() const { return stretch_; }
  QPushButton* captureButton() const { return btCapture_; }
  QPushButton* saveButton() const { return btSave_; }
  bool hasSnapshot() const { return !snapshot_.isNull(); }
  const QImage& snapshot() const { return snapshot_; }
  // The snapshot as the JPEG of quality 75 that is shown and saved.
  const QByteArray& snapshotJpeg() const { return jpeg_; }

  // "拍照(&C)": the frame saved as Capture.bmp in the data root, then shown as the snapshot.
  void takeSnapshot();
  // "保存(&S)": the snapshot into the picture row.
  void saveSnapshot();
  void done(int r) override;

 private:
  void paintPhoto();

  GoodsPictures& pictures_;
  std::unique_ptr<CameraSource> camera_;
  QTabWidget* tabs_ = nullptr;
  QLabel* video_ = nullptr;
  QLabel* photo_ = nullptr;
  QCheckBox* stretch_ = nullptr;
  QPushButton* btCapture_ = nullptr;
  QPushButton* btSave_ = nullptr;
  QImage snapshot_;
  QByteArray jpeg_;
};

}  // namespace till
