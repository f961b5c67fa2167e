/*
 * Builds a modal editor for a report template held in tpl_. The constructor creates every editor
 * widget, lays them out, connects each one's change signal and loads the file; showTemplate then
 * fills the page editors and cascades through showBands, showBand and showItem. Edits flow back
 * the other way: pageEdited, bandEdited and itemEdited copy widget values into the page, the
 * current band or the current item and set modified_. The loading_ flag is raised while code fills
 * widgets, so the change signals this fires are ignored instead of writing half-filled values
 * back. Preview lays the template out over sample data, save writes it to path_ once
 * templateProblem finds nothing, and reject asks before dropping unsaved edits.
 */
#include "core/print/ReportDesignForm.h"

#include "core/keys/KeyFilter.h"
#include "core/print/ReportEngine.h"
#include "core/print/ReportValues.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace till {
namespace {

using report::Band;
using report::BandType;
using report::TextItem;

// Spin box for a length in millimetres, 0 to max with one decimal. The default 2000 bounds band
// heights and item places; callers pass smaller limits for margins and the paper limit for the
// page.
QDoubleSpinBox* mmBox(QWidget* parent, double max = 2000) {
  auto* box = new QDoubleSpinBox(parent);
  box->setRange(0, max);
  box->setDecimals(1);
  box->setSingleStep(1);
  box->setSuffix(QStringLiteral(" mm"));
  return box;
}

// The preview shows every value as its own name, over three lines.
class SampleData : public report::ReportData {
 public:
  // Three lines, so the preview shows the master band repeated. Each field or variable returns its
  // own name, so an expression like ds.[Qty] prints as Qty and the preview shows where each value
  // lands.
  int lineCount() const override { return 3; }
  void setCurrentLine(int) override {}
  std::optional<QString> lineField(const QString& name) const override { return name; }
  std::optional<QString> field(const QString&, const QString& name) const override { return name; }
  std::optional<QString> variable(const QString& name) override { return name; }
};

// Caption of a band row: a band of height 12.5 shows its type caption, then " (12.5 mm)".
// bandEdited resets the caption so the list follows height edits.
QString bandCaption(const Band& b) { return report::bandTypeCaption(b.type) + QStringLiteral(" (%1 mm)").arg(b.height, 0, 'f', 1); }

// An empty item gets a placeholder caption, so its list row still shows and can be selected.
QString itemCaption(const TextItem& it) {
  return it.text.isEmpty() ? QStringLiteral("(空)") : it.text;
}

}  // namespace

TFormReportDesign* TFormReportDesign::CreateForFile(QWidget* owner, const QString& filePath) {
  return new TFormReportDesign(owner, filePath);
}

