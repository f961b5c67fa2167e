#pragma once
// The accounting voucher the back office booked for a top-up, read only: the voucher headers of a
// voucher number (JZPZ_ZB) and the lines of one of them (JZPZ_MX).

#include "core/db/RowSet.h"

#include <QString>
#include <QStringList>

namespace till::members {

// The IDs of the voucher headers of the voucher number, in the order the database gives them.
QStringList VoucherIds(const QString& voucherNo);
// The voucher's lines by line number, labelled: ZY "摘要", KMBM "科目编码", KMQC "科目全称",
// JFJE "借方金额", DFJE "贷方金额"; ID and XH hidden.
void OpenVoucherLines(db::RowSet& rows, const QString& id);

}  // namespace till::members
