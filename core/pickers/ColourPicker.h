#pragma once
// The colour picker without widgets: the active colours of BM_YS with the stock of one goods item
// per colour in a department (KCSL, empty for a colour without stock). With a department and
// negative stock not allowed only the colours with stock are listed, read-only; otherwise the
// colour table is edited like any code table (codes from "001").

#include "core/pickers/CodePicker.h"

namespace till {

class ColourPicker : public CodeTablePicker {
 public:
  ColourPicker(const QString& goodsCode, const QString& deptCode);

  void open() override;
  bool editable() const override { return !stockMode_; }
  // The stock column is shown only for a department.
  bool showsStock() const { return !dept_.isEmpty(); }
  bool stockMode() const { return stockMode_; }

 private:
  QString goods_;
  QString dept_;
  bool stockMode_ = false;
};

}  // namespace till
