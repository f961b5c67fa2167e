/*
 * Builds a row of push buttons from the captions, storing each into the caller's array in caption
 * order; autoDefault is off, so Enter presses none.
 */
#include "members/ToolButtons.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace till::members {

QHBoxLayout* ToolButtonRow(QWidget* form, std::initializer_list<const char*> captions, QPushButton** buttons) {
  auto* row = new QHBoxLayout;
  for (const char* caption : captions) {
    auto* b = new QPushButton(QString::fromUtf8(caption), form);
    b->setAutoDefault(false);
    row->addWidget(b);
    *buttons++ = b;
  }
  row->addStretch();
  return row;
}

}  // namespace till::members
