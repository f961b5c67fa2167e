#pragma once
// The goods information dialogs without widgets: the audited purchase-in and sales-out lines of
// one goods item with their total row, the stock of one goods item per department, the goods
// lookup of a typed code or initials, the pictures of a goods item (in the database or as files in
// the Picture folder) and the search for a goods code among a document's lines.

#include "core/db/Condition.h"
#include "core/db/RowSet.h"

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QString>

class QWidget;

namespace till {

// ---------------------------------------------------------------- histories

enum class HistoryKind { Purchase, Sales };

struct HistoryQuery {
  HistoryKind kind = HistoryKind::Sales;
  QString dept = QStringLiteral("%");    // "%": every department the operator may see
  QString goods;
  QString colour = QStringLiteral("%");  // "%": every colour
  QDate from, to;                        // both days included
};

// The statement of the audited lines of the goods item, newest first. Values are bound.
db::SqlCondition HistoryStatement(const HistoryQuery& q);
// Reads the lines, labels the columns and adds the total row "合  计" with the sums of SL, JE, SE
// and HJ (the list has no table: nothing of it is ever written); the rows stay on the first one.
void LoadHistory(db::RowSet& rows, const HistoryQuery& q);
// The total row "合  计" (the last one).
bool IsHistoryTotal(const db::RowSet& rows, int row);
// The filter text over the partner name DWMC (the total row has none); empty shows every row.
bool HistoryRowShown(const db::RowSet& rows, int row, const QString& filterText);
// Sorts the loaded lines by a column (ascending or descending); the total row stays last.
void SortHistory(db::RowSet& rows, const QString& field, bool descending);
// What an export or a print of the list holds: the lines the filter text shows, in their order,
// and the total row of those lines.
void ShownHistory(const db::RowSet& rows, const QString& filterText, db::RowSet& out);

// ---------------------------------------------------------------- stock distribution

// The departments (BM, MC) holding the goods item with their summed quantity SL; without the
// right SEE_ALL_KC only the operator's departments.
void LoadDeptStock(db::RowSet& rows, const QString& goods);

// The goods of a typed code: BM equal to it or, when the user typed it (`withInitials`), JP
// containing it; ordered by category and code.
void LookupGoods(db::RowSet& rows, const QString& code, bool withInitials);
// "商品配置：…\r商品产地：…\r计量单位：…" of the row.
QString GoodsInfoText(const db::RowSet& goods, int row);

// ---------------------------------------------------------------- pictures

inline constexpr int kPictureCount = 5;

// The pictures of one goods item (rows of SP_PIC). Mode 0 keeps the JPEG in PIC, mode 1 a file
// named by FileName (or "<goods>-<n>.JPG") in the Picture folder. Every change is written at once.
class GoodsPictures {
 public:
  GoodsPictures(QString goods, int mode);

  void open();
  db::RowSet& rows() { return rows_; }
  const QString& goods() const { return goods_; }
  int mode() const { return mode_; }
  int current() const { return current_; }

  // The row of number n, -1 when there is none.
  int rowOf(int n) const;
  bool hasPicture(int n) const;
  // The file of a row: its FileName reduced to the name (a name from the database never leaves
  // the Picture folder), or "<goods>-<n>.JPG".
  QString fileOf(int row) const;
  static QString pictureFolder();

  // Goes to number n, appending a row for it when there is none (not written), and returns its
  // picture (null when none).
  QImage show(int n);
  // A chosen JPEG file becomes picture n: mode 1 stores its name (bare with a server account
  // set, the full path with a file account set) and puts a copy into the Picture folder when it
  // lies elsewhere; where the Picture folder holds another picture by that name, the copy takes a
  // name of its own ("1(1).jpg"), which is stored (bare, or the copy's full path). Mode 0 stores
  // the bytes. False when the file is no picture.
  bool choose(const QString& path);
  // Deletes picture n and, in mode 1, its file unless another picture row names that file too;
  // returns the number shown next.
  int remove();
  // Stores a JPEG for the current number: mode 0 in PIC; mode 1 written to `path` (in the Picture
  // folder) with its name in FileName. False when it could not be written.
  bool storeJpeg(const QByteArray& jpeg, const QString& path = {});
  // Writes the rows.
  void save();

 private:
  QString storedName(const QString& path) const;
  // The name under which `bytes` go into the Picture folder: `name`, or "<stem>(n)<.ext>" when a
  // different picture has it; a file holding the same bytes is taken. "" when no name is free.
  static QString nameInPictureFolder(const QString& name, const QByteArray& bytes);
  static constexpr int kMaxPictureNameTries = 999;
  // True when a picture row other than `row` keeps its picture in `file`.
  bool fileNamedElsewhere(int row, const QString& file) const;
  // The picture bytes into the row (mode 0) or its file name, with a copy in the Picture folder
  // when `path` lies elsewhere (mode 1); written.
  bool keep(int row, const QByteArray& bytes, const QString& path);

  QString goods_;
  int mode_;
  int current_ = 1;
  db::RowSet rows_;
};

// A snapshot as JPEG of quality 75 (QImageWriter).
QByteArray EncodeJpeg(const QImage& image, int quality = 75);

// ---------------------------------------------------------------- search among lines

class LineSearch {
 public:
  enum class Result { Found, NotFound, EndReached };
  explicit LineSearch(db::RowSet& lines) : lines_(lines) {}
  // Typing in the code box: the next search starts from the first line.
  void arm() { armed_ = true; }
  bool armed() const { return armed_; }
  // From the first line when armed, else from the line after the current one; found lines
  // become current and disarm. Not found: NotFound when the search began at the start,
  // EndReached after an earlier hit (the lines stay on their last line).
  Result search(const QString& code);

 private:
  db::RowSet& lines_;
  bool armed_ = true;
};

}  // namespace till
