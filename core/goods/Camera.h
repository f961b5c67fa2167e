#pragma once
// The camera of the snapshot dialog: the first video input of Qt Multimedia with its live
// preview, a snapshot through QImageCapture, and the choice of the video format (resolution) and
// of the video input. Tests install a source of their own.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace till {

class CameraSource : public QObject {
  Q_OBJECT
 public:
  ~CameraSource() override = default;
  // False when this computer has no camera.
  virtual bool available() const = 0;
  // Starts the live preview; every frame arrives through `frame`.
  virtual void start() = 0;
  virtual void stop() = 0;
  // The current frame; a null image when no snapshot could be taken (waits a bounded time).
  virtual QImage capture() = 0;
  // "视频格式" and "视频来源": the camera's formats and the video inputs to choose from.
  virtual void chooseFormat(QWidget* parent) = 0;
  virtual void chooseSource(QWidget* parent) = 0;

 signals:
  void frame(const QImage& image);
};

// The camera of Qt Multimedia (the first video input).
std::unique_ptr<CameraSource> makeQtCamera();
// What the dialog uses: Qt's camera unless a test installed another factory (nullptr restores).
std::unique_ptr<CameraSource> makeCamera();
void setCameraFactory(std::function<std::unique_ptr<CameraSource>()> factory);

}  // namespace till
