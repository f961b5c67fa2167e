#pragma once
// The print preview that a test's action opens: how many pages it shows, after which it is closed.

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>

#include <functional>

namespace till::test {

// Runs `open`, which shows the print preview modally, and gives the number of pages the preview
// showed; -1 when no preview came. No timer is left behind.
inline int previewPages(const std::function<void()>& open) {
  int pages = -1;
  QTimer close;
  close.setSingleShot(true);
  QObject::connect(&close, &QTimer::timeout, [&pages] {
    auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    if (!preview) return;
    if (auto* view = preview->findChild<QPrintPreviewWidget*>()) pages = view->pageCount();
    preview->reject();
  });
  close.start(0);
  open();
  return pages;
}

}  // namespace till::test
