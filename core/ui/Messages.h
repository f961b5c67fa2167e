#pragma once
// Every message box, question and file dialog of the program goes through one service, so tests
// can record the exact texts and script the answers.

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

class QWidget;

namespace till::ui {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

struct Message {
  QString text;
  QString title;
  Icon icon = Icon::Information;
  Buttons buttons = Buttons::Ok;
  Answer defaultAnswer = Answer::Ok;
};

struct FileDialog {
  bool save = false;
  QString title;
  QString directory;
  QString filter;      // Qt filter text, e.g. "Excel (*.xlsx)"
  QString defaultSuffix;
  QString fileName;    // proposed name
};

class MessageService {
 public:
  virtual ~MessageService() = default;
  virtual Answer show(const Message& m, QWidget* parent) = 0;
  // The chosen path, or empty when cancelled.
  virtual QString chooseFile(const FileDialog& d, QWidget* parent) = 0;
};

// The service in use: the message boxes of Qt unless a test installed another one.
MessageService& messages();
// Installs a service (the caller keeps ownership); nullptr restores the default.
void setMessageService(MessageService* service);

// Shorthands. The default title is the program's usual "提示：".
void info(const QString& text, const QString& title = QStringLiteral("提示："), QWidget* parent = nullptr);
void warning(const QString& text, const QString& title = QStringLiteral("提示："), QWidget* parent = nullptr);
void error(const QString& text, const QString& title = QStringLiteral("提示："), QWidget* parent = nullptr);
// Yes/No question; questions that destroy data keep the default of No.
bool askYesNo(const QString& text, const QString& title = QStringLiteral("提示："), bool defaultYes = false,
              QWidget* parent = nullptr, Icon icon = Icon::Question);

// A service that records what was shown and answers from a script (tests and headless runs).
class RecordingMessages : public MessageService {
 public:
  Answer show(const Message& m, QWidget* parent) override;
  QString chooseFile(const FileDialog& d, QWidget* parent) override;

  std::vector<Message> shown;
  std::deque<Answer> answers;   // used in order; when empty the message's default answer is taken
  std::deque<QString> files;    // answers of file dialogs; empty: cancelled
  std::vector<FileDialog> fileDialogs;

  QStringList texts() const;
  QString lastText() const { return shown.empty() ? QString() : shown.back().text; }
  void clear() { shown.clear(); answers.clear(); files.clear(); fileDialogs.clear(); }
};

// Installs a recording service for the lifetime of the object.
class ScopedRecordingMessages : public RecordingMessages {
 public:
  ScopedRecordingMessages();
  ~ScopedRecordingMessages() override;
 private:
  MessageService* previous_;
};

}  // namespace till::ui
