// The report-template editor offscreen with real key events: load a template, add an item and a
// band, edit them, save, and find the edits in the file; leaving with unsaved edits asks first.

#include "core/print/ReportDesignForm.h"
#include "core/print/ReportTemplate.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace till;
using namespace till::report;
using till::test::AppStateScope;

namespace {

// Ctrl+A selects the whole content first, so the typed text replaces it rather than being
// appended; in a spin box, typing "2" leaves the value 2.
void retype(QWidget* w, const QString& text) {
  w->setFocus();
  QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w, text);
}

class ReportDesignFormTest : public testing::Test {
 protected:
  // Every test starts from a freshly written A5 template whose title band holds one item
  // "[TITLE]"; if the save fails, the ASSERT stops the test before any form opens.
  void SetUp() override {
    path = dir.filePath("sales.rtpl");
    ReportTemplate t;
    t.page.paper = "A5";
    t.ensureBand(BandType::Title).items.push_back(TextItem::at(0, 0, 100, 10, "[TITLE]"));
    ASSERT_TRUE(t.save(path));
  }

  AppStateScope scope;
  // The tests read the messages shown from msgs.shown and queue replies to questions in
  // msgs.answers.
  ui::ScopedRecordingMessages msgs;
  // path is only filled in by SetUp, from this directory, which QTemporaryDir removes with its
  // contents when the fixture is destroyed.
  QTemporaryDir dir;
  QString path;
};

TEST_F(ReportDesignFormTest, EditsAreSavedIntoTheTemplate) {
  std::unique_ptr<TFormReportDesign> form(TFormReportDesign::CreateForFile(nullptr, path));
  form->show();
  // Waits for the window to become active, so the key events and Alt shortcuts reach the form.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_EQ(form->windowTitle(), "报表格式设计 - " + path);
  EXPECT_EQ(form->ComboBox_Paper->currentText(), "A5");
  ASSERT_EQ(form->List_Bands->count(), 1);
  EXPECT_EQ(form->List_Items->count(), 1);
  EXPECT_EQ(form->Edit_Text->text(), "[TITLE]");
  EXPECT_FALSE(form->modified());

  // A second item in the title band, beside the first.
  QTest::keyClick(form->List_Items, Qt::Key_A, Qt::AltModifier);  // 添加项目[&A]
  // Allows up to 3 s for the item list to reach 2 entries before the checks on focus and typing.
  ASSERT_TRUE(QTest::qWaitFor([&form] { return form->List_Items->count() == 2; }, 3000));
  // The new item's text field has focus, so keyClicks go straight into it.
  EXPECT_EQ(QApplication::focusWidget(), form->Edit_Text);
  QTest::keyClicks(form->Edit_Text, "No.[SQL_ZB.[ID]]");
  retype(form->Spin_Y, "2");
  form->CheckBox_Bold->setFocus();
  QTest::keyClick(form->CheckBox_Bold, Qt::Key_Space);
  form->ComboBox_Align->setFocus();
  QTest::keyClick(form->ComboBox_Align, Qt::Key_End);  // right

  // A master-data band with its lines per page.
  form->ComboBox_BandType->setCurrentIndex(int(BandType::MasterData));
  form->btAddBand->setFocus();
  QTest::keyClick(form->btAddBand, Qt::Key_Space);
  ASSERT_EQ(form->List_Bands->count(), 2);
  EXPECT_EQ(form->List_Bands->currentRow(), 1);
  EXPECT_TRUE(form->Edit_LinesPerPage->isEnabled());
  retype(form->Edit_LinesPerPage, "[AllRows]");
  retype(form->Spin_BandHeight, "8");
  // Its rows of items left off are given up.
  form->CheckBox_Shrink->setFocus();
  QTest::keyClick(form->CheckBox_Shrink, Qt::Key_Space);
  EXPECT_TRUE(form->modified());

  // A roll of 58 mm: a width, no height or orientation of its own.
  form->ComboBox_Paper->setFocus();
  // End picks the last paper, expected to be "Roll"; for a roll only the width stays editable.
  QTest::keyClick(form->ComboBox_Paper, Qt::Key_End);
  ASSERT_EQ(form->ComboBox_Paper->currentText(), "Roll");
  EXPECT_TRUE(form->Spin_PageWidth->isEnabled());
  EXPECT_FALSE(form->Spin_PageHeight->isEnabled());
  EXPECT_FALSE(form->CheckBox_Landscape->isEnabled());
  retype(form->Spin_PageWidth, "58");
  form->List_Bands->setCurrentRow(1);

  // Alt+S saves from whichever field has focus; the test then waits up to 3 s for the success
  // message.
  QTest::keyClick(form->Edit_LinesPerPage, Qt::Key_S, Qt::AltModifier);  // 保存[&S]
  ASSERT_TRUE(QTest::qWaitFor([this] { return !msgs.shown.empty(); }, 3000));
  EXPECT_EQ(msgs.lastText(), "保存成功！");
  EXPECT_FALSE(form->modified());

  QString error;
  const auto saved = ReportTemplate::load(path, &error);
  ASSERT_TRUE(saved) << error.toStdString();
  // The file read back must equal the form's own template, not just the fields checked below.
  EXPECT_EQ(*saved, form->reportTemplate());
  ASSERT_EQ(saved->bands.size(), 2u);
  const Band& title = saved->bands[0];
  ASSERT_EQ(title.items.size(), 2u);
  EXPECT_EQ(title.items[1].text, "No.[SQL_ZB.[ID]]");
  // The new item sits beside the first: the first is at x 0 and 100 wide, so 0 + 100 = 100.
  EXPECT_DOUBLE_EQ(title.items[1].x, 100);
  EXPECT_DOUBLE_EQ(title.items[1].y, 2);
  EXPECT_TRUE(title.items[1].font.bold);
  EXPECT_EQ(title.items[1].align, HAlign::Right);
  EXPECT_EQ(saved->bands[1].type, BandType::MasterData);
  EXPECT_EQ(saved->bands[1].linesPerPage, "[AllRows]");
  EXPECT_DOUBLE_EQ(saved->bands[1].height, 8);
  EXPECT_TRUE(saved->bands[1].shrink);
  // Shrink was switched on only for the master-data band; the title band keeps false.
  EXPECT_FALSE(saved->bands[0].shrink);
  EXPECT_EQ(saved->page.paper, "Roll");
  EXPECT_DOUBLE_EQ(saved->page.width, 58);
}

