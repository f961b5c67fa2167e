#pragma once
// A small blocking HTTP client with a time-out. The request runs on a short-lived thread of its
// own with its own event loop, so the caller's event loop is never re-entered while it waits.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace till::net {

struct HttpReply {
  bool ok = false;       // a reply with a status below 400 arrived in time
  int status = 0;        // HTTP status, 0 when none
  QByteArray body;
  QString error;         // why not ok
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

HttpReply httpGet(const QUrl& url, int timeoutMs, const Headers& headers = {});
HttpReply httpPost(const QUrl& url, const QByteArray& body, const QByteArray& contentType, int timeoutMs,
                   const Headers& headers = {});

}  // namespace till::net
