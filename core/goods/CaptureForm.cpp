/*
 * Runs the snapshot dialog. The live preview fills the video tab, and takeSnapshot turns the
 * current frame into a JPEG of quality 75 that is shown on the photo tab. saveSnapshot writes that
 * same JPEG into the goods pictures, either directly or through a file chooser. The stretch check
 * box is kept in Public/Capture_Stretch, and the camera is stopped whenever the dialog closes.
 */
#include "core/goods/CaptureForm.h"

#include "core/AppState.h"
#include "core/goods/GoodsInfo.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace till {

namespace {

const QString kPublic = QStringLiteral("Public");
const QString kStretch = QStringLiteral("Capture_Stretch");

QLabel* pictureLabel(QWidget* parent, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignCenter);
  l->setMinimumSize(320, 240);
  // The Ignored size policy lets the label shrink and grow with the dialog instead of following
  // the size of its pixmap.
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  return l;
}

}  // namespace

TFormCapture::TFormCapture(QWidget* owner, GoodsPictures& pictures) : QDialog(owner), pictures_(pictures) {
  setWindowTitle(QStringLiteral("拍照(为了确保视频与照片一致，建议点击[视频格式]按钮，将图像分辨率设为640x480)"));
  auto* lay = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  video_ = pictureLabel(tabs_, QString());
  photo_ = pictureLabel(tabs_, QString());
  tabs_->addTab(video_, QStringLiteral("视频"));
  tabs_->addTab(photo_, QStringLiteral("照片"));
  lay->addWidget(tabs_, 1);
  auto* buttons = new QHBoxLayout;
  stretch_ = new QCheckBox(QStringLiteral("照片自动缩放"), this);
  buttons->addWidget(stretch_);
  buttons->addStretch();
  btCapture_ = new QPushButton(QStringLiteral("拍照(&C)"), this);
  btSave_ = new QPushButton(QStringLiteral("保存(&S)"), this);
  auto* btFormat = new QPushButton(QStringLiteral("视频格式"), this);
  auto* btSource = new QPushButton(QStringLiteral("视频来源"), this);
  auto* btExit = new QPushButton(QStringLiteral("退出(&E)"), this);
  for (QPushButton* b : {btCapture_, btSave_, btFormat, btSource, btExit}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  lay->addLayout(buttons);

  // Without Default.ini the stretch box starts unchecked.
  stretch_->setChecked(app().DefaultIni && app().DefaultIni->readBool(kPublic, kStretch, false));
  camera_ = makeCamera();
  if (camera_->available()) {
    connect(camera_.get(), &CameraSource::frame, this, [this](const QImage& image) {
      // Each frame is rescaled to the label's current size, keeping its aspect ratio.
      video_->setPixmap(QPixmap::fromImage(image.scaled(video_->size(), Qt::KeepAspectRatio)));
    });
    camera_->start();
  } else {
    video_->setText(QStringLiteral("没有找到摄像头"));
  }

  connect(btCapture_, &QPushButton::clicked, this, &TFormCapture::takeSnapshot);
  connect(btSave_, &QPushButton::clicked, this, &TFormCapture::saveSnapshot);
  connect(btFormat, &QPushButton::clicked, this, [this] { camera_->chooseFormat(this); });
  connect(btSource, &QPushButton::clicked, this, [this] { camera_->chooseSource(this); });
  connect(btExit, &QPushButton::clicked, this, &TFormCapture::reject);
  connect(stretch_, &QCheckBox::toggled, this, [this](bool on) {
    // The choice is written at once, then the photo is redrawn with it.
    if (app().DefaultIni) app().DefaultIni->writeBool(kPublic, kStretch, on);
    paintPhoto();
  });
  resize(680, 560);
}

TFormCapture::~TFormCapture() {
  ui::DropChildWidgets(this, {camera_.get()});
  if (camera_) camera_->stop();
}

void TFormCapture::takeSnapshot() {
  const QImage frame = camera_->available() ? camera_->capture() : QImage();
  // The frame goes through the bitmap file beside the program's data, as the snapshot always has.
  const QString bmp = app().AppPath + QStringLiteral("Capture.bmp");
  QImage shot;
  // A frame that cannot be written or read back as a BMP counts as a failed snapshot and leaves
  // the previous snapshot in place.
  if (!frame.isNull() && frame.save(bmp, "BMP")) shot.load(bmp, "BMP");
  if (shot.isNull()) {
    ui::warning(QStringLiteral("拍照片失败"), QStringLiteral("提示："), this);
    return;
  }
  // Encoded once: the JPEG shown is the one saved.
  jpeg_ = EncodeJpeg(shot, 75);
  // Decoding the encoded bytes shows the JPEG's own quality loss; if decoding fails, the BMP image
  // is shown instead.
  snapshot_ = QImage::fromData(jpeg_, "JPEG");
  if (snapshot_.isNull()) snapshot_ = shot;
  tabs_->setCurrentWidget(photo_);
  paintPhoto();
}

void TFormCapture::paintPhoto() {
  if (snapshot_.isNull()) {
    photo_->setPixmap(QPixmap());
    return;
  }
  // Fitted to the area, or at its own size in the middle.
  const QImage shown = stretch_->isChecked() ? snapshot_.scaled(photo_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                             : snapshot_;
  photo_->setPixmap(QPixmap::fromImage(shown));
}

void TFormCapture::saveSnapshot() {
  if (snapshot_.isNull()) return;
  const QByteArray& jpeg = jpeg_;
  RunGuarded(this, [&] {
    // Mode 0 hands the JPEG to the pictures object without asking for a file.
    if (pictures_.mode() == 0) {
      pictures_.storeJpeg(jpeg);
      return;
    }
    ui::FileDialog d;
    d.save = true;
    d.title = QStringLiteral("保存照片");
    d.filter = QStringLiteral("JPEG Image File (*.jpg);;Bitmaps (*.bmp)");
    d.defaultSuffix = QStringLiteral("jpg");
    d.directory = GoodsPictures::pictureFolder();
    QDir().mkpath(d.directory);
    // For goods() "123" and current() 2 the suggested name is "123-2.JPG".
    d.fileName = pictures_.goods() + QLatin1Char('-') + QString::number(pictures_.current()) + QStringLiteral(".JPG");
    const QString path = ui::messages().chooseFile(d, this);
    // Cancelling the chooser saves nothing.
    if (path.isEmpty()) return;
    // A failed write is raised as a DbError inside RunGuarded.
    if (!pictures_.storeJpeg(jpeg, path))
      throw db::DbError(db::DbError::Kind::Statement, QStringLiteral("无法写入图片文件[%1]").arg(path));
  });
}

void TFormCapture::done(int r) {
  // Stopping here covers every way of closing, including the reject of the exit button.
  camera_->stop();
  QDialog::done(r);
}

}  // namespace till