TFormReportDesign::TFormReportDesign(QWidget* owner, const QString& filePath) : QDialog(owner), path_(filePath) {
  setObjectName(QStringLiteral("FormReportDesign"));
  setWindowTitle(QStringLiteral("报表格式设计") + QStringLiteral(" - ") + filePath);
  ui::installEnterToNext(this);

  ComboBox_Paper = new QComboBox(this);
  // The paper list comes from report::paperNames; showTemplate falls back to the last entry for a
  // paper name it cannot find.
  ComboBox_Paper->addItems(report::paperNames());
  // Page width and height are capped at report::kMaxPaperMm, the same bound the roll layout clamps
  // slip lengths to.
  Spin_PageWidth = mmBox(this, report::kMaxPaperMm);
  Spin_PageHeight = mmBox(this, report::kMaxPaperMm);
  CheckBox_Landscape = new QCheckBox(QStringLiteral("横向"), this);
  Spin_MarginLeft = mmBox(this, 200);
  Spin_MarginTop = mmBox(this, 200);
  Spin_MarginRight = mmBox(this, 200);
  Spin_MarginBottom = mmBox(this, 200);

  List_Bands = new QListWidget(this);
  ComboBox_BandType = new QComboBox(this);
  // Each entry keeps its BandType number as item data, which addBand reads back, so the list order
  // need not match the enum.
  for (int t = 0; t < report::kBandTypeCount; ++t) ComboBox_BandType->addItem(report::bandTypeCaption(BandType(t)), t);
  btAddBand = new QPushButton(QStringLiteral("添加栏"), this);
  btDeleteBand = new QPushButton(QStringLiteral("删除栏"), this);
  Spin_BandHeight = mmBox(this);
  Edit_LinesPerPage = new QLineEdit(this);
  Edit_LinesPerPage->setToolTip(QStringLiteral("明细栏每页行数：数字或变量，如[AllRows]；空为不限"));
  CheckBox_Shrink = new QCheckBox(QStringLiteral("零值项目不占行"), this);
  CheckBox_Shrink->setToolTip(QStringLiteral("零值不打印的项目所占的行让给下面的项目"));

  List_Items = new QListWidget(this);
  btAddItem = new QPushButton(QStringLiteral("添加项目[&A]"), this);
  btDeleteItem = new QPushButton(QStringLiteral("删除项目"), this);
  Edit_Text = new QLineEdit(this);
  Spin_X = mmBox(this);
  Spin_Y = mmBox(this);
  Spin_Width = mmBox(this);
  Spin_Height = mmBox(this);
  ComboBox_Font = new QComboBox(this);
  // Editable, so a font family not in the short list can be typed; itemEdited stores the trimmed
  // text.
  ComboBox_Font->setEditable(true);
  ComboBox_Font->addItems({QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("楷体"), QStringLiteral("仿宋")});
  Spin_FontSize = new QDoubleSpinBox(this);
  Spin_FontSize->setRange(1, 200);
  Spin_FontSize->setDecimals(1);
  CheckBox_Bold = new QCheckBox(QStringLiteral("粗体"), this);
  CheckBox_Italic = new QCheckBox(QStringLiteral("斜体"), this);
  CheckBox_Underline = new QCheckBox(QStringLiteral("下划线"), this);
  ComboBox_Align = new QComboBox(this);
  ComboBox_Align->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
  ComboBox_VAlign = new QComboBox(this);
  ComboBox_VAlign->addItems({QStringLiteral("顶端"), QStringLiteral("中间"), QStringLiteral("底端")});
  CheckBox_BorderLeft = new QCheckBox(QStringLiteral("左框"), this);
  CheckBox_BorderTop = new QCheckBox(QStringLiteral("上框"), this);
  CheckBox_BorderRight = new QCheckBox(QStringLiteral("右框"), this);
  CheckBox_BorderBottom = new QCheckBox(QStringLiteral("下框"), this);
  CheckBox_WordWrap = new QCheckBox(QStringLiteral("自动换行"), this);
  CheckBox_HideZero = new QCheckBox(QStringLiteral("零值不打印"), this);
  Spin_Decimals = new QSpinBox(this);
  // -1 is shown as the special text and means the value prints as evaluated; withDecimals in the
  // engine leaves text unchanged for negative decimals, while 0 to 10 round numeric values.
  Spin_Decimals->setRange(-1, 10);
  Spin_Decimals->setSpecialValueText(QStringLiteral("原样"));

  Memo_Help = new QPlainTextEdit(this);
  Memo_Help->setReadOnly(true);
  Memo_Help->setFocusPolicy(Qt::NoFocus);
  Memo_Help->setPlainText(QStringList{QStringLiteral("打印变量：")}.join(u'\n') + u'\n' + ReportVariableHelpLines().join(u'\n'));
  btPreview = new QPushButton(QStringLiteral("预览[&P]"), this);
  btSave = new QPushButton(QStringLiteral("保存[&S]"), this);
  btExit = new QPushButton(QStringLiteral("退出[&E]"), this);
  // With autoDefault off, Enter in an editor does not click a button, which leaves Enter to the
  // key handling installed above.
  for (QPushButton* b : {btAddBand, btDeleteBand, btAddItem, btDeleteItem, btPreview, btSave, btExit}) b->setAutoDefault(false);

  // ---- layout
  auto* page = new QHBoxLayout;
  page->addWidget(new QLabel(QStringLiteral("纸张："), this));
  page->addWidget(ComboBox_Paper);
  page->addWidget(new QLabel(QStringLiteral("宽："), this));
  page->addWidget(Spin_PageWidth);
  page->addWidget(new QLabel(QStringLiteral("高："), this));
  page->addWidget(Spin_PageHeight);
  page->addWidget(CheckBox_Landscape);
  page->addStretch();
  // The margins on a row of their own, so the page's boxes fit an 800-pixel screen.
  auto* margins = new QHBoxLayout;
  margins->addWidget(new QLabel(QStringLiteral("边距 左："), this));
  margins->addWidget(Spin_MarginLeft);
  margins->addWidget(new QLabel(QStringLiteral("上："), this));
  margins->addWidget(Spin_MarginTop);
  margins->addWidget(new QLabel(QStringLiteral("右："), this));
  margins->addWidget(Spin_MarginRight);
  margins->addWidget(new QLabel(QStringLiteral("下："), this));
  margins->addWidget(Spin_MarginBottom);
  margins->addStretch();
  page->addStretch();

  auto* bands = new QVBoxLayout;
  bands->addWidget(new QLabel(QStringLiteral("栏："), this));
  bands->addWidget(List_Bands, 1);
  auto* bandAdd = new QHBoxLayout;
  bandAdd->addWidget(ComboBox_BandType);
  bandAdd->addWidget(btAddBand);
  bandAdd->addWidget(btDeleteBand);
  bands->addLayout(bandAdd);
  auto* bandForm = new QFormLayout;
  bandForm->addRow(QStringLiteral("栏高："), Spin_BandHeight);
  bandForm->addRow(QStringLiteral("每页行数："), Edit_LinesPerPage);
  bandForm->addRow(QString(), CheckBox_Shrink);
  bands->addLayout(bandForm);

  auto* items = new QVBoxLayout;
  items->addWidget(new QLabel(QStringLiteral("项目："), this));
  items->addWidget(List_Items, 1);
  auto* itemButtons = new QHBoxLayout;
  itemButtons->addWidget(btAddItem);
  itemButtons->addWidget(btDeleteItem);
  items->addLayout(itemButtons);

  // Four columns: label, editor, label, editor. row++ on the last widget of each row moves to the
  // next row.
  auto* props = new QGridLayout;
  int row = 0;
  props->addWidget(new QLabel(QStringLiteral("内容："), this), row, 0);
  props->addWidget(Edit_Text, row++, 1, 1, 3);
  props->addWidget(new QLabel(QStringLiteral("左："), this), row, 0);
  props->addWidget(Spin_X, row, 1);
  props->addWidget(new QLabel(QStringLiteral("上："), this), row, 2);
  props->addWidget(Spin_Y, row++, 3);
  props->addWidget(new QLabel(QStringLiteral("宽："), this), row, 0);
  props->addWidget(Spin_Width, row, 1);
  props->addWidget(new QLabel(QStringLiteral("高："), this), row, 2);
  props->addWidget(Spin_Height, row++, 3);
  props->addWidget(new QLabel(QStringLiteral("字体："), this), row, 0);
  props->addWidget(ComboBox_Font, row, 1);
  props->addWidget(new QLabel(QStringLiteral("字号："), this), row, 2);
  props->addWidget(Spin_FontSize, row++, 3);
  props->addWidget(CheckBox_Bold, row, 1);
  props->addWidget(CheckBox_Italic, row, 2);
  props->addWidget(CheckBox_Underline, row++, 3);
  props->addWidget(new QLabel(QStringLiteral("对齐："), this), row, 0);
  props->addWidget(ComboBox_Align, row, 1);
  props->addWidget(new QLabel(QStringLiteral("垂直："), this), row, 2);
  props->addWidget(ComboBox_VAlign, row++, 3);
  props->addWidget(CheckBox_BorderLeft, row, 0);
  props->addWidget(CheckBox_BorderTop, row, 1);
  props->addWidget(CheckBox_BorderRight, row, 2);
  props->addWidget(CheckBox_BorderBottom, row++, 3);
  props->addWidget(CheckBox_WordWrap, row, 0);
  props->addWidget(CheckBox_HideZero, row, 1);
  props->addWidget(new QLabel(QStringLiteral("小数位："), this), row, 2);
  props->addWidget(Spin_Decimals, row++, 3);
  auto* propsBox = new QGroupBox(QStringLiteral("项目属性"), this);
  propsBox->setLayout(props);

  auto* body = new QHBoxLayout;
  // Stretch 2:2:3 gives the property box the most width.
  body->addLayout(bands, 2);
  body->addLayout(items, 2);
  body->addWidget(propsBox, 3);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Memo_Help, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btPreview);
  buttons->addWidget(btSave);
  buttons->addWidget(btExit);
  buttons->addStretch();
  bottom->addLayout(buttons);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(page);
  layout->addLayout(margins);
  // Body stretch 3 against help 1 keeps the help memo short.
  layout->addLayout(body, 3);
  layout->addLayout(bottom, 1);
  resize(980, 640);

  // ---- behaviour
  connect(ComboBox_Paper, &QComboBox::currentIndexChanged, this, &TFormReportDesign::pageEdited);
  // Every page editor routes to pageEdited, which rereads all page values at once rather than only
  // the one that changed.
  for (QDoubleSpinBox* b : {Spin_PageWidth, Spin_PageHeight, Spin_MarginLeft, Spin_MarginTop, Spin_MarginRight, Spin_MarginBottom})
    connect(b, &QDoubleSpinBox::valueChanged, this, &TFormReportDesign::pageEdited);
  connect(CheckBox_Landscape, &QCheckBox::toggled, this, &TFormReportDesign::pageEdited);
  // Changing the band row refills the band editors and the item list; changing the item row
  // refills the item editors.
  connect(List_Bands, &QListWidget::currentRowChanged, this, &TFormReportDesign::showBand);
  connect(Spin_BandHeight, &QDoubleSpinBox::valueChanged, this, &TFormReportDesign::bandEdited);
  // textEdited rather than textChanged, so the setText calls in showBand are not taken as user
  // edits.
  connect(Edit_LinesPerPage, &QLineEdit::textEdited, this, &TFormReportDesign::bandEdited);
  connect(CheckBox_Shrink, &QCheckBox::toggled, this, &TFormReportDesign::bandEdited);
  connect(btAddBand, &QPushButton::clicked, this, &TFormReportDesign::addBand);
  connect(btDeleteBand, &QPushButton::clicked, this, &TFormReportDesign::deleteBand);
  connect(List_Items, &QListWidget::currentRowChanged, this, &TFormReportDesign::showItem);
  connect(btAddItem, &QPushButton::clicked, this, &TFormReportDesign::addItem);
  connect(btDeleteItem, &QPushButton::clicked, this, &TFormReportDesign::deleteItem);
  connect(Edit_Text, &QLineEdit::textEdited, this, &TFormReportDesign::itemEdited);
  for (QDoubleSpinBox* b : {Spin_X, Spin_Y, Spin_Width, Spin_Height, Spin_FontSize})
    connect(b, &QDoubleSpinBox::valueChanged, this, &TFormReportDesign::itemEdited);
  // currentTextChanged fires for typed text as well as for picked entries.
  connect(ComboBox_Font, &QComboBox::currentTextChanged, this, &TFormReportDesign::itemEdited);
  for (QComboBox* c : {ComboBox_Align, ComboBox_VAlign}) connect(c, &QComboBox::currentIndexChanged, this, &TFormReportDesign::itemEdited);
  for (QCheckBox* c : {CheckBox_Bold, CheckBox_Italic, CheckBox_Underline, CheckBox_BorderLeft, CheckBox_BorderTop,
                       CheckBox_BorderRight, CheckBox_BorderBottom, CheckBox_WordWrap, CheckBox_HideZero})
    connect(c, &QCheckBox::toggled, this, &TFormReportDesign::itemEdited);
  connect(Spin_Decimals, &QSpinBox::valueChanged, this, &TFormReportDesign::itemEdited);
  connect(btPreview, &QPushButton::clicked, this, &TFormReportDesign::preview);
  connect(btSave, &QPushButton::clicked, this, &TFormReportDesign::save);
  // Exit goes through reject, so both this button and Escape pass the unsaved-edits question.
  connect(btExit, &QPushButton::clicked, this, &TFormReportDesign::reject);

  // A missing file leaves tpl_ default-constructed. A file that fails to load also keeps it, after
  // a warning that names the file and the error.
  if (QFileInfo::exists(path_)) {
    QString error;
    if (auto t = report::ReportTemplate::load(path_, &error)) tpl_ = std::move(*t);
    else ui::warning(QStringLiteral("报表格式文件(") + path_ + QStringLiteral(")不能读取：") + error, QStringLiteral("提示："), this);
  }
  // Filling the editors runs pageEdited, which sets modified_, so the flag is cleared afterwards
  // and a freshly opened template counts as unmodified.
  showTemplate();
  modified_ = false;
  List_Bands->setFocus();
}

