#pragma once
// The code page of the receipt printer, the customer display, receipt-format files and the digests
// the back-office product stores: GBK (converted as GB18030, its superset).

#include <QByteArray>
#include <QString>

namespace till {

QByteArray toGbk(const QString& text);
QString fromGbk(const QByteArray& bytes);

}  // namespace till
