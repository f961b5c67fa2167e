/*
 * Performs a blocking GET or POST by running a Qt network request on a new thread that has its own
 * access manager and event loop, then joining that thread before returning. httpGet and httpPost
 * both call runRequest and differ only in whether a body pointer is passed. The worker's lambda
 * writes into the caller's HttpReply by reference, and that reply is read only after wait()
 * returns. A single-shot timer aborts the reply on time-out after setting its own error text.
 */
#include "core/net/HttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

namespace till::net {
namespace {

HttpReply runRequest(const QUrl& url, const QByteArray* body, const QByteArray& contentType, int timeoutMs,
                     const Headers& headers) {
  HttpReply result;
  // Capturing by reference works because the calling thread blocks in wait() until the lambda
  // ends, so result, url, body and headers outlive it.
  QThread* worker = QThread::create([&] {
    QNetworkAccessManager nam;
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setHeader(QNetworkRequest::UserAgentHeader,
                  QStringLiteral("Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Win64; x64; Trident/5.0)"));
    for (const auto& [k, v] : headers) req.setRawHeader(k, v);
    if (body) req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    req.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = body ? nam.post(req, *body) : nam.get(req);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
      result.error = QStringLiteral("请求超时");
      reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // A reply that has already finished will never emit finished() again, so exec() would never
    // return.
    if (!reply->isFinished()) loop.exec();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen()) result.body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
      if (result.error.isEmpty()) result.error = reply->errorString();
    } else if (result.status >= 400) {
      result.error = QStringLiteral("HTTP %1").arg(result.status);
    } else {
      result.ok = true;
    }
    delete reply;
  });
  worker->start();
  worker->wait();
  delete worker;
  return result;
}

}  // namespace

HttpReply httpGet(const QUrl& url, int timeoutMs, const Headers& headers) {
  return runRequest(url, nullptr, {}, timeoutMs, headers);
}

HttpReply httpPost(const QUrl& url, const QByteArray& body, const QByteArray& contentType, int timeoutMs,
                   const Headers& headers) {
  return runRequest(url, &body, contentType, timeoutMs, headers);
}

}  // namespace till::net
