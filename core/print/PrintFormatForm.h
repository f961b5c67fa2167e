#pragma once
// The print-format chooser of a document kind: the format file (browse, design), the preview
// flag, lines per page and copies. The administrator edits the global format in GG_PZ (and
// uploads the file into the database for every till); anybody else chooses his own format for
// this computer in PrintFormat.ini. The values are kept when the chooser closes, however it
// closes.

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace till {

// What the chooser shows and keeps for one kind; no widgets.
class PrintFormatChoice {
 public:
  // Opens the kind's row ("select * from GG_PZ where ShortName=?", on SQL_1) and reads the values
  // this operator sees. Database errors are thrown (db::DbError).
  void open(const QString& kind);

  QString kind;
  QString fullName;
  qint64 id = 0;
  bool hasRow = false;
  bool admin = false;
  QString root;  // the custom folder of the kind: bare names are taken here
  bool showRows = false;
  bool showCopies = false;

  QString fileName;
  bool preview = false;
  QString allRows;
  QString allCopies;

  // "<<" + FullName + ">>打印格式设置" + " ( 全局打印格式 )" or " ( 自定义打印格式 )".
  QString caption() const;
  // The file of a name as the designer and the upload take it: the name reduced to its file name,
  // in root, else in the kind's default folder (ResolveFormatFile).
  QString resolve(const QString& name) const;
  // Where the browse dialog starts: root once it holds a file, else the kind's default folder
  // with the formats that come with the program.
  QString browseFolder() const;
  // A file chosen by the browse dialog as the name to keep: a file of root or of the default
  // folder by its name; any other file is copied into root first (asking before it replaces a
  // file there). "" when nothing can be kept.
  QString take(const QString& chosen, QWidget* parent = nullptr);
  // Keeps the values: PrintFormat.ini for anybody but the administrator; for him the GG_PZ row
  // (FileName, Preview, AllRows, AllCopies, and when the file exists its bytes as FileData with
  // the server's time as AddDate), written when its ID is above 0. A file name of another
  // extension whose file does not exist is not written: the uploaded bytes keep their name.
  // False with the reason.
  bool save(QString* error = nullptr);

 private:
  // The name written back: the stored text as it was when the box still names that file.
  QString storedName() const;
  QString storedFileName_;
};

class TFormPrintFormat_ALL : public QDialog {
  Q_OBJECT
 public:
  // The chooser of a kind of the family "DJ" (document kinds). Database errors are thrown.
  static TFormPrintFormat_ALL* CreateForFormat(QWidget* owner, const QString& family, const QString& kind);
  ~TFormPrintFormat_ALL() override;

  const PrintFormatChoice& choice() const { return choice_; }

  QLabel* Label_Root;
  QLineEdit* Edit_FileName;
  QPushButton* btBrowse;
  QPushButton* btDesign;
  QCheckBox* CheckBox_Preview;
  QLabel* Label_AllRows;
  QLineEdit* Edit_AllRows;
  QLabel* Label_AllCopies;
  QLineEdit* Edit_AllCopies;
  QPlainTextEdit* Memo_Help;
  QPushButton* btExit;

  void done(int result) override;

 private:
  TFormPrintFormat_ALL(QWidget* owner, const QString& kind);
  void btBrowseClick();
  void btDesignClick();

  PrintFormatChoice choice_;
  bool kept_ = false;
};

// The print-format key of a document form: for an operator whose staff record says "2" the
// refusal ("您在[基础资料->员工资料->单据打印格式]中设置的是使用[全局打印格式]。…"), otherwise the
// chooser for the kind, modal. True when the chooser was shown. Only the family "DJ" is known.
bool SetupPrintFormat(const QString& family, const QString& kind, QWidget* parent = nullptr);

// The help text of the chooser.
QStringList PrintFormatHelpLines();

}  // namespace till
