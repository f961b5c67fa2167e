/*
 * Finds the print-format file of a document kind in three folders: the kind's custom folder, its
 * default folder (filled from the program's resources), and a global folder holding a local copy
 * of the bytes uploaded into GG_PZ. FindPrintFormat picks the file by the operator's mode ("1"
 * custom, "2" global) and leaves the kind's row in SQL_1, where PrintFormatRows and
 * PrintFormatCopies read it, so DocumentPrintFormat::load calls them in that order. PrintDocument
 * then prints with a text receipt or the report engine. StoreShippedPrintFormats seeds and
 * refreshes GG_PZ from the resource CSV.
 */
#include "core/print/PrintFormats.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/IniFile.h"
#include "core/Process.h"
#include "core/db/Database.h"
#include "core/print/ReceiptFormat.h"
#include "core/print/ReportEngine.h"
#include "core/print/ReportValues.h"
#include "core/print/TextReceipt.h"
#include "core/rules/Rights.h"
#include "core/sheets/Csv.h"
#include "core/ui/Messages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>

#include <algorithm>
#include <iterator>

namespace till {
namespace {

// These are the subfolder names under PrintFormatFolder() for the global copies and the custom
// formats.
const QString kGlobalSub = QStringLiteral("全局打印格式");
const QString kCustomSub = QStringLiteral("自定义打印格式");

// The kind is trimmed and compared case-insensitively, so " xsd " matches "XSD" in "DHD,XSD".
bool inList(const char* list, const QString& kind) {
  return QString::fromLatin1(list).split(u',').contains(kind.trimmed(), Qt::CaseInsensitive);
}

// A time in the steps of 2 seconds that file times are compared in.
QDateTime twoSecondSteps(QDateTime t) {
  if (!t.isValid()) return t;
  // Example: 10:15:07.480 drops to 10:15:07, then to 10:15:06. An invalid time is returned
  // unchanged.
  t = t.addMSecs(-t.time().msec());
  if (t.time().second() % 2) t = t.addSecs(-1);
  return t;
}

// The local copy of the global format: kept while it is not older than the upload, otherwise
// replaced by the uploaded bytes (or removed when there are none).
QString globalCopy(const QString& kind, const db::Rows& row) {
  // The local name comes from FullName, Attribute and the extension of the uploaded FileName, so
  // the extension matches the bytes. An empty FullName gives "" and no copy.
  const QString name = GlobalFormatFileName(row.text(0, QStringLiteral("FullName")), row.text(0, QStringLiteral("Attribute")),
                                            row.text(0, QStringLiteral("FileName")));
  if (name.isEmpty()) return {};
  const QString dir = GlobalFormatFolder();
  QDir().mkpath(dir);
  const QString path = dir + name;
  const QDateTime uploaded = twoSecondSteps(row.dateTime(0, QStringLiteral("AddDate")));
  // GetFileDate with 1 reads the modification time in the same two-second steps. The local file is
  // kept when no upload time is stored or when it is at least as new as the upload.
  if (QFileInfo(path).isFile() && (!uploaded.isValid() || GetFileDate(path, 1) >= uploaded)) return path;

  // The bytes are queried only when the local copy must be replaced.
  const QVariant data = mainDb().scalar(QStringLiteral("select FileData from GG_PZ where ShortName=?"), {kind});
  const QByteArray bytes = data.toByteArray();
  // With no bytes, or a failed write, the old copy is removed. The next call then tries the
  // download again, and this call finds no format.
  if (bytes.isEmpty() || !writeFileAtomically(path, bytes)) {
    QFile::remove(path);
    return {};
  }
  if (uploaded.isValid()) {
    // Stamped with the upload's time, so the next comparison does not depend on this till's clock.
    QFile f(path);
    // The stamp is the unrounded AddDate; both sides are rounded again when they are compared.
    if (f.open(QIODevice::ReadOnly)) f.setFileTime(row.dateTime(0, QStringLiteral("AddDate")), QFileDevice::FileModificationTime);
  }
  return path;
}

// The formats earlier versions of the program came with under their file names, by the SHA-256 of
// their bytes. A file or a global format of that name that still holds one was put there by the
// program and never changed by the shop: the format the program comes with now takes its place.
// A format of another name is the shop's choice, even with the same bytes (a sheet that was once
// the default and now ships as "<kind>_sheet").
struct ShippedFormat {
  const char* file;
  const char* sha256;
};
// A name may appear with several digests. A file counts as an earlier shipped format only when
// both its name and its digest match one entry.
const ShippedFormat kEarlierShippedFormats[] = {
    {"BHD.rtpl", "6513a76f7e36f3b9ab122fa59c77bd20a49cc68c5a3efdad1f3e285c87a48b48"},  // a sheet
    {"BHD.rtpl", "3365e7185787415e4c370c6cbfff44322ce68b282181d15aebe4e61c2586bce6"},
    {"BHD_58.rtpl", "57f6f694c3998bd4dd84326f83b19306b8ba11962d0873de684c2ebb5c467feb"},
    {"CLD.rtpl", "8c7a8010957995ab70323b66e873ba4646d4dfabfeaafb1e483a416423bf0264"},  // a sheet
    {"CLD.rtpl", "dcf5b8667430bc6075bf7573bd5e827db64302acf77686ec49646c24c0b230a0"},
    {"CLD_58.rtpl", "5f56db782bb5e392fd8a497df3c16b07e248f4cf44c7ded773bbc82ac5f4166f"},
    {"CZD.rtpl", "37be26d8249a21337c68014e92f761a4efef47a52d6d25a49b68531b824ce318"},  // a sheet
    {"DFD.rtpl", "06afd026529a37bf42106ad34c8b8950d0315f11f5517365b5f3ba7f9eb8b97f"},  // a sheet
    {"HYK.rtpl", "4c7447d9b44dea8f2034d8823cd8f3e170abf5fcabaa2dbfcf71217a1accc8f9"},  // a card
    {"JBD.rtpl", "44c97ba8b2c02167fa9a180ff81fb3e3240ea4503158fdb510a92168ad07dea5"},  // a sheet
    {"XSD_POS.rtpl", "6ffac01ebf5511338068df2336ff9933ba5fa4216ed18a0e6054cf173e65341b"},  // 150 mm pages
    {"XSD_POS.rtpl", "094fd0043e6c25d7f02218e2267ff208c58577587d08482b83170c5d004cb0ec"},
    {"XSD_POS.rtpl", "e79bc980d49d69762af667649bbb61f9b50b9b92dab79e57a44ba2ebb943325f"},
    {"XSD_POS.rtpl", "e8ec16789d78dfd82b290a80c35b4935f1522562d23caa4ccd26c8aa37c7d7b2"},
    {"XSD_POS.xpf", "a292b516556fedb9078f3b82c1249841b03da7541a0832a194877795be5103bc"},
    {"XSD_POS_58.rtpl", "f43af534d16afd3ff2c4bd1a832eb15cd6b7e0866385e0d33c33fa8581851dbc"},  // 150 mm pages
    {"XSD_POS_58.rtpl", "2977b9431f6cb3680be17def85c43263ad860b35d96479f608303f7bd12373ae"},
    {"XSD_POS_58.rtpl", "1a95637d2d8e0874192ee50eaf3090149752a275e7586b15b0c270dd524f1bbf"},
    {"XSD_POS_sheet.rtpl", "196275a8232e5871b7a0b7d5dfbd20cd5badd55b9a79acfb7386df3e5f4d1612"},
    {"XTD_POS.rtpl", "dd3d05f5a9dbf23a240463a6216d2082ddcaaf338db7d103d07a88bfb187b13a"},  // 150 mm pages
    {"XTD_POS.rtpl", "845e99c4c3583c490de55f616bfa50b95b4b4d8e3783ef734f5cfea36b801558"},
    {"XTD_POS.rtpl", "eeeb4c36e90bd623a32c28df6af6b7b9090273c92a0dd3307813d5346a03147a"},
    {"XTD_POS.rtpl", "8536197ca603f477c3aa3cc30e41b5ce597cdcd38019570d6ae8014fff613d40"},
    {"XTD_POS.xpf", "f749f9b2d3fdebe22659267b5e5bd5f3d45dce9d5dbfdc09dd2224b800992de3"},
    {"XTD_POS_58.rtpl", "e48d8c31edf5c1d5ddef5e0566ac23188f2424a564c7f75ac4c0295e53f1a428"},  // 150 mm pages
    {"XTD_POS_58.rtpl", "0e5a49815af70447fb01af7373eebd1870c5e6426517309fd04160306cf9c9e4"},
    {"XTD_POS_58.rtpl", "0c0ee7b382322b6c02605b642cbf788b660a33ff202f00705ebe96890a5881f6"},
};

// The name is compared without case. toHex() gives lowercase hex, which is compared byte for byte
// with the table's strings.
bool isEarlierShippedFormat(const QString& fileName, const QByteArray& bytes) {
  const QString name = safeFileName(fileName);
  const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
  return std::any_of(std::begin(kEarlierShippedFormats), std::end(kEarlierShippedFormats), [&](const ShippedFormat& f) {
    return name.compare(QLatin1String(f.file), Qt::CaseInsensitive) == 0 && digest == f.sha256;
  });
}

// A file that cannot be opened gives empty bytes.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void showPrintFailure(const QString& reason, QWidget* parent) {
  ui::warning(QStringLiteral("打印失败！原因：") + reason, QStringLiteral("提示"), parent);
}

}  // namespace

