#pragma once
// The window both member documents are shown in: the tool bar ("保存[&S]", "新增[&A]",
// "删除[&D]", "打印[&P]", "退出[&E]", "热键[&H]"), the approval buttons, the number, date,
// member (with its picker, Alt+W), department, handler, remark, maker and auditor boxes, and the
// kind's own boxes laid out between them. The boxes show the document of the logic beside it
// (MemberDocument); what is typed goes to it when a box is left or an action starts. The hot
// keys are those of the document key contract for the form's range.

#include "core/keys/DocumentKeys.h"
#include "members/documents/MemberDocument.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace till {
namespace ui {
class LookupCombo;
}

namespace members {

// Tag of the controls that are enabled only while their document is open and not approved.
inline constexpr int kTagDocumentControl = 9;

// A box the window fixes: read only, grey and skipped by Tab (or back to normal).
void SetBoxLocked(QLineEdit* box, bool locked);
// A button of a document window: no default button, and it takes no focus (pressed by its letter
// or the mouse, so Enter walks the boxes only).
QPushButton* DocumentButton(QWidget* parent, const QString& text, const char* name);
// A box that only shows: read only and skipped by the focus.
QLineEdit* ShownBox(QWidget* parent, const char* name);
// The focus on a box as a hot key puts it there: the text of a line edit is selected.
void FocusBox(QWidget* box);

class TFormMemberDocument : public TDocumentForm {
  Q_OBJECT
 public:
  ~TFormMemberDocument() override;

  MemberDocument& document() { return *doc_; }

  QPushButton* btSave = nullptr;
  QPushButton* btNew = nullptr;
  QPushButton* btDelete = nullptr;
  QPushButton* btPrint = nullptr;
  QPushButton* btExit = nullptr;
  QPushButton* btHotKey = nullptr;
  QPushButton* btAudit = nullptr;
  QPushButton* btUnaudit = nullptr;
  QLineEdit* Edit_ID = nullptr;
  QDateEdit* DateEdit_RQ = nullptr;
  QLineEdit* Edit_DWBM = nullptr;
  QLabel* Label_DWMC = nullptr;
  QPushButton* btChooseMember = nullptr;
  ui::LookupCombo* Combo_BM = nullptr;
  ui::LookupCombo* Combo_JBR = nullptr;
  QPlainTextEdit* Memo_BZ = nullptr;
  QLineEdit* Edit_ZDR = nullptr;
  QLineEdit* Edit_SHR = nullptr;

  // The document key contract.
  bool documentOpen() const override { return doc_->isOpen(); }
  bool documentAudited() const override { return doc_->audited(); }
  void runHotKey(int xh) override;
  bool formKeyPress(QKeyEvent* e) override;

  // What the buttons do.
  void saveClick();
  void newClick();
  void deleteClick();
  void printClick();
  void auditClick(int sh);
  // The partner picker for the member (action 401 and the picker button).
  void chooseMember();

  // Asks before a document with unsaved changes is left.
  void done(int r) override;

 protected:
  TFormMemberDocument(DocumentForm form, std::unique_ptr<MemberDocument> doc, QWidget* owner);

  struct FieldPair {
    QString label1;
    QWidget* box1 = nullptr;
    QString label2;
    QWidget* box2 = nullptr;
  };
  // The number and date; the member and the box beside it; the kind's rows; department and
  // handler; remark; maker and auditor; the approval buttons and the kind's own buttons.
  void layoutForm(const QString& besideMemberLabel, QWidget* besideMember, const QList<FieldPair>& rows,
                  const QList<QPushButton*>& buttons);
  // Opens the lists and the print format, then the number (a new document when it is empty),
  // then fills in the caller's member.
  void start(const QString& number, const QString& memberCode);

  // What the kinds add.
  virtual void listsOpened() {}
  virtual void refreshOwn() {}
  virtual void commitOwnBoxes() {}
  virtual void runOwnHotKey(int) {}
  virtual QWidget* boxOf(DocBox box) const;

  // Shows the document in the boxes.
  void refresh();
  // Focus on the box the logic points at.
  void applyFocus();
  // Runs a database action; an error is shown.
  bool guarded(const std::function<void()>& work);
  // What was typed into boxes not yet left goes to the document.
  void commitBoxes();
  // A line edit left after a change: true once per change.
  static bool takeEdit(QLineEdit* box);
  bool refreshing() const { return refreshing_; }

 private:
  void numberEdited();
  void numberLeft();
  void memberLeft();

  std::unique_ptr<MemberDocument> doc_;
  bool refreshing_ = false;
  bool numberEdited_ = false;
  bool closing_ = false;
  bool memberLocked_ = false;
};

}  // namespace members
}  // namespace till
