#include "core/lists/Paging.h"

#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/db/RowSet.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace till {
namespace {

db::Rows reversed(const db::Rows& rows) {
  std::vector<QVariantList> data(rows.data().rbegin(), rows.data().rend());
  return db::Rows(rows.columns(), std::move(data));
}

QString signatureOf(const PagedQuery& q) {
  QStringList parts{q.table, q.from, q.key, q.keyColumn, q.columns, q.condition.sql, QString::number(q.pageSize)};
  for (const QVariant& a : q.condition.args) parts << a.toString();
  return parts.join(QChar(0x1f));
}

// The key as "column" or, over joined tables, "alias.column"; the column as the rows name it.
bool validKey(const PagedQuery& q, QString* column) {
  const QStringList parts = q.key.split(QLatin1Char('.'));
  if (parts.size() > (q.from.isEmpty() ? 1 : 2)) return false;
  for (const QString& p : parts)
    if (!db::isIdentifier(p)) return false;
  *column = q.keyColumn.isEmpty() ? parts.last() : q.keyColumn;
  return db::isIdentifier(*column);
}

// The pages of `records` rows (-1: not known).
int pagesOf(int records, int pageSize) { return records < 0 || pageSize <= 0 ? -1 : (records + pageSize - 1) / pageSize; }

bool sameDatabase(const db::ConnectParams& a, const db::ConnectParams& b) {
  return a.engine == b.engine && a.file == b.file && a.host == b.host && a.port == b.port && a.database == b.database &&
         a.user == b.user && a.password == b.password && a.readOnly == b.readOnly;
}

}  // namespace

// A count on its way. The cursor lets it go (on its own thread) under the mutex, and the counter
// delivers the answer to the receiver only under it while the cursor still waits: a count of rows
// no longer shown is not taken, and its answer never stays queued after the cursor.
struct PageCursor::Pending {
  std::mutex mutex;
  PageCursor* cursor = nullptr;  // null once let go
  QObject* receiver = nullptr;   // on the cursor's thread
  // On the cursor's thread, which alone lets go of the count.
  void answer(std::optional<int> records) {
    if (cursor) cursor->arrived(records);
  }
};

namespace {

// The counts of the lists, one after another on a thread of their own with a connection of their
// own, kept open while counts come and closed after a minute without one.
class BackgroundCounter {
 public:
  struct Job {
    db::ConnectParams params;
    QString sql;
    QVariantList args;
    std::shared_ptr<PageCursor::Pending> list;
  };

  // The counter of the application, ended with it; none without one (the caller counts itself).
  static BackgroundCounter* instance() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!counter_ && app && QThread::currentThread() == app->thread()) {
      counter_ = new BackgroundCounter;
      qAddPostRoutine([] {
        delete counter_;
        counter_ = nullptr;
      });
    }
    return counter_;
  }

  void post(Job job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

 private:
  BackgroundCounter() : thread_(QThread::create([this] { run(); })) {
    thread_->setObjectName(QStringLiteral("page-count"));
    thread_->start();
  }
  ~BackgroundCounter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_->wait();
  }

  static bool wanted(const Job& job) {
    std::lock_guard<std::mutex> lock(job.list->mutex);
    return job.list->cursor != nullptr;
  }

  void run() {
    std::unique_ptr<db::Database> db;
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!wake_.wait_for(lock, std::chrono::minutes(1), [this] { return stop_ || !jobs_.empty(); })) {
          db.reset();  // idle
          continue;
        }
        if (stop_) break;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (!wanted(job)) continue;
      std::optional<int> records;
      try {
        if (!db || !db->isOpen() || !sameDatabase(db->params(), job.params)) {
          db = std::make_unique<db::Database>();
          if (!db->open(job.params)) throw db::DbError(db::DbError::Kind::Connect, {});
        }
        records = db->scalar(job.sql, job.args).toInt();
      } catch (const db::DbError&) {
        db.reset();
      }
      std::lock_guard<std::mutex> lock(job.list->mutex);
      if (job.list->cursor)
        QMetaObject::invokeMethod(
            job.list->receiver,
            [list = job.list, records] { list->answer(records); },
            Qt::QueuedConnection);
    }
    db.reset();
  }

  static inline BackgroundCounter* counter_ = nullptr;
  std::unique_ptr<QThread> thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stop_ = false;
};

}  // namespace

