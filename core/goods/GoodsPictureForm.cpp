/*
 * Shows and edits the pictures of one goods item. Checkable number buttons, one per picture slot,
 * choose which picture the label shows. Other buttons choose a file, delete the current picture or
 * capture one, all through the GoodsPictures object, which holds the rows and the current number.
 * After each change, refreshMarks colours the numbers that hold a picture blue. The dialog's size
 * is read from the default ini file on opening and written back on closing only if the user
 * resized it.
 */
#include "core/goods/GoodsPictureForm.h"

#include "core/AppState.h"
#include "core/goods/CaptureForm.h"
#include "core/pickers/PickerForm.h"
#include "core/rules/Rights.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace till {

namespace {

const QString kSection = QStringLiteral("FormShowPicture");
const QString kNoPicture = QStringLiteral("无图片(例)");

}  // namespace

TFormShowPicture::~TFormShowPicture() { ui::DropChildWidgets(this); }

TFormShowPicture::TFormShowPicture(QWidget* owner, const QString& goodsCode)
    : QDialog(owner), pictures_(goodsCode, app().settings.FS) {
  setWindowTitle(QStringLiteral("商品图片(例)"));
  auto* lay = new QVBoxLayout(this);
  auto* numbers = new QHBoxLayout;
  auto* group = new QButtonGroup(this);
  for (int n = 1; n <= kPictureCount; ++n) {
    auto* b = new QToolButton(this);
    b->setText(QStringLiteral("图片%1").arg(n));
    b->setCheckable(true);
    // Each button's id is its 1-based number, so idClicked passes n directly to showNumber, while
    // numbers_ stores it at n-1.
    group->addButton(b, n);
    numbers->addWidget(b);
    numbers_[n - 1] = b;
  }
  numbers->addStretch();
  lay->addLayout(numbers);
  area_ = new QLabel(kNoPicture, this);
  area_->setAlignment(Qt::AlignCenter);
  area_->setMinimumSize(64, 64);
  // The Ignored policy keeps a large pixmap from growing the label and the dialog; paintPicture
  // scales the image to whatever size the label has.
  area_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  lay->addWidget(area_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btChoose_ = new QPushButton(QStringLiteral("选择图片[&C]"), this);
  btDelete_ = new QPushButton(QStringLiteral("删除图片[&D]"), this);
  btCapture_ = new QPushButton(QStringLiteral("拍摄图片[&F]"), this);
  auto* btExit = new QPushButton(QStringLiteral("退出[&E]"), this);
  for (QPushButton* b : {btChoose_, btDelete_, btCapture_, btExit}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  lay->addLayout(buttons);

  connect(group, &QButtonGroup::idClicked, this, &TFormShowPicture::showNumber);
  connect(btChoose_, &QPushButton::clicked, this, &TFormShowPicture::choosePicture);
  connect(btDelete_, &QPushButton::clicked, this, &TFormShowPicture::deletePicture);
  connect(btCapture_, &QPushButton::clicked, this, &TFormShowPicture::capturePicture);
  connect(btExit, &QPushButton::clicked, this, &TFormShowPicture::reject);

  IniFile* ini = app().DefaultIni.get();
  const int w = ini ? ini->readInteger(kSection, QStringLiteral("width"), 0) : 0;
  const int h = ini ? ini->readInteger(kSection, QStringLiteral("height"), 0) : 0;
  // A missing ini or missing keys read as 0, which gives the minimum size of 512x391.
  resize(std::max(w, 512), std::max(h, 391));

  RunGuarded(this, [this] { pictures_.open(); });
  numbers_[0]->setChecked(true);
  showNumber(1);
}

void TFormShowPicture::refreshMarks() {
  for (int n = 1; n <= kPictureCount; ++n) {
    marks_[n - 1] = pictures_.hasPicture(n);
    QPalette p = numbers_[n - 1]->palette();
    p.setColor(QPalette::ButtonText, marks_[n - 1] ? QColor(Qt::blue) : palette().color(QPalette::ButtonText));
    numbers_[n - 1]->setPalette(p);
  }
}

void TFormShowPicture::paintPicture() {
  if (image_.isNull()) {
    area_->setPixmap(QPixmap());
    area_->setText(kNoPicture);
    return;
  }
  // The stored image is never changed; it is scaled to the label's current size with its aspect
  // ratio kept, and this is redone on every resize.
  area_->setPixmap(QPixmap::fromImage(image_.scaled(area_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TFormShowPicture::showNumber(int n) {
  if (n < 1 || n > kPictureCount) return;
  refreshMarks();
  // The area is cleared first so that the previous number's picture does not stay visible while
  // number n loads.
  image_ = QImage();
  paintPicture();
  numbers_[n - 1]->setChecked(true);
  image_ = pictures_.show(n);
  paintPicture();
}

void TFormShowPicture::choosePicture() {
  // Choosing, deleting and capturing all need the SPTZ right.
  if (LacksRight(this, QStringLiteral("SPTZ"))) return;
  ui::FileDialog d;
  d.title = QStringLiteral("选择图片");
  d.filter = QStringLiteral("JPG files (*.JPG *.jpg)");
  d.defaultSuffix = QStringLiteral("JPG");
  const QString path = ui::messages().chooseFile(d, this);
  if (path.isEmpty()) return;
  RunGuarded(this, [&] {
    // A file that cannot be read becomes a DbError so that RunGuarded reports it. The shown image
    // then stays as it was, but the marks are still refreshed.
    if (!pictures_.choose(path))
      throw db::DbError(db::DbError::Kind::Statement, QStringLiteral("无法读取图片文件[%1]").arg(path));
    image_ = pictures_.show(pictures_.current());
    paintPicture();
  });
  refreshMarks();
}

void TFormShowPicture::deletePicture() {
  if (LacksRight(this, QStringLiteral("SPTZ"))) return;
  const int n = pictures_.current();
  if (!pictures_.hasPicture(n)) return;
  if (!ui::askYesNo(QStringLiteral("您确信要删除该图片吗?"), QStringLiteral("提示："), false, this)) return;
  int next = n;
  // remove returns the number to show next. On failure the display is not refreshed.
  if (!RunGuarded(this, [&] { next = pictures_.remove(); })) return;
  showNumber(next);
}

void TFormShowPicture::capturePicture() {
  if (LacksRight(this, QStringLiteral("SPTZ"))) return;
  {
    // The inner scope destroys the capture form before showNumber reloads the current number.
    TFormCapture form(this, pictures_);
    form.exec();
  }
  showNumber(pictures_.current());
}

void TFormShowPicture::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  paintPicture();
}

void TFormShowPicture::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The size is recorded at the first show, after the constructor has applied the size from the
  // ini file.
  if (!activated_) {
    activated_ = true;
    firstSize_ = size();
  }
}

void TFormShowPicture::done(int r) {
  // The size is written only if it changed since the first show; for example, a dialog opened and
  // closed at 512x391 writes nothing.
  if (activated_ && size() != firstSize_ && app().DefaultIni) {
    app().DefaultIni->writeInteger(kSection, QStringLiteral("width"), width());
    app().DefaultIni->writeInteger(kSection, QStringLiteral("height"), height());
  }
  pictures_.rows().close();
  QDialog::done(r);
}

void ShowGoodsPicture(const QString& goodsCode) {
  // An empty code opens no dialog.
  if (goodsCode.isEmpty()) return;
  RunGuarded(nullptr, [&] {
    TFormShowPicture form(nullptr, goodsCode);
    form.exec();
  });
}

}  // namespace till