TFormReportDesign::~TFormReportDesign() { ui::DropChildWidgets(this); }

// The list is rebuilt from tpl_.bands in order, so row r is bands[r]. Returns null with no
// selection (row -1) or a row past the end. The pointer goes into the vector and is stale once
// bands are added or removed.
report::Band* TFormReportDesign::currentBand() {
  const int r = List_Bands->currentRow();
  return r >= 0 && r < int(tpl_.bands.size()) ? &tpl_.bands[size_t(r)] : nullptr;
}

// Returns the item of the current band at the selected item row, or null when there is no band, no
// selection or the row is out of range.
report::TextItem* TFormReportDesign::currentItem() {
  Band* b = currentBand();
  const int r = List_Items->currentRow();
  return b && r >= 0 && r < int(b->items.size()) ? &b->items[size_t(r)] : nullptr;
}

// The setters run under the loading guard, then pageEdited is called once by hand: it sets the
// enable states for the paper and writes the shown values back, so an unknown paper name becomes
// the list's last entry.
void TFormReportDesign::showTemplate() {
  loading_ = true;
  const int paper = ComboBox_Paper->findText(tpl_.page.paper, Qt::MatchFixedString);
  // The paper name is matched case-insensitively (MatchFixedString); an unknown name selects the
  // last entry.
  ComboBox_Paper->setCurrentIndex(paper < 0 ? ComboBox_Paper->count() - 1 : paper);
  Spin_PageWidth->setValue(tpl_.page.width);
  Spin_PageHeight->setValue(tpl_.page.height);
  CheckBox_Landscape->setChecked(tpl_.page.landscape);
  Spin_MarginLeft->setValue(tpl_.page.left);
  Spin_MarginTop->setValue(tpl_.page.top);
  Spin_MarginRight->setValue(tpl_.page.right);
  Spin_MarginBottom->setValue(tpl_.page.bottom);
  loading_ = false;
  pageEdited();
  showBands();
}

