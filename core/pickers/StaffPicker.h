#pragma once
// The staff picker without widgets: the active staff (code, name, login name) ordered by code,
// with the database option LIMIT_YG only those of the given department and its sub-departments;
// the filter over them (each item: the column contains the text) and the choice. Read-only.

#include "core/pickers/PickerLogic.h"

#include <QString>

namespace till {

// The filter the staff picker offers: code, name and login name, each containing the text.
RowFilter StaffFilter();

class StaffPicker : public SmallPicker {
 public:
  StaffPicker();
  void open(const QString& deptCode);
};

}  // namespace till
