/*
 * Edits the head-office connection stored in HeadOfficeConfig. The constructor fills the four
 * boxes from HeadOfficeConfig::load(). btSaveClick writes them back through saveConnection() and
 * reports the outcome.
 */
#include "admin/headoffice/HeadOfficeConnectionForm.h"

#include "admin/headoffice/HeadOfficeExchange.h"
#include "core/keys/KeyFilter.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace till::admin {

namespace {

QLineEdit* box(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  return e;
}

}  // namespace

TFormZT_JK_Database::TFormZT_JK_Database(QWidget* owner) : QDialog(owner) {
  setObjectName(u"FormZT_JK_Database"_s);
  setWindowTitle(u"总店数据库服务器(PostgreSQL)配置"_s);
  Edit_Server = box(this, "Edit_Server");
  Edit_User = box(this, "Edit_User");
  Edit_Password = box(this, "Edit_Password");
  Edit_Password->setEchoMode(QLineEdit::Password);
  Edit_Dbname = box(this, "Edit_Dbname");
  btSave = new QPushButton(u"保存[&S]"_s, this);
  btSave->setObjectName(u"btSave"_s);
  btSave->setAutoDefault(false);

  auto* server = new QHBoxLayout;
  server->addWidget(Edit_Server);
  server->addWidget(new QLabel(u"-> 请填服务器名称、IP或IP伺服器帐号"_s, this));
  auto* form = new QFormLayout;
  form->addRow(u"服务器："_s, server);
  form->addRow(u"用户名："_s, Edit_User);
  form->addRow(u"密  码："_s, Edit_Password);
  form->addRow(u"数据库："_s, Edit_Dbname);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btSave);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addLayout(buttons);

  // The password arrives already revealed from its protected form, and it is empty when it cannot
  // be revealed.
  const HeadOfficeConfig c = HeadOfficeConfig::load();
  Edit_Server->setText(c.Server);
  Edit_User->setText(c.User);
  Edit_Password->setText(c.Password);
  Edit_Dbname->setText(c.Dbname);

  ui::installEnterToNext(this);
  connect(btSave, &QPushButton::clicked, this, &TFormZT_JK_Database::btSaveClick);
  Edit_Server->setFocus();
}

TFormZT_JK_Database::~TFormZT_JK_Database() { ui::DropChildWidgets(this); }

void TFormZT_JK_Database::btSaveClick() {
  // The config is reloaded, not built empty, so the values the form does not show (wldw_upload,
  // tjd_download) are carried along unchanged.
  HeadOfficeConfig c = HeadOfficeConfig::load();
  c.Server = Edit_Server->text();
  c.User = Edit_User->text();
  c.Password = Edit_Password->text();
  c.Dbname = Edit_Dbname->text();
  // saveConnection is false when there is no settings file or when any of the four writes fails.
  if (c.saveConnection())
    ui::info(u"保存成功！"_s, u"提示："_s, this);
  else
    ui::warning(u"保存失败！原因：设置文件不能写入！"_s, u"提示："_s, this);
}

}  // namespace till::admin
