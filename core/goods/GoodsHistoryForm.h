#pragma once
// The purchase history "商品采购入库记录" (TFormCX_RKJL) and the sales history "商品销售出库记录"
// (TFormCX_XSJL) of one goods item: the audited lines over a date range with the period box,
// a total row, the filter over the partner's name, sorting by a column title, export and print.

#include "core/db/RowSet.h"
#include "core/goods/GoodsInfo.h"

#include <QDialog>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class DataGrid;
}

class TFormGoodsHistory : public QDialog {
  Q_OBJECT
 public:
  ~TFormGoodsHistory() override;
  db::RowSet& rows() { return rows_; }
  ui::DataGrid* grid() const { return grid_; }
  QComboBox* periodBox() const { return period_; }
  QDateTimeEdit* fromDate() const { return from_; }
  QDateTimeEdit* toDate() const { return to_; }
  QLineEdit* filterEdit() const { return filter_; }
  QPushButton* loadButton() const { return btLoad_; }
  QPushButton* exportButton() const { return btExport_; }
  QPushButton* printButton() const { return btPrint_; }
  const HistoryQuery& query() const { return query_; }

  // "汇总[&H]": the lines of the dates as they stand, with the total row.
  void loadHistory();
  // A click on a column title: ascending first, then alternately descending and ascending.
  void sortByColumn(int column);
  // The rows the filter text shows.
  void applyFilter();
  void done(int r) override;

 protected:
  // CreateForHistory: the caption names department, goods and colour; the list loads at once.
  TFormGoodsHistory(QWidget* owner, HistoryKind kind, const QString& caption, const QString& title,
                    const QString& deptCode, const QString& deptName, const QString& goodsCode, const QString& goodsName,
                    const QString& colourCode, const QString& colourName);

 private:
  HistoryQuery query_;
  QString title_;
  db::RowSet rows_;
  ui::DataGrid* grid_ = nullptr;
  QComboBox* period_ = nullptr;
  QDateTimeEdit* from_ = nullptr;
  QDateTimeEdit* to_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QPushButton* btLoad_ = nullptr;
  QPushButton* btExport_ = nullptr;
  QPushButton* btPrint_ = nullptr;
  int sortColumn_ = -1;
  bool sortDescending_ = false;
};

class TFormCX_RKJL : public TFormGoodsHistory {
  Q_OBJECT
 public:
  TFormCX_RKJL(QWidget* owner, const QString& deptCode, const QString& deptName, const QString& goodsCode,
               const QString& goodsName, const QString& colourCode, const QString& colourName);
  static TFormCX_RKJL* CreateForHistory(QWidget* owner, const QString& deptCode, const QString& deptName,
                                        const QString& goodsCode, const QString& goodsName, const QString& colourCode,
                                        const QString& colourName) {
    return new TFormCX_RKJL(owner, deptCode, deptName, goodsCode, goodsName, colourCode, colourName);
  }
};

class TFormCX_XSJL : public TFormGoodsHistory {
  Q_OBJECT
 public:
  TFormCX_XSJL(QWidget* owner, const QString& deptCode, const QString& deptName, const QString& goodsCode,
               const QString& goodsName, const QString& colourCode, const QString& colourName);
  static TFormCX_XSJL* CreateForHistory(QWidget* owner, const QString& deptCode, const QString& deptName,
                                        const QString& goodsCode, const QString& goodsName, const QString& colourCode,
                                        const QString& colourName) {
    return new TFormCX_XSJL(owner, deptCode, deptName, goodsCode, goodsName, colourCode, colourName);
  }
};

}  // namespace till