PageCursor::~PageCursor() { letCountGo(false); }

void PageCursor::clear() {
  records_ = -1;
  letCountGo(false);  // a count on its way is for rows no longer shown
}

void PageCursor::reset() {
  clear();
  signature_.clear();
  bounds_.clear();
  lastPage_ = 0;
}

void PageCursor::letCountGo(bool fromItsAnswer) {
  if (!pending_) return;
  {
    std::lock_guard<std::mutex> lock(pending_->mutex);
    pending_->cursor = nullptr;
  }
  // The answer runs on the receiver: it goes when that call has ended.
  if (fromItsAnswer)
    pending_->receiver->deleteLater();
  else
    delete pending_->receiver;
  pending_.reset();
}

void PageCursor::countInBackground(std::function<void()> counted) {
  background_ = true;
  counted_ = std::move(counted);
}

int PageCursor::pages() const { return pagesOf(records_, pageSize_); }

void PageCursor::startCount(db::Database& db, const QString& sql, const QVariantList& args) {
  db_ = &db;
  countSql_ = sql;
  countArgs_ = args;
  BackgroundCounter* counter = BackgroundCounter::instance();
  if (!counter) {
    background_ = false;
    records_ = db.scalar(sql, args).toInt();
    return;
  }
  pending_ = std::make_shared<Pending>();
  pending_->cursor = this;
  pending_->receiver = new QObject;
  counter->post({db.params(), sql, args, pending_});
}

void PageCursor::arrived(std::optional<int> records) {
  letCountGo(true);
  if (records) {
    records_ = *records;
  } else {
    // The other connection cannot count here: the list's connection does, now and from now on.
    background_ = false;
    try {
      records_ = db_->scalar(countSql_, countArgs_).toInt();
    } catch (const db::DbError&) {
      records_ = -1;  // counted with the next page
    }
  }
  if (counted_) counted_();
}