void TFormReportDesign::showBands() {
  // The selected row is kept across the rebuild and clamped into the new range: row 4 with three
  // bands left becomes 2, and with no bands it becomes -1.
  const int keep = List_Bands->currentRow();
  // clear and addItem move the current row; the guard makes showBand return at each of those
  // intermediate rows.
  loading_ = true;
  List_Bands->clear();
  for (const Band& b : tpl_.bands)
    List_Bands->addItem(bandCaption(b));
  loading_ = false;
  List_Bands->setCurrentRow(std::clamp(keep, tpl_.bands.empty() ? -1 : 0, int(tpl_.bands.size()) - 1));
  // Called directly because setCurrentRow emits nothing when the row number is unchanged, even
  // though the band at that row may differ.
  showBand();
}

// Fills the band editors from the current band, disabling them when there is none, then lists its
// items and selects the first.
void TFormReportDesign::showBand() {
  if (loading_) return;
  Band* b = currentBand();
  loading_ = true;
  Spin_BandHeight->setEnabled(b);
  Spin_BandHeight->setValue(b ? b->height : 0);
  // Lines per page applies only to the master data band, so it can be edited only there.
  Edit_LinesPerPage->setEnabled(b && b->type == BandType::MasterData);
  Edit_LinesPerPage->setText(b ? b->linesPerPage : QString());
  CheckBox_Shrink->setEnabled(b);
  CheckBox_Shrink->setChecked(b && b->shrink);
  btDeleteBand->setEnabled(b);
  btAddItem->setEnabled(b);
  List_Items->clear();
  if (b)
    for (const TextItem& it : b->items) List_Items->addItem(itemCaption(it));
  loading_ = false;
  // As in showBands, showItem is called directly because the row number may stay the same while
  // the item behind it changes.
  List_Items->setCurrentRow(b && !b->items.empty() ? 0 : -1);
  showItem();
}

