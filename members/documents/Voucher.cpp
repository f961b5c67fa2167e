/*
 * Reads the back office's voucher tables: the header IDs filed under a voucher number, and for one
 * header its lines, set up for a read-only grid.
 */
#include "members/documents/Voucher.h"

#include "core/DataModule.h"

namespace till::members {

QStringList VoucherIds(const QString& voucherNo) {
  // The list is empty when no header has this number.
  const db::Rows rows = mainDb().query(QStringLiteral("select ID from JZPZ_ZB where PZH=?"), {voucherNo});
  QStringList ids;
  for (int r = 0; r < rows.size(); ++r) ids << rows.text(r, QStringLiteral("ID"));
  return ids;
}

void OpenVoucherLines(db::RowSet& rows, const QString& id) {
  rows.setTable(QStringLiteral("JZPZ_MX"));
  rows.open(mainDb(), QStringLiteral("select * from JZPZ_MX where ID=? order by XH"), {id});
  struct Label {
    const char* field;
    const char* label;
    int width;
  };
  static const Label labels[] = {{"ID", "", 0},         {"XH", "", 0},           {"ZY", "摘要", 30},
                                 {"KMBM", "科目编码", 12}, {"KMQC", "科目全称", 30}, {"JFJE", "借方金额", 12},
                                 {"DFJE", "贷方金额", 12}};
  for (const Label& l : labels) {
    const int c = rows.fieldIndex(QLatin1String(l.field));
    if (c < 0) continue;
    db::FieldInfo f = rows.field(c);
    f.label = QString::fromUtf8(l.label);
    f.displayWidth = l.width;
    // A width of 0 hides the column: ID and XH stay in the set but not on screen. Fields missing
    // from the result are skipped above.
    f.visible = l.width > 0;
    f.readOnly = true;
    rows.setFieldDisplay(c, f);
  }
}

}  // namespace till::members