// The custom folder wins when it holds the file. Otherwise the default folder's path is returned
// without checking that the file exists, so callers test isFile(). Either folder being unknown, or
// an empty name, gives "".
QString ResolveFormatFile(const QString& name, const QString& fullName) {
  const QString bare = safeFileName(name);
  const QString custom = CustomFormatFolder(fullName);
  if (bare.isEmpty() || custom.isEmpty()) return {};
  if (QFileInfo(custom + bare).isFile()) return custom + bare;
  return DefaultFormatFolder(fullName) + bare;
}

QString PrintFormatFolder() { return app().AppPath + QStringLiteral("PrintFormatDJ/"); }

// The layout is AppPath/PrintFormatDJ/<FullName>/ for the shipped formats and
// AppPath/PrintFormatDJ/自定义打印格式/<FullName>/ for the custom ones. An unusable FullName gives "".
QString CustomFormatFolder(const QString& fullName) {
  const QString kind = safeFileName(fullName);
  return kind.isEmpty() ? QString() : PrintFormatFolder() + kCustomSub + u'/' + kind + u'/';
}

QString DefaultFormatFolder(const QString& fullName) {
  const QString kind = safeFileName(fullName);
  return kind.isEmpty() ? QString() : PrintFormatFolder() + kind + u'/';
}

