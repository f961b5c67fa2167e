#pragma once
// The one-line input dialog of the program: a caption, a prompt and a text box; plain, masked
// (card passwords) or without a cancel button.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

class TFormInputQuery : public QDialog {
  Q_OBJECT
 public:
  enum Mode { Plain = 0, Masked = 1, NoCancel = 2 };

  TFormInputQuery(QWidget* owner, const QString& caption, const QString& prompt, const QString& text, int mode);
  ~TFormInputQuery() override;
  // Creates the dialog; the caller shows it modally and frees it.
  static TFormInputQuery* CreateWithPrompt(QWidget* owner, const QString& caption, const QString& prompt,
                                           const QString& text, int mode);

  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* btOK;
  QPushButton* btCanel;

  // Esc and the window's close cancel, except in the mode without a cancel button.
  void reject() override;

 private:
  int mode_;
};

// Shows the dialog with `text` in the box: true with the edited text on OK; false with the text
// unchanged otherwise. Mode 0 plain, 1 "*" for each character, 2 no cancel button.
bool InputQueryText(const QString& caption, const QString& prompt, int mode, QString& text);

}  // namespace till