void TFormReportDesign::showItem() {
  if (loading_) return;
  const TextItem* it = currentItem();
  // With no current item the editors show a default TextItem, disabled, so no values from another
  // band remain.
  const TextItem none;
  const TextItem& v = it ? *it : none;
  loading_ = true;
  for (QWidget* w : std::initializer_list<QWidget*>{
           Edit_Text, Spin_X, Spin_Y, Spin_Width, Spin_Height, ComboBox_Font, Spin_FontSize, CheckBox_Bold, CheckBox_Italic,
           CheckBox_Underline, ComboBox_Align, ComboBox_VAlign, CheckBox_BorderLeft, CheckBox_BorderTop, CheckBox_BorderRight,
           CheckBox_BorderBottom, CheckBox_WordWrap, CheckBox_HideZero, Spin_Decimals, btDeleteItem})
    w->setEnabled(it);
  Edit_Text->setText(v.text);
  Spin_X->setValue(v.x);
  Spin_Y->setValue(v.y);
  Spin_Width->setValue(v.width);
  Spin_Height->setValue(v.height);
  ComboBox_Font->setCurrentText(v.font.family);
  Spin_FontSize->setValue(v.font.size);
  CheckBox_Bold->setChecked(v.font.bold);
  CheckBox_Italic->setChecked(v.font.italic);
  CheckBox_Underline->setChecked(v.font.underline);
  // Combo entries are in HAlign and VAlign order, so the enum value is the index; itemEdited
  // converts back the same way.
  ComboBox_Align->setCurrentIndex(int(v.align));
  ComboBox_VAlign->setCurrentIndex(int(v.valign));
  CheckBox_BorderLeft->setChecked(v.borders & report::BorderLeft);
  CheckBox_BorderTop->setChecked(v.borders & report::BorderTop);
  CheckBox_BorderRight->setChecked(v.borders & report::BorderRight);
  CheckBox_BorderBottom->setChecked(v.borders & report::BorderBottom);
  CheckBox_WordWrap->setChecked(v.wordWrap);
  CheckBox_HideZero->setChecked(v.hideZero);
  // -1 lands on the spin box minimum, which shows the special text.
  Spin_Decimals->setValue(v.decimals);
  loading_ = false;
}