QString GlobalFormatFolder() { return PrintFormatFolder() + kGlobalSub + u'/'; }

// Example: FullName "Sales", Attribute "A" and FileName "f.xpf" give "Sales打印格式A.xpf". A FileName
// without an extension leaves the name with none.
QString GlobalFormatFileName(const QString& fullName, const QString& attribute, const QString& fileName) {
  const QString suffix = QFileInfo(safeFileName(fileName)).suffix();
  if (fullName.trimmed().isEmpty()) return {};
  return safeFileName(fullName.trimmed() + QStringLiteral("打印格式") + attribute.trimmed() +
                      (suffix.isEmpty() ? QString() : u'.' + suffix));
}

bool KindHasLinesPerPage(const QString& kind) { return inList("DHD,RKD,THD,DBD,XTD,XTD_POS,XSD,XSD_POS", kind); }
bool KindHasCopies(const QString& kind) { return inList("XSD,XSD_POS", kind); }

// The administrator gets "2" without a query. Anybody else gets the staff record's trimmed value,
// or "" when there is no staff row. This replaces SQL_1's rows.
QString PrintFormatMode() {
  if (IsAdministrator()) return QStringLiteral("2");
  Query& q = FormDM->SQL_1;
  q.open(QStringLiteral("select PrintFormatDJ from BM_YG where BM=?"), {app().login.StaffCode});
  return q.isEmpty() ? QString() : q.rows().text(0, QStringLiteral("PrintFormatDJ")).trimmed();
}

