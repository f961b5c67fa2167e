#pragma once
// The column titles of a grid with two-level titles: a title "栏名|默认" (given to the header as
// the two lines "栏名\n默认") shows its sub-title "默认" in the lower half, and the common title
// "栏名" once in the upper half, across every neighbouring shown column that shares it. A title
// without a common part fills the whole height.

#include <QHeaderView>
#include <QRect>
#include <QString>

namespace till::ui {

class GroupedHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit GroupedHeader(QWidget* parent = nullptr);

  // The common title of a section and the rectangle (in viewport coordinates) of the group of
  // sections it spans; an empty title when the section has none.
  struct Group {
    QString title;
    QRect rect;
  };
  Group groupOf(int section) const;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  QString commonTitle(int logicalIndex) const;
  void paintTitle(QPainter* painter, const QRect& rect, int logicalIndex, const QString& text, bool group) const;
};

}  // namespace till::ui
