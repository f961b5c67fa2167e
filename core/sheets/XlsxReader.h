#pragma once
// Reading the workbooks of current spreadsheet programs (".xlsx", Office Open XML: a zip archive
// of XML parts) with libzip and QXmlStreamReader, giving the same sheets as the .xls reader
// (XlsReader.h): numbers as qlonglong or double, text, and dates and times for cells whose number
// format is a date or time format. A part larger than its limit, a sheet holding more cells than
// kMaxWorkbookCells, shared texts beyond their limits or a cell's text longer than kMaxCellChars
// are refused while they are read, before more is kept.

#include "core/sheets/XlsReader.h"

namespace till {

// The largest part of an .xlsx read (unpacked): the sheet, its shared texts, its styles.
inline constexpr qint64 kMaxXlsxPartBytes = qint64(128) << 20;

class XlsxWorkbook : public Workbook {
 public:
  // Opens the archive and reads the workbook's list of sheets; throws XlsError(Open) with the
  // reason when the file is no .xlsx workbook.
  explicit XlsxWorkbook(const QString& path);
  ~XlsxWorkbook() override;
  XlsxWorkbook(const XlsxWorkbook&) = delete;
  XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

  QStringList sheetNames() const override { return names_; }
  XlsSheet sheet(const QString& name, const ReadProgress& progress = {}) const override;

 private:
  void* zip_ = nullptr;
  QString path_;
  QStringList names_;
  QStringList parts_;  // the part of each sheet, by index
  QString sharedStrings_;
  QString styles_;
  bool date1904_ = false;
};

}  // namespace till