bool FindPrintFormat(QString& path, bool& preview, const QString& kind) {
  // The mode is read first because it reuses SQL_1: read after the GG_PZ query, it would replace
  // the row that everything below reads.
  const QString mode = PrintFormatMode();
  Query& q = FormDM->SQL_1;
  q.open(QStringLiteral("select FullName,Attribute,FileName,Preview,AllRows,AllCopies,AddDate from GG_PZ where ShortName=?"), {kind});
  const bool hasRow = !q.isEmpty();
  const db::Rows& row = q.rows();
  const QString fullName = hasRow ? row.text(0, QStringLiteral("FullName")) : QString();
  if (hasRow) InstallDefaultFormat(kind, fullName);

  if (mode == u"1") {
    IniFile& ini = *app().PrintFormatIni;
    const QString fileKey = QStringLiteral("FileName");
    path = ResolveFormatFile(ini.readString(kind, fileKey, hasRow ? row.text(0, fileKey) : QString()), fullName);
    preview = ini.readBool(kind, QStringLiteral("Preview"), hasRow && row.flag(0, QStringLiteral("Preview")));
    // The ini numbers are written into SQL_1's row so PrintFormatRows and PrintFormatCopies pick
    // them up. Copies are overridden only for kinds with lines per page.
    if (hasRow && KindHasLinesPerPage(kind)) {
      for (const QString& key : {QStringLiteral("AllRows"), QStringLiteral("AllCopies")})
        q.setValue(0, key, ini.readInteger(kind, key, int(row.integer(0, key))));
    }
  } else if (mode == u"2") {
    preview = hasRow && row.flag(0, QStringLiteral("Preview"));
    path = hasRow ? globalCopy(kind, row) : QString();
  }
  // For a mode other than "1" or "2" the path stays as passed in, and a path whose file does not
  // exist is cleared here.
  if (path.isEmpty() || !QFileInfo(path).isFile()) path.clear();
  return !path.isEmpty();
}

int PrintFormatRows() {
  const Query& q = FormDM->SQL_1;
  // This reads the row FindPrintFormat left in SQL_1. A missing, zero or negative value gives 7.
  const int n = q.isEmpty() || !q.rows().hasColumn(QStringLiteral("AllRows")) ? 0 : int(q.rows().integer(0, QStringLiteral("AllRows")));
  return n > 0 ? n : 7;
}

int PrintFormatCopies() {
  const Query& q = FormDM->SQL_1;
  const int n =
      q.isEmpty() || !q.rows().hasColumn(QStringLiteral("AllCopies")) ? 0 : int(q.rows().integer(0, QStringLiteral("AllCopies")));
  // A missing, zero or negative value gives one copy.
  return n > 0 ? n : 1;
}

QStringList ShippedFormatFiles(const QString& kind) {
  const QString k = safeFileName(kind);
  QStringList files;
  if (k.isEmpty()) return files;
  // A resource counts as the kind's when its name starts with "<kind>." or "<kind>_". So kind XSD
  // also matches XSD_POS.rtpl, and XSD_POS matches XSD_POS_58.rtpl.
  for (const QString& name : QDir(QStringLiteral(":/PrintFormatDJ")).entryList(QDir::Files, QDir::Name))
    if (name.startsWith(k + u'.', Qt::CaseInsensitive) || name.startsWith(k + u'_', Qt::CaseInsensitive)) files << name;
  return files;
}

QString InstallDefaultFormat(const QString& kind, const QString& fullName) {
  const QString name = safeFileName(kind) + QStringLiteral(".rtpl");
  const QString dir = DefaultFormatFolder(fullName);
  const QStringList shipped = ShippedFormatFiles(kind);
  // Nothing is installed unless "<kind>.rtpl" is among the kind's resources and the folder can be
  // made.
  if (dir.isEmpty() || !shipped.contains(name) || !QDir().mkpath(dir)) return {};
  // The formats beside the default one (the narrow slip, the sheet, the text receipt) go in with
  // it, so the chooser offers them; a file the shop has changed stays as it is.
  for (const QString& file : shipped)
    if (!QFileInfo::exists(dir + file) || isEarlierShippedFormat(file, fileBytes(dir + file)))
      ExtractResourceToFile(QStringLiteral("PrintFormatDJ"), file, dir + file);
  // The default file's path is returned only when it is there after extracting; otherwise "".
  return QFileInfo::exists(dir + name) ? dir + name : QString();
}

