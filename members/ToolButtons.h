#pragma once
// The row of buttons along the top of the member forms.

#include <initializer_list>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace till::members {

// One push button per caption (none a default button) into `buttons`, in a row that ends with a
// stretch; the caller adds the row to its layout.
QHBoxLayout* ToolButtonRow(QWidget* form, std::initializer_list<const char*> captions, QPushButton** buttons);

}  // namespace till::members
