/*
 * Paints a horizontal header whose section titles may hold a common part before a line break. Each
 * section draws its own part in the lower half and its slice of the common part in the upper half.
 * The common part is spread over every adjacent shown section that shares it, so together they
 * show it once, centred. groupOf finds that span by walking visual order outwards from the
 * section, and paintSection clips the upper drawing to the section's own rectangle. Sections
 * without a common part fall back to the plain header painting.
 */
#include "core/ui/GroupedHeader.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace till::ui {

GroupedHeader::GroupedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  // As a table view's own header.
  setSectionsClickable(true);
  setHighlightSections(true);
}

// Only text before a '\n' at position 1 or later counts: "栏名\n默认" gives "栏名", while "\n默认" or a
// title without a newline gives empty, so such a section is painted whole by the base class.
QString GroupedHeader::commonTitle(int logicalIndex) const {
  if (!model() || logicalIndex < 0 || isSectionHidden(logicalIndex)) return {};
  const QString text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
  const qsizetype nl = text.indexOf(u'\n');
  return nl > 0 ? text.left(nl) : QString();
}

GroupedHeader::Group GroupedHeader::groupOf(int section) const {
  const QString title = commonTitle(section);
  if (title.isEmpty()) return {};
  // The neighbours shown on either side that share the title (hidden sections in between are
  // passed over).
  const auto edge = [&](int step) {
    // Walks visual positions by step (-1 left, +1 right), skipping hidden sections and stopping at
    // the first shown one with another title; returns the farthest match's logical index, or the
    // section itself when none matches.
    int edgeIndex = section;
    for (int v = visualIndex(section) + step; v >= 0 && v < count(); v += step) {
      const int l = logicalIndex(v);
      if (isSectionHidden(l)) continue;
      if (commonTitle(l) != title) break;
      edgeIndex = l;
    }
    return edgeIndex;
  };
  const int first = edge(-1), last = edge(1);
  // Viewport positions make the rectangle follow scrolling: sections at 0–80 and 80–200 sharing a
  // title give the rectangle x 0, width 200, height half the header.
  const int left = sectionViewportPosition(first);
  const int right = sectionViewportPosition(last) + sectionSize(last);
  return {title, QRect(left, 0, right - left, height() / 2)};
}

void GroupedHeader::paintTitle(QPainter* painter, const QRect& rect, int logicalIndex, const QString& text, bool group) const {
  QStyleOptionHeader opt;
  initStyleOption(&opt);
  opt.rect = rect;
  opt.section = logicalIndex;
  opt.text = text;
  opt.textAlignment = Qt::AlignCenter;
  opt.position = QStyleOptionHeader::Middle;
  // Only the sub-title takes the model's alignment, colour and sort indicator, so the indicator
  // never appears in the shared upper half.
  if (!group) {
    const QVariant align = model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole);
    if (align.isValid()) opt.textAlignment = Qt::Alignment(align.toInt());
    const QVariant colour = model()->headerData(logicalIndex, orientation(), Qt::ForegroundRole);
    if (colour.canConvert<QBrush>()) opt.palette.setBrush(QPalette::ButtonText, colour.value<QBrush>());
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
      opt.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
  }
  // The model's font applies to both halves; save and restore keep it from reaching the next
  // section painted.
  const QVariant font = model()->headerData(logicalIndex, orientation(), Qt::FontRole);
  painter->save();
  if (font.canConvert<QFont>()) painter->setFont(font.value<QFont>());
  style()->drawControl(QStyle::CE_Header, &opt, painter, this);
  painter->restore();
}

void GroupedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  const Group g = groupOf(logicalIndex);
  if (g.title.isEmpty()) {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    return;
  }
  const QString text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
  // With an odd height such as 31, the upper half gets 15 pixels and the lower half gets 16.
  const int half = rect.height() / 2;
  paintTitle(painter, QRect(rect.left(), rect.top() + half, rect.width(), rect.height() - half), logicalIndex,
             text.mid(text.indexOf(u'\n') + 1), false);
  // This section's slice of the common title, drawn over the whole group and cut to the section.
  painter->save();
  // IntersectClip keeps whatever clip the painter already has and narrows it to this section's
  // upper half.
  painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), half), Qt::IntersectClip);
  paintTitle(painter, QRect(g.rect.left(), rect.top(), g.rect.width(), half), logicalIndex, g.title, true);
  painter->restore();
}

}  // namespace till::ui