int StoreShippedPrintFormats(db::Database& db) {
  QFile f(QStringLiteral(":/ShareDATA/GG_PZ.csv"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  // The first CSV record is the header; col() looks up a field by its header name and gives "" for
  // a missing column or a short record.
  const std::vector<QStringList> records = parseCsv(QString::fromUtf8(f.readAll()));
  if (records.empty()) return 0;
  const QStringList head = records.front();
  const auto col = [&head](const QStringList& r, const char* name) {
    const qsizetype i = head.indexOf(QLatin1String(name));
    return i >= 0 && i < r.size() ? r[i] : QString();
  };
  int stored = 0;
  // Every insert and update goes into one transaction, committed only after the whole CSV is
  // processed.
  db::Database::Transaction tx(db);
  for (size_t n = 1; n < records.size(); ++n) {
    const QStringList& r = records[n];
    const QString kind = col(r, "ShortName"), defaultFile = col(r, "FileName");
    if (kind.isEmpty() || defaultFile.isEmpty() || !QFile::exists(QStringLiteral(":/PrintFormatDJ/") + safeFileName(defaultFile)))
      continue;  // a kind the program carries no format for
    // Rows are inserted only for kinds not yet in GG_PZ, so the shop's existing rows keep their
    // settings.
    if (db.scalar(QStringLiteral("select count(*) from GG_PZ where ShortName=?"), {kind}).toInt() == 0) {
      int id = col(r, "ID").toInt();
      // The CSV's ID is used unless it is not positive or already taken; then max(ID)+1 is used,
      // or 1 on an empty table.
      if (id <= 0 || db.scalar(QStringLiteral("select count(*) from GG_PZ where ID=?"), {id}).toInt() > 0)
        id = db.scalar(QStringLiteral("select coalesce(max(ID),0)+1 from GG_PZ")).toInt();
      db.exec(QStringLiteral("insert into GG_PZ(ID,ShortName,FullName,Attribute,Preview,AllRows,AllCopies) values(?,?,?,'',?,?,?)"),
              {id, kind, col(r, "FullName"), col(r, "Preview").toInt(), col(r, "AllRows").toInt(), col(r, "AllCopies").toInt()});
    }
    // A kind whose global format holds no file, or the file an earlier version shipped under the
    // name it has, takes today's file of that name (the narrow slip, the text receipt, the sheet or
    // the card the administrator chose: the same paper and the same kind of format), and the
    // default only when no file of that name comes with the program any more. Anything else is
    // the shop's and stays.
    const db::Rows row = db.query(QStringLiteral("select FileName,FileData from GG_PZ where ShortName=?"), {kind});
    const QString chosen = safeFileName(row.text(0, QStringLiteral("FileName")));
    const QByteArray data = row.value(0, QStringLiteral("FileData")).toByteArray();
    // Bytes that exist and are not an earlier shipped format belong to the shop, so the kind is
    // skipped.
    if (!data.isEmpty() && !isEarlierShippedFormat(chosen, data)) continue;
    QString fileName = safeFileName(defaultFile);
    // A resource with the stored name (case-insensitive) replaces the default file name, so the
    // chosen kind of format stays.
    for (const QString& shipped : ShippedFormatFiles(kind))
      if (shipped.compare(chosen, Qt::CaseInsensitive) == 0) fileName = shipped;
    QFile tpl(QStringLiteral(":/PrintFormatDJ/") + fileName);
    if (!tpl.open(QIODevice::ReadOnly)) continue;
    db.exec(QStringLiteral("update GG_PZ set FileName=?,FileData=?,AddDate=? where ShortName=?"),
            {fileName, tpl.readAll(), QDateTime::currentDateTime(), kind});
    // The result counts the kinds whose file was uploaded, not the rows inserted.
    ++stored;
  }
  tx.commit();
  return stored;
}

// 0 gives the creation time, falling back to the modification time; 2 gives the last read; any
// other value gives the modification time. A missing file gives an invalid time.
QDateTime GetFileDate(const QString& path, int which) {
  const QFileInfo fi(path);
  if (!fi.exists()) return {};
  QDateTime t;
  switch (which) {
    case 0:
      t = fi.birthTime();
      if (!t.isValid()) t = fi.lastModified();
      break;
    case 2:
      t = fi.lastRead();
      break;
    default:
      t = fi.lastModified();
      break;
  }
  return twoSecondSteps(t.toLocalTime());
}

bool CheckCompanyInfo() {
  const LoginState& l = app().login;
  // True means something is missing: it is returned after the warning when the full name, address
  // or phone is empty. False is returned only when all three are set.
  if (!l.CompanyFullName.isEmpty() && !l.CompanyAddress.isEmpty() && !l.CompanyPhone.isEmpty()) return false;
  ui::warning(QStringLiteral("请先在[系统维护->帐套选项->常规]中设置本单位的全称、简称、地址及电话！"));
  return true;
}

PrintFormatType printFormatType(const QString& path) {
  const QString name = safeFileName(path);
  // The receipt test comes first. Then only the .rtpl extension counts as a report, and everything
  // else is Unsupported.
  if (IsReceiptFormatFile(name)) return PrintFormatType::Receipt;
  return QFileInfo(name).suffix().compare(u"rtpl", Qt::CaseInsensitive) == 0 ? PrintFormatType::Report
                                                                            : PrintFormatType::Unsupported;
}

bool RefuseUnsupportedFormat(const QString& path, QWidget* parent) {
  if (printFormatType(path) != PrintFormatType::Unsupported) return false;
  // A .frf file is named as one engine in the message, and any other unsupported file as the
  // other.
  const bool frf = QFileInfo(safeFileName(path)).suffix().compare(u"frf", Qt::CaseInsensitive) == 0;
  ui::warning(QStringLiteral("打印格式文件(") + path + QStringLiteral(")是") +
                  (frf ? QStringLiteral("FastReport") : QStringLiteral("ReportMachine")) +
                  QStringLiteral("报表，本系统不能使用！\r请在[打印格式设置]中改用报表格式文件(*.rtpl)或小票打印格式文件(*.xpf)。"),
              QStringLiteral("提示："), parent);
  return true;
}

bool DocumentPrintFormat::load(const QString& k) {
  kind = k;
  // path and preview are reset first because FindPrintFormat leaves them untouched for a mode
  // other than "1" or "2".
  path.clear();
  preview = false;
  FindPrintFormat(path, preview, kind);
  const Query& row = FormDM->SQL_1;
  // These fields come from the row FindPrintFormat left in SQL_1, so they must be read right after
  // it and before any other SQL_1 query. They are filled even when no file was found.
  fullName = row.isEmpty() ? QString() : row.rows().text(0, QStringLiteral("FullName")).trimmed();
  rowsPerPage = PrintFormatRows();
  copies = PrintFormatCopies();
  return !path.isEmpty();
}

void ShowNoPrintFormat(const DocumentPrintFormat& format, QWidget* parent) {
  // The kind's short name stands in when there is no full name to show.
  const QString name = format.fullName.isEmpty() ? format.kind : format.fullName;
  ui::warning(QStringLiteral("没有找到[") + name + QStringLiteral("]的打印格式，不能打印！\r\r请在[打印格式设置]中选择打印格式文件。"),
              QStringLiteral("提示"), parent);
}

bool PrintDocument(const DocumentPrintFormat& format, DocumentReportData& data, QWidget* parent, QPrinter* printer) {
  if (format.empty()) {
    ShowNoPrintFormat(format, parent);
    return false;
  }
  if (RefuseUnsupportedFormat(format.path, parent)) return false;
  // A zero or negative copy count still prints one copy.
  const int copies = std::max(1, format.copies);
  if (printFormatType(format.path) == PrintFormatType::Receipt) {
    if (const QString problem = ReceiptFormatFileProblem(format.path); !problem.isEmpty()) {
      showPrintFailure(problem, parent);
      return false;
    }
    const IniFile file(format.path);
    // Each copy is a separate receipt print, and the first failure stops the rest and returns
    // false.
    for (int c = 0; c < copies; ++c)
      if (!PrintTextReceipt(data.header(), data.lines(), file)) return false;
    return true;
  }
  QString error;
  const auto tpl = report::ReportTemplate::load(format.path, &error);
  if (!tpl) {
    showPrintFailure(QStringLiteral("报表格式文件(") + format.path + QStringLiteral(")不能读取：") + error, parent);
    return false;
  }
  report::ReportDocument doc;
  try {
    // Laying out the report can query the database, so a db::DbError is reported as a print
    // failure.
    doc = report::LayoutReport(*tpl, data);
  } catch (const db::DbError& e) {
    showPrintFailure(e.text(), parent);
    return false;
  }
  data.setCurrentLine(0);
  // A printer is made only when the caller passed none, and it is released when this function
  // returns.
  const std::unique_ptr<QPrinter> defaultPrinter = printer ? nullptr : report::NewPrinter();
  QPrinter& target = printer ? *printer : *defaultPrinter;
  if (format.preview) {
    // A preview returns true without setting the copy count or printing.
    report::PreviewReport(doc, target, parent);
    return true;
  }
  target.setCopyCount(copies);
  if (!report::PrintReport(doc, target, &error)) {
    showPrintFailure(error, parent);
    return false;
  }
  return true;
}

}  // namespace till