// The enable states are set even while loading; only the write-back into tpl_ is skipped.
void TFormReportDesign::pageEdited() {
  // A roll has a width; its pages are as long as what they print.
  const bool custom = ComboBox_Paper->currentText() == u"Custom";
  const bool roll = ComboBox_Paper->currentText() == u"Roll";
  // Custom enables both sizes and Roll only the width. Any other paper takes its size from
  // paperSize below and disables both.
  Spin_PageWidth->setEnabled(custom || roll);
  Spin_PageHeight->setEnabled(custom);
  // Landscape is disabled for a roll, whose layout always makes portrait slips.
  CheckBox_Landscape->setEnabled(!roll);
  if (loading_) return;
  tpl_.page.paper = ComboBox_Paper->currentText();
  if (!custom && !roll) {
    // An unknown standard paper keeps the current template size. The setters run under the guard
    // so their valueChanged does not re-enter pageEdited.
    const QSizeF s = report::paperSize(tpl_.page.paper).value_or(QSizeF(tpl_.page.width, tpl_.page.height));
    loading_ = true;
    Spin_PageWidth->setValue(s.width());
    Spin_PageHeight->setValue(s.height());
    loading_ = false;
  }
  // Values are read back from the boxes after the standard size is applied, so they are already
  // held within the boxes' ranges.
  tpl_.page.width = Spin_PageWidth->value();
  tpl_.page.height = Spin_PageHeight->value();
  tpl_.page.landscape = CheckBox_Landscape->isChecked();
  tpl_.page.left = Spin_MarginLeft->value();
  tpl_.page.top = Spin_MarginTop->value();
  tpl_.page.right = Spin_MarginRight->value();
  tpl_.page.bottom = Spin_MarginBottom->value();
  modified_ = true;
}

