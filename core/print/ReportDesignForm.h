#pragma once
// The report-template editor ("设计" of the print-format chooser): the page, the bands with their
// heights and the text items of each band (text with its variables, place and size in
// millimetres, font, alignment, frame), a preview with sample values and saving the template.

#include "core/print/ReportTemplate.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace till {

class TFormReportDesign : public QDialog {
  Q_OBJECT
 public:
  // Loads the file (a file that does not exist yet starts as an empty template); the caller shows
  // the form modally and frees it.
  static TFormReportDesign* CreateForFile(QWidget* owner, const QString& filePath);
  ~TFormReportDesign() override;

  const QString& filePath() const { return path_; }
  const report::ReportTemplate& reportTemplate() const { return tpl_; }
  bool modified() const { return modified_; }
  // Saves the template; "保存成功！" or the failure is shown. True when it was written.
  bool save();
  // Closes, after asking when there are unsaved edits.
  void reject() override;

  // page
  QComboBox* ComboBox_Paper;
  QDoubleSpinBox* Spin_PageWidth;
  QDoubleSpinBox* Spin_PageHeight;
  QCheckBox* CheckBox_Landscape;
  QDoubleSpinBox* Spin_MarginLeft;
  QDoubleSpinBox* Spin_MarginTop;
  QDoubleSpinBox* Spin_MarginRight;
  QDoubleSpinBox* Spin_MarginBottom;
  // bands
  QListWidget* List_Bands;
  QComboBox* ComboBox_BandType;
  QPushButton* btAddBand;
  QPushButton* btDeleteBand;
  QDoubleSpinBox* Spin_BandHeight;
  QLineEdit* Edit_LinesPerPage;
  QCheckBox* CheckBox_Shrink;
  // items
  QListWidget* List_Items;
  QPushButton* btAddItem;
  QPushButton* btDeleteItem;
  QLineEdit* Edit_Text;
  QDoubleSpinBox* Spin_X;
  QDoubleSpinBox* Spin_Y;
  QDoubleSpinBox* Spin_Width;
  QDoubleSpinBox* Spin_Height;
  QComboBox* ComboBox_Font;
  QDoubleSpinBox* Spin_FontSize;
  QCheckBox* CheckBox_Bold;
  QCheckBox* CheckBox_Italic;
  QCheckBox* CheckBox_Underline;
  QComboBox* ComboBox_Align;
  QComboBox* ComboBox_VAlign;
  QCheckBox* CheckBox_BorderLeft;
  QCheckBox* CheckBox_BorderTop;
  QCheckBox* CheckBox_BorderRight;
  QCheckBox* CheckBox_BorderBottom;
  QCheckBox* CheckBox_WordWrap;
  QCheckBox* CheckBox_HideZero;
  QSpinBox* Spin_Decimals;
  QPlainTextEdit* Memo_Help;
  QPushButton* btPreview;
  QPushButton* btSave;
  QPushButton* btExit;

 private:
  TFormReportDesign(QWidget* owner, const QString& filePath);
  void showTemplate();
  void showBands();
  void showBand();
  void showItem();
  void pageEdited();
  void bandEdited();
  void itemEdited();
  void addBand();
  void deleteBand();
  void addItem();
  void deleteItem();
  void preview();
  // True (after "<action>失败！原因：…") when no printer could print the template.
  bool refuseUnprintable(const QString& action);
  report::Band* currentBand();
  report::TextItem* currentItem();

  QString path_;
  report::ReportTemplate tpl_;
  bool modified_ = false;
  bool loading_ = false;  // the editors are being filled: no edits
};

}  // namespace till