db::Rows ReadPage(db::Database& db, const PagedQuery& q, int page, int& pages, int& records, PageCursor* cursor) {
  QString keyColumn;
  if ((q.from.isEmpty() && !db::isIdentifier(q.table)) || !validKey(q, &keyColumn))
    throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("非法的表名或字段名"));
  const QString source = q.from.isEmpty() ? q.table : q.from;
  const QString cond = q.condition.isEmpty() ? QString() : QLatin1Char('(') + q.condition.sql + QLatin1Char(')');
  const QString head = QStringLiteral("select %1 from %2").arg(q.columns, source);
  const QString order = QStringLiteral(" order by ") + q.key;
  const auto where = [&cond](const QString& more) {
    QStringList parts;
    if (!cond.isEmpty()) parts << cond;
    if (!more.isEmpty()) parts << more;
    return parts.isEmpty() ? QString() : QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
  };

  if (q.pageSize <= 0) {
    db::Rows rows = db.query(head + where({}) + order, q.condition.args);
    if (rows.empty()) pages = records = 0;
    return rows;
  }

  const int n = q.pageSize;
  page = std::max(page, 1);
  // Another query starts afresh. The first page again (a new search) or the page shown last again
  // (the reload button) count again, so rows other tills added since are counted, and keep the
  // pages' keys to read from; moving to another page keeps the count too.
  if (cursor) {
    const QString signature = signatureOf(q);
    if (cursor->signature_ != signature) {
      cursor->reset();
      cursor->signature_ = signature;
    } else if (page == 1 || page == cursor->lastPage_) {
      cursor->clear();
    }
  }
  const QString countSql = QStringLiteral("select count(*) from ") + source + where({});
  // Inside a transaction only this connection sees what the transaction changed.
  const bool background = cursor && cursor->background_ && !db.inTransaction();
  if (cursor) {
    cursor->lastPage_ = page;
    cursor->pageSize_ = n;
  }
  if (cursor && cursor->records_ >= 0) {
    records = cursor->records_;
  } else if (background) {
    records = -1;  // counted beside the page
  } else {
    records = db.scalar(countSql, q.condition.args).toInt();
    if (cursor) cursor->records_ = records;
  }
  pages = pagesOf(records, n);
  if (records == 0 || (records > 0 && page > pages)) {
    pages = records = 0;
    return db.query(head + where(QStringLiteral("1=0")), q.condition.args);
  }
  const auto known = [cursor](int p) -> const PageCursor::Bounds* {
    if (!cursor) return nullptr;
    const auto it = cursor->bounds_.find(p);
    return it == cursor->bounds_.end() ? nullptr : &it->second;
  };

  db::Rows rows;
  QVariantList args = q.condition.args;
  const QString lim = db.dialect().limit(n);
  if (page == 1 && records < 0) {
    // One row more than the page tells whether there is more than one page to count.
    rows = db.query(head + where({}) + order + db.dialect().limit(n + 1), args);
    if (rows.size() <= n) {
      records = cursor->records_ = rows.size();
      pages = records > 0 ? 1 : 0;
    } else {
      std::vector<QVariantList> data(rows.data().begin(), rows.data().begin() + n);
      rows = db::Rows(rows.columns(), std::move(data));
    }
  } else if (page == 1) {
    rows = db.query(head + where({}) + order + lim, args);
  } else if (const PageCursor::Bounds* before = known(page - 1)) {
    args << before->last;
    rows = db.query(head + where(q.key + QStringLiteral(">?")) + order + lim, args);
  } else if (const PageCursor::Bounds* own = known(page)) {
    args << own->first;
    rows = db.query(head + where(q.key + QStringLiteral(">=?")) + order + lim, args);
  } else if (const PageCursor::Bounds* after = known(page + 1)) {
    args << after->first;
    rows = reversed(db.query(head + where(q.key + QStringLiteral("<?")) + order + QStringLiteral(" desc") + lim, args));
  } else if (page == pages) {
    const int rest = records - n * (pages - 1);
    rows = reversed(db.query(head + where({}) + order + QStringLiteral(" desc") + db.dialect().limit(rest), args));
  } else {
    // A page far from every page the list knows: it starts after the largest key of the pages before it.
    const QString prior = QStringLiteral("%1>(select max(PRIOR_KEYS.ID) from (select %1 as ID from %2%3%4%5) PRIOR_KEYS)")
                              .arg(q.key, source, where({}), order, db.dialect().limit(n * (page - 1)));
    args << q.condition.args;
    rows = db.query(head + where(prior) + order + lim, args);
  }

  const int keyCol = rows.columnIndex(keyColumn);
  if (cursor && keyCol >= 0 && !rows.empty())
    cursor->bounds_[page] = {rows.value(0, keyCol), rows.value(rows.size() - 1, keyCol)};
  if (background && cursor->records_ < 0 && !cursor->pending_) {
    cursor->startCount(db, countSql, q.condition.args);
    records = cursor->records_;
    pages = cursor->pages();
  }
  return rows;
}

void OpenPagedQuery(db::RowSet& rs, db::Database& db, const PagedQuery& q, int page, int& pages, int& records,
                    PageCursor* cursor) {
  rs.load(ReadPage(db, q, page, pages, records, cursor));
}

void UpdatePager(QAbstractButton* first, QAbstractButton* prior, QAbstractButton* next, QAbstractButton* last,
                 QLabel* label, int pageSize, int page, int pages, int records) {
  const auto set = [&](bool firstOn, bool priorOn, bool nextOn, bool lastOn) {
    if (first) first->setEnabled(firstOn);
    if (prior) prior->setEnabled(priorOn);
    if (next) next->setEnabled(nextOn);
    if (last) last->setEnabled(lastOn);
  };
  if (pageSize == 0) {
    set(false, false, false, false);
    if (label) label->setVisible(false);
    return;
  }
  if (label) {
    label->setVisible(true);
    const auto shown = [](int n) { return n < 0 ? QStringLiteral("…") : QString::number(n); };
    label->setText(QStringLiteral("第%1页 共%2页 记录总数：%3").arg(page).arg(shown(pages), shown(records)));
  }
  if (pages < 0)
    set(page > 1, page > 1, true, false);  // more pages than this one; the last one known once counted
  else if (pages <= 1)
    set(false, false, false, false);
  else if (page == 1)
    set(false, false, true, true);
  else
    set(true, true, page != pages, page != pages);
}

void ListPages::countInBackground(std::function<void()> counted) {
  cursor_.countInBackground([this, counted = std::move(counted)] {
    records_ = cursor_.records();
    pages_ = cursor_.pages();
    if (counted) counted();
  });
}

}  // namespace till