// Copies all three band editors into the current band; the guard skips the updates that showBand
// makes itself.
void TFormReportDesign::bandEdited() {
  if (loading_) return;
  Band* b = currentBand();
  if (!b) return;
  b->height = Spin_BandHeight->value();
  // Stored trimmed. Empty means no line limit: linesPerPage in the engine returns 0 for it.
  b->linesPerPage = Edit_LinesPerPage->text().trimmed();
  b->shrink = CheckBox_Shrink->isChecked();
  // Updates the row caption in place, so the height in the list follows the edit without a
  // rebuild.
  List_Bands->currentItem()->setText(bandCaption(*b));
  modified_ = true;
}

// Rewrites every field of the current item from the editors, whichever one changed.
void TFormReportDesign::itemEdited() {
  if (loading_) return;
  TextItem* it = currentItem();
  if (!it) return;
  it->text = Edit_Text->text();
  it->x = Spin_X->value();
  it->y = Spin_Y->value();
  it->width = Spin_Width->value();
  it->height = Spin_Height->value();
  it->font.family = ComboBox_Font->currentText().trimmed();
  it->font.size = Spin_FontSize->value();
  it->font.bold = CheckBox_Bold->isChecked();
  it->font.italic = CheckBox_Italic->isChecked();
  it->font.underline = CheckBox_Underline->isChecked();
  it->align = report::HAlign(ComboBox_Align->currentIndex());
  it->valign = report::VAlign(ComboBox_VAlign->currentIndex());
  // Each checked frame box ORs its flag in; with none checked the value is 0, which the engine
  // treats as unframed.
  it->borders = (CheckBox_BorderLeft->isChecked() ? report::BorderLeft : 0) | (CheckBox_BorderTop->isChecked() ? report::BorderTop : 0) |
                (CheckBox_BorderRight->isChecked() ? report::BorderRight : 0) |
                (CheckBox_BorderBottom->isChecked() ? report::BorderBottom : 0);
  it->wordWrap = CheckBox_WordWrap->isChecked();
  it->hideZero = CheckBox_HideZero->isChecked();
  it->decimals = Spin_Decimals->value();
  List_Items->currentItem()->setText(itemCaption(*it));
  modified_ = true;
}

// Reads the chosen band type from the combo's item data, not its index.
void TFormReportDesign::addBand() {
  const auto type = BandType(ComboBox_BandType->currentData().toInt());
  // After ensureBand the list is rebuilt and the row whose band has the chosen type is selected,
  // which refills the band editors.
  tpl_.ensureBand(type);
  for (size_t i = 0; i < tpl_.bands.size(); ++i)
    if (tpl_.bands[i].type == type) {
      showBands();
      List_Bands->setCurrentRow(int(i));
    }
  modified_ = true;
}