TEST_F(ReportDesignFormTest, ATemplateNoPrinterPrintsIsNeitherSavedNorPreviewed) {
  std::unique_ptr<TFormReportDesign> form(TFormReportDesign::CreateForFile(nullptr, path));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_EQ(form->Spin_PageWidth->maximum(), kMaxPaperMm);
  const QByteArray before = [this] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  // Margins of 100 mm on both sides of an A5 page (148 mm wide).
  retype(form->Spin_MarginLeft, "100");
  retype(form->Spin_MarginRight, "100");
  // Focus moves away so the spin box finishes editing the typed value before the preview.
  form->Spin_MarginRight->clearFocus();
  {
    // The timer is scoped to this block, so it can only fire during the click's modal loop and is
    // gone afterwards.
    QTimer closeAPreview;  // should a preview open after all, it is closed again
    closeAPreview.setSingleShot(true);
    QObject::connect(&closeAPreview, &QTimer::timeout, [] {
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    closeAPreview.start(0);
    form->btPreview->click();
  }
  ASSERT_FALSE(msgs.shown.empty());
  EXPECT_EQ(msgs.lastText(), "预览失败！原因：页边距超出纸张范围");
  // save() refuses the template with the same reason the preview gave and writes nothing.
  EXPECT_FALSE(form->save());
  EXPECT_EQ(msgs.lastText(), "保存失败！原因：页边距超出纸张范围");
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
}

TEST_F(ReportDesignFormTest, LeavingWithUnsavedEditsAsksFirst) {
  std::unique_ptr<TFormReportDesign> form(TFormReportDesign::CreateForFile(nullptr, path));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  retype(form->Edit_Text, "changed");
  // The first confirmation gets No, so Escape leaves the form open.
  msgs.answers.push_back(ui::Answer::No);
  QTest::keyClick(form->Edit_Text, Qt::Key_Escape);
  EXPECT_TRUE(form->isVisible());
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "数据还没有保存，您确信要退出吗？");
  EXPECT_EQ(msgs.shown[0].defaultAnswer, ui::Answer::No);
  msgs.answers.push_back(ui::Answer::Yes);
  // The second confirmation gets Yes: the form closes without saving.
  QTest::keyClick(form->Edit_Text, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(ReportTemplate::load(path)->bands[0].items[0].text, "[TITLE]");  // nothing written

  // A file that is no template: the reason, and an empty template to start from.
  msgs.clear();
  // Overwriting the template with invalid JSON makes the next form report the reason once and
  // start with no bands.
  ASSERT_TRUE(till::test::writeFileBytes(path, "{no json"));
  std::unique_ptr<TFormReportDesign> broken(TFormReportDesign::CreateForFile(nullptr, path));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_TRUE(msgs.lastText().startsWith("报表格式文件(" + path + ")不能读取：")) << msgs.lastText().toStdString();
  EXPECT_EQ(broken->List_Bands->count(), 0);
}

}  // namespace
