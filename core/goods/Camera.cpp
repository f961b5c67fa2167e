/*
 * Provides the camera sources of the snapshot dialog. QtCamera joins a QCamera, a QImageCapture
 * and a QVideoSink in one capture session; it keeps every preview frame as the last image and
 * re-emits it, and a snapshot waits in a local event loop for the capture. makeCamera uses the
 * factory installed by setCameraFactory when there is one.
 */
#include "core/goods/Camera.h"

#include <QCamera>
#include <QCameraDevice>
#include <QEventLoop>
#include <QImageCapture>
#include <QInputDialog>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

namespace till {

namespace {

std::function<std::unique_ptr<CameraSource>()>& factory() {
  static std::function<std::unique_ptr<CameraSource>()> f;
  return f;
}

// A snapshot waits at most this long for the camera.
constexpr int kCaptureTimeoutMs = 5000;

class QtCamera : public CameraSource {
 public:
  QtCamera() {
    session_.setVideoSink(&sink_);
    connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
      // The last frame is kept so that capture can fall back to it when the capture yields
      // nothing.
      last_ = f.toImage();
      emit frame(last_);
    });
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    // With no video input the camera stays null, available() is false, and every other call does
    // nothing.
    if (!inputs.isEmpty()) open(inputs.first());
  }

  bool available() const override { return camera_ != nullptr; }

  void start() override {
    if (camera_) camera_->start();
  }
  void stop() override {
    if (camera_) camera_->stop();
  }

  QImage capture() override {
    if (!camera_ || !capture_) return {};
    QImage shot;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    const auto c1 = connect(capture_.get(), &QImageCapture::imageCaptured, &loop, [&](int, const QImage& image) {
      shot = image;
      loop.quit();
    });
    const auto c2 = connect(capture_.get(), &QImageCapture::errorOccurred, &loop, [&] { loop.quit(); });
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // When the capture is not ready or refuses the request, the loop is skipped and the last frame
    // is returned at once. Otherwise the loop ends on the image, on an error or after 5 s.
    if (capture_->isReadyForCapture() && capture_->capture() >= 0) {
      timeout.start(kCaptureTimeoutMs);
      loop.exec();
    }
    // The connections are dropped before the locals that the lambdas capture go out of scope.
    disconnect(c1);
    disconnect(c2);
    // Without a picture from the capture the frame shown last is the snapshot.
    return shot.isNull() ? last_ : shot;
  }

  void chooseFormat(QWidget* parent) override {
    if (!camera_) return;
    const QList<QCameraFormat> formats = camera_->cameraDevice().videoFormats();
    QStringList names;
    for (const QCameraFormat& f : formats)
      names << QStringLiteral("%1x%2 (%3 fps)").arg(f.resolution().width()).arg(f.resolution().height()).arg(f.maxFrameRate());
    if (names.isEmpty()) return;
    bool ok = false;
    const QString chosen = QInputDialog::getItem(parent, QStringLiteral("视频格式"), QStringLiteral("图像分辨率："), names, 0, false, &ok);
    if (!ok) return;
    // The labels were built in the order of formats, so the index of the chosen label picks the
    // matching format.
    camera_->setCameraFormat(formats.value(int(names.indexOf(chosen))));
  }

  void chooseSource(QWidget* parent) override {
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    QStringList names;
    for (const QCameraDevice& d : inputs) names << d.description();
    if (names.isEmpty()) return;
    bool ok = false;
    const QString chosen = QInputDialog::getItem(parent, QStringLiteral("视频来源"), QStringLiteral("视频来源："), names, 0, false, &ok);
    if (!ok) return;
    // A preview that was running is restarted on the new input.
    const bool running = camera_ && camera_->isActive();
    open(inputs.value(int(names.indexOf(chosen))));
    if (running) start();
  }

 private:
  void open(const QCameraDevice& device) {
    // The session lets go of the old camera and capture before they are destroyed, so it never
    // holds a deleted object.
    session_.setCamera(nullptr);
    session_.setImageCapture(nullptr);
    capture_.reset();
    camera_.reset();
    camera_ = std::make_unique<QCamera>(device);
    capture_ = std::make_unique<QImageCapture>();
    session_.setCamera(camera_.get());
    session_.setImageCapture(capture_.get());
  }

  QMediaCaptureSession session_;
  QVideoSink sink_;
  std::unique_ptr<QCamera> camera_;
  std::unique_ptr<QImageCapture> capture_;
  QImage last_;
};

}  // namespace

std::unique_ptr<CameraSource> makeQtCamera() { return std::make_unique<QtCamera>(); }

std::unique_ptr<CameraSource> makeCamera() { return factory() ? factory()() : makeQtCamera(); }

void setCameraFactory(std::function<std::unique_ptr<CameraSource>()> f) { factory() = std::move(f); }

}  // namespace till