void TFormReportDesign::deleteBand() {
  const Band* b = currentBand();
  if (!b) return;
  // The question defaults to no. After removal, showBands clamps the selection to a remaining row.
  if (!ui::askYesNo(QStringLiteral("确定删除[") + report::bandTypeCaption(b->type) + QStringLiteral("]吗？"), QStringLiteral("提示："),
                    false, this))
    return;
  // b points into tpl_.bands and is not used after removeBand.
  tpl_.removeBand(b->type);
  showBands();
  modified_ = true;
}

// A new item copies the current item's font, size, frame and other settings, has its text emptied
// and sits just to the right: an item at x 20 with width 30 gives x 50. With no current item it is
// a default TextItem.
void TFormReportDesign::addItem() {
  Band* b = currentBand();
  if (!b) return;
  TextItem it;
  if (const TextItem* cur = currentItem()) {
    it = *cur;  // the next item beside the current one, in its font
    it.text.clear();
    it.x = cur->x + cur->width;
  }
  // The row is appended directly rather than through showBand; selecting it then fires showItem,
  // which fills the editors.
  b->items.push_back(it);
  List_Items->addItem(itemCaption(it));
  List_Items->setCurrentRow(int(b->items.size()) - 1);
  modified_ = true;
  Edit_Text->setFocus();
}

// After row r is removed, the list is rebuilt and the same row is selected, or the last row when r
// was the end: deleting row 2 of 3 selects row 1, and deleting the only item selects -1.
void TFormReportDesign::deleteItem() {
  Band* b = currentBand();
  const int r = List_Items->currentRow();
  if (!b || r < 0 || r >= int(b->items.size())) return;
  b->items.erase(b->items.begin() + r);
  // showBand selects row 0 first; the setCurrentRow that follows moves the selection to the kept
  // row.
  showBand();
  List_Items->setCurrentRow(std::min(r, int(b->items.size()) - 1));
  modified_ = true;
}

// A template no printer can print is neither previewed nor saved.
bool TFormReportDesign::refuseUnprintable(const QString& action) {
  // templateProblem returns an empty string for a printable template and otherwise a reason, which
  // the warning shows.
  const QString problem = report::templateProblem(tpl_);
  if (problem.isEmpty()) return false;
  ui::warning(action + QStringLiteral("失败！原因：") + problem, QStringLiteral("提示："), this);
  return true;
}

void TFormReportDesign::preview() {
  if (refuseUnprintable(QStringLiteral("预览"))) return;
  // Sample data, so the preview needs no real dataset.
  SampleData data;
  const report::ReportDocument doc = report::LayoutReport(tpl_, data);
  // A high-resolution printer object carries the page setup into the preview dialog.
  QPrinter printer(QPrinter::HighResolution);
  report::PreviewReport(doc, printer, this);
}

// The form stays open after saving. modified_ is cleared only after a successful write, so a
// failed save still prompts on exit.
bool TFormReportDesign::save() {
  if (refuseUnprintable(QStringLiteral("保存"))) return false;
  QString error;
  if (!tpl_.save(path_, &error)) {
    ui::error(QStringLiteral("保存失败！原因：") + error, QStringLiteral("提示："), this);
    return false;
  }
  modified_ = false;
  ui::info(QStringLiteral("保存成功！"), QStringLiteral("提示："), this);
  return true;
}

void TFormReportDesign::reject() {
  // Asks only when there are unsaved edits, with no as the default; answering no keeps the dialog
  // open.
  if (modified_ && !ui::askYesNo(QStringLiteral("数据还没有保存，您确信要退出吗？"), QStringLiteral("提示"), false, this)) return;
  QDialog::reject();
}

}  // namespace till
