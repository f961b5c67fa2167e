#pragma once
// Print formats of the document kinds. Every printable document has a format file: a report
// template (".rtpl", our report engine) or a receipt-format file (any other extension); the
// FastReport and ReportMachine reports (".frf", ".rmf") of the shop's Windows tills are refused,
// their engines do not exist here.
//
// The administrator keeps one global format per kind in the database (`GG_PZ`: the file's name,
// its bytes `FileData`, the time of the upload `AddDate`); every till copies it into
// "PrintFormatDJ/全局打印格式/". An operator whose staff record says "1" (`BM_YG.PrintFormatDJ`)
// chooses a format of his own on this computer instead (`PrintFormat.ini`, one section per kind);
// "2" means the global formats, and "admin" always counts as "2".
//
// Folders under the data root:
//   PrintFormatDJ/自定义打印格式/<FullName>/  custom formats; bare names are looked up here first
//   PrintFormatDJ/<FullName>/                 the formats that come with the program
//   PrintFormatDJ/全局打印格式/                local copies of the global formats, named
//                                             FullName + "打印格式" + Attribute + the extension
// Names taken from the database or the settings file are reduced to one file-name component, so
// every file stays inside its folder.

#include <QDateTime>
#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

namespace till {

namespace db {
class Database;
}
class DocumentReportData;

// The folders (with a trailing "/"); the kind folders are "" when the kind's name reduces to
// nothing.
QString PrintFormatFolder();
QString CustomFormatFolder(const QString& fullName);
QString DefaultFormatFolder(const QString& fullName);
QString GlobalFormatFolder();
// FullName + "打印格式" + Attribute + the extension of `fileName`, as one file-name component.
QString GlobalFormatFileName(const QString& fullName, const QString& attribute, const QString& fileName);

// The file of a format name (reduced to its file name): in the custom folder when it is there,
// else in the default folder (whether it is there or not); "" for an empty name.
QString ResolveFormatFile(const QString& name, const QString& fullName);

// The kinds whose formats have lines per page ("DHD,RKD,THD,DBD,XTD,XTD_POS,XSD,XSD_POS") and
// copies ("XSD,XSD_POS").
bool KindHasLinesPerPage(const QString& kind);
bool KindHasCopies(const QString& kind);

// The logged-in operator's choice: "2" for the administrator, else `PrintFormatDJ` of his staff
// record ("1" custom, "2" global; "" when there is none). Reads on SQL_1.
QString PrintFormatMode();

// The format file of the kind for this operator; "" (and false) when there is none. Leaves the
// kind's GG_PZ row open in FormDM->SQL_1 (FullName, Attribute, FileName, Preview, AllRows,
// AllCopies, AddDate), with this computer's AllRows and AllCopies for an operator with custom
// formats. The global copy is fetched again when the database holds a newer upload; it is written
// atomically and stamped with the upload's time. `path` goes in as the caller's path (kept by a
// mode other than "1" and "2" when that file exists). Database errors are thrown (db::DbError).
bool FindPrintFormat(QString& path, bool& preview, const QString& kind);
// AllRows and AllCopies of the row FindPrintFormat left in SQL_1: 7 and 1 when 0 or none.
int PrintFormatRows();
int PrintFormatCopies();

// The formats that come with the program for a kind: "<kind>.rtpl" (the default) and those named
// "<kind>_….rtpl" or "<kind>.xpf" beside it, by file name.
QStringList ShippedFormatFiles(const QString& kind);
// Copies the formats that come with the program for the kind into its folder
// PrintFormatDJ/<FullName>/ where they are not there yet, or where a file still is one an earlier
// version came with. Returns the default template's path, "" when the program carries none or it
// could not be written.
QString InstallDefaultFormat(const QString& kind, const QString& fullName);
// Gives every front-desk kind of the shipped GG_PZ rows a global format in the account set: a
// missing row is added; a row whose FileData is empty, or holds a file an earlier version came
// with under the name its FileName gives, takes today's file of that name (the 58 mm slip stays a
// 58 mm slip, the text receipt a text receipt), else the default (FileName, FileData, AddDate).
// Any other format stays: the administrator's choice or upload. Returns the rows given a
// template; database errors are thrown (db::DbError).
int StoreShippedPrintFormats(db::Database& db);

// The file's local time (0 creation, 1 last write, 2 last access) in steps of 2 seconds; an
// invalid date-time when the file does not exist.
QDateTime GetFileDate(const QString& path, int which);

// True (after "请先在[系统维护->帐套选项->常规]中设置本单位的全称、简称、地址及电话！") when the
// company's full name, address or phone is missing and printing must not go on.
bool CheckCompanyInfo();

enum class PrintFormatType { Report, Receipt, Unsupported };
PrintFormatType printFormatType(const QString& path);
// True (after a message naming the file) for a ".frf" or ".rmf" format.
bool RefuseUnsupportedFormat(const QString& path, QWidget* parent = nullptr);

// What a document prints with: its kind's format as found when the form opened.
struct DocumentPrintFormat {
  QString kind;
  QString fullName;  // the kind's name in GG_PZ, "" without a row
  QString path;
  bool preview = false;
  int rowsPerPage = 7;
  int copies = 1;

  // FindPrintFormat and the row's lines per page and copies. False when there is no format.
  bool load(const QString& kind);
  bool empty() const { return path.isEmpty(); }
};

// "没有找到[<FullName>]的打印格式，不能打印！…": what a print without a format says.
void ShowNoPrintFormat(const DocumentPrintFormat& format, QWidget* parent = nullptr);

// Prints a document with its format: a receipt format `copies` times with PrintTextReceipt; a
// report template in the preview when the format asks for one, else on the printer (the default
// printer unless one is given) with `copies` copies. ".frf"/".rmf" formats are refused. A failure
// is shown ("打印失败！原因：" + the reason) and false returned; without a format a message names
// the kind and says where one is set.
bool PrintDocument(const DocumentPrintFormat& format, DocumentReportData& data, QWidget* parent = nullptr,
                   QPrinter* printer = nullptr);

}  // namespace till
