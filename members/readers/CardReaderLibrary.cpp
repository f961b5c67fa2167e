/*
 * Loads a reader library with dlopen, looks up the entries one reader kind calls into a table of
 * function pointers, and wraps that table in a CardReaderApi whose calls all run on one background
 * thread. loadCardReaderLibrary checks the path with cardReaderLibraryFile, fills Entries through
 * resolveKind and keeps one LibraryCardReader per kind and file for the run. Each override goes
 * through call, callInto or callWith, which hand a job to LibraryThread::run and wait at most
 * cardReaderTimeoutMs. A missing entry or a call past its time-out gives the failure value, and
 * buffers and argument copies are shared with the job so a late answer writes into memory that
 * still exists.
 */
#include "members/readers/CardReaderLibrary.h"

#include "core/AppState.h"
#include "members/readers/CardReaderEntries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <dlfcn.h>

namespace till::members {
namespace {

// The one thread on which the libraries run. It lives as long as the program: a call that never
// returns keeps it, and the program still ends.
class LibraryThread {
 public:
  // The detached thread keeps `this`; that pointer stays valid because the only instance is
  // created by libraryThread and never destroyed.
  LibraryThread() { std::thread([this] { loop(); }).detach(); }

  // A zero-second wait only polls. Before any call, and after run has taken a result with get(),
  // last_ is invalid, so the thread counts as idle.
  bool busy() const { return last_.valid() && last_.wait_for(std::chrono::seconds(0)) != std::future_status::ready; }

  // The call's result, or nothing when it did not end within the time-out or an earlier call is
  // still running.
  std::optional<int> run(std::function<int()> call, int timeoutMs) {
    // At most one job is ever in flight: while a call that timed out still runs, new calls fail at
    // once instead of queuing behind a stuck device.
    if (busy()) return std::nullopt;
    // The task is held by a shared_ptr so the worker keeps it alive after run has returned on a
    // time-out.
    auto task = std::make_shared<std::packaged_task<int()>>(std::move(call));
    // The future is taken before the job is pushed, that is, before the worker can see the job and
    // run it.
    last_ = task->get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(task);
    }
    wake_.notify_one();
    // On a time-out last_ stays valid and unready, so busy() holds until the job ends. Example:
    // with a 30000 ms time-out and a call that hangs 45 s, this caller gets nothing at 30 s, and
    // every call in the next 15 s fails without waiting.
    if (last_.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) return std::nullopt;
    // get() leaves last_ invalid, so busy() is false again for the next call.
    return last_.get();
  }

 private:
  void loop() {
    for (;;) {
      std::shared_ptr<std::packaged_task<int()>> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate guards against spurious wake-ups. The lock is dropped at the end of this
        // block, before the job runs, so run can queue without waiting on a library call.
        wake_.wait(lock, [this] { return !jobs_.empty(); });
        job = jobs_.front();
        jobs_.pop_front();
      }
      (*job)();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<std::packaged_task<int()>>> jobs_;
  std::future<int> last_;  // used by the caller's thread only
};

LibraryThread& libraryThread() {
  static LibraryThread* thread = new LibraryThread;  // never destroyed: its thread may be stuck in a library
  return *thread;
}

// A buffer a library writes into; shared with the call so a late answer still finds it.
using Buffer = std::shared_ptr<std::vector<char>>;
// The size must not be negative. The buffer is zero-filled, so bytes the library leaves unwritten
// read as 0.
Buffer buffer(int size) { return std::make_shared<std::vector<char>>(size_t(size), '\0'); }
// Copies the whole buffer, trailing zeros and terminator included, so callers get exactly the
// buffer's size in bytes, not just the text the library wrote.
QByteArray bytesOf(const Buffer& b) { return QByteArray(b->data(), qsizetype(b->size())); }
unsigned char* udata(const Buffer& b) { return reinterpret_cast<unsigned char*>(b->data()); }

// Each entry of the list macros becomes a function-pointer field that starts as nullptr, so an
// entry that was not resolved stays null and the wrappers treat it as missing.
#define TILL_ENTRY_FIELD(name, result, params) result(*name) params = nullptr;
struct Entries {
  struct {
    // The magnetic entries sit in their own struct because their exported names carry a prefix per
    // kind, while the field names are unprefixed.
    TILL_CARD_MAGNETIC_ENTRIES(TILL_ENTRY_FIELD)
  } mag;
  TILL_CARD_SLE4442_ENTRIES(TILL_ENTRY_FIELD)
  TILL_CARD_MIFARE_ENTRIES(TILL_ENTRY_FIELD)
  TILL_CARD_IDCARD_ENTRIES(TILL_ENTRY_FIELD)
  TILL_CARD_IDCARD_SOUND_ENTRIES(TILL_ENTRY_FIELD)
  TILL_CARD_IDCARD_FIND_ENTRIES(TILL_ENTRY_FIELD)
  TILL_CARD_CLOCK_ENTRIES(TILL_ENTRY_FIELD)
};
#undef TILL_ENTRY_FIELD

template <typename Fn>
void resolve(void* handle, const QByteArray& name, Fn*& fn, QStringList* missing) {
  // A null from dlsym means the name is absent. It is recorded and resolution goes on, so the
  // error lists every missing name, not just the first.
  void* p = ::dlsym(handle, name.constData());
  if (!p) {
    missing->append(QString::fromLatin1(name));
    return;
  }
  fn = reinterpret_cast<Fn*>(p);
}

// Resolves the entries the kind calls; the names of those missing go to `missing`.
void resolveKind(void* h, CardKind kind, Entries& e, QStringList* missing) {
  // Only the magnetic branch reads the prefix. Example: for YLE300 the entry Open is looked up as
  // "YLE300_Open", for HCE300 as "HCE300_Open".
  const QByteArray prefix = kind == CardKind::YLE300 ? QByteArray("YLE300_") : QByteArray("HCE300_");
#define TILL_RESOLVE(name, result, params) resolve(h, QByteArray(#name), e.name, missing);
#define TILL_RESOLVE_MAG(name, result, params) resolve(h, prefix + #name, e.mag.name, missing);
  switch (kind) {
    case CardKind::HCE300:
    case CardKind::YLE300: TILL_CARD_MAGNETIC_ENTRIES(TILL_RESOLVE_MAG) break;
    case CardKind::YLE4442: TILL_CARD_SLE4442_ENTRIES(TILL_RESOLVE) break;
    case CardKind::URF_R330: TILL_CARD_MIFARE_ENTRIES(TILL_RESOLVE) break;
    case CardKind::DKQ_116D:
      TILL_CARD_IDCARD_ENTRIES(TILL_RESOLVE)
      TILL_CARD_IDCARD_SOUND_ENTRIES(TILL_RESOLVE)
      break;
    case CardKind::DKQ_A16D:
      TILL_CARD_IDCARD_ENTRIES(TILL_RESOLVE)
      TILL_CARD_IDCARD_FIND_ENTRIES(TILL_RESOLVE)
      break;
    case CardKind::JBC2900: TILL_CARD_CLOCK_ENTRIES(TILL_RESOLVE) break;
    // The pseudo-name makes `missing` non-empty, so loading fails for CardKind::None.
    case CardKind::None: missing->append(QStringLiteral("(no reader kind)")); break;
  }
#undef TILL_RESOLVE
#undef TILL_RESOLVE_MAG
}

// The reader of a loaded library. An entry the kind does not call was not resolved: calling it
// fails like a device that does not answer.
class LibraryCardReader : public CardReaderApi {
 public:
  // The pointers are copied. They stay usable because a library is closed only when its load
  // fails, never once a reader has been made from it.
  explicit LibraryCardReader(const Entries& e) : e_(e) {}

  int Magnetic_Open(int port) override { return call(1, e_.mag.Open, port); }
  void Magnetic_SetTrack2Density(int density) override { call(1, e_.mag.SetTrack2Density, density); }
  void Magnetic_SetRecordFormat(int format) override { call(1, e_.mag.SetRecordFormat, format); }
  void Magnetic_SetShowDialog(int show) override { call(1, e_.mag.SetShowDialog, show); }
  int Magnetic_Read(int track, QByteArray* text) override {
    return callInto(text, kTrackBufferSize, e_.mag.Read, [track](auto fn, const Buffer& b) { return fn(track, b->data()); });
  }
  int Magnetic_Write(int track, const QByteArray& text) override {
    return callWith(text, e_.mag.Write, [track](auto fn, const QByteArray& t) { return fn(track, t.constData()); });
  }
  void Magnetic_Close() override { call(1, e_.mag.Close); }

  // The init entries report failure as -1, most others as 1, and Syn_FindReader as 0.
  int auto_init(int port, int baud) override { return call(-1, e_.auto_init, port, baud); }
  int get_status(int handle, int16_t* status) override {
    // Held by a shared_ptr so a write that arrives after the time-out lands in memory the job
    // owns, not in the caller's variable.
    auto out = std::make_shared<int16_t>(0);
    auto fn = e_.get_status;
    if (!fn) return 1;
    const std::optional<int> r = libraryThread().run([=] { return fn(handle, out.get()); }, cardReaderTimeoutMs());
    if (!r) return 1;
    if (status) *status = *out;
    return *r;
  }
  int chk_4442(int handle) override { return call(1, e_.chk_4442, handle); }
  int asc_hex(const QByteArray& digits, QByteArray* bytes, int count) override {
    auto fn = e_.asc_hex;
    if (!fn) return 1;
    // A count of 0 or less still gets a one-byte buffer, and left() then yields an empty result.
    // Example: count 3 gives a 3-byte buffer and 3 bytes out.
    const Buffer b = buffer(count > 0 ? count : 1);
    const std::optional<int> r =
        libraryThread().run([=] { return fn(digits.constData(), udata(b), count); }, cardReaderTimeoutMs());
    if (!r) return 1;
    if (bytes) *bytes = bytesOf(b).left(count);
    return *r;
  }
  int csc_4442(int handle, int count, const QByteArray& code) override {
    return callWith(code, e_.csc_4442, [handle, count](auto fn, const QByteArray& c) {
      return fn(handle, count, reinterpret_cast<const unsigned char*>(c.constData()));
    });
  }
  int srd_4442(int handle, int address, int count, QByteArray* data) override {
    // The buffer has the size of the whole card memory whatever count is, and *data receives all
    // of it.
    return callInto(data, kSle4442MemorySize, e_.srd_4442,
                    [handle, address, count](auto fn, const Buffer& b) { return fn(handle, address, count, udata(b)); });
  }
  int swr_4442(int handle, int address, int count, const QByteArray& data) override {
    return callWith(data, e_.swr_4442, [handle, address, count](auto fn, const QByteArray& d) {
      return fn(handle, address, count, reinterpret_cast<const unsigned char*>(d.constData()));
    });
  }
  void dv_beep(int handle, int time) override { call(1, e_.dv_beep, handle, time); }
  void ic_exit(int handle) override { call(1, e_.ic_exit, handle); }

  int rf_init(int port, int baud) override { return call(-1, e_.rf_init, port, baud); }
  int rf_get_status(int handle, QByteArray* version) override {
    return callInto(version, kVersionBufferSize, e_.rf_get_status,
                    [handle](auto fn, const Buffer& b) { return fn(handle, b->data()); });
  }
  int rf_load_key_hex(int handle, int mode, int sector, const QByteArray& key) override {
    return callWith(key, e_.rf_load_key_hex,
                    [handle, mode, sector](auto fn, const QByteArray& k) { return fn(handle, mode, sector, k.constData()); });
  }
  int rf_card(int handle, int mode, uint32_t* serial) override {
    auto out = std::make_shared<uint32_t>(0);
    auto fn = e_.rf_card;
    if (!fn) return 1;
    const std::optional<int> r = libraryThread().run([=] { return fn(handle, mode, out.get()); }, cardReaderTimeoutMs());
    if (!r) return 1;
    if (serial) *serial = *out;
    return *r;
  }
  int rf_authentication(int handle, int mode, int sector) override {
    return call(1, e_.rf_authentication, handle, mode, sector);
  }
  int rf_read_hex(int handle, int block, QByteArray* digits) override {
    return callInto(digits, kBlockBufferSize, e_.rf_read_hex,
                    [handle, block](auto fn, const Buffer& b) { return fn(handle, block, b->data()); });
  }
  int rf_write_hex(int handle, int block, const QByteArray& digits) override {
    return callWith(digits, e_.rf_write_hex,
                    [handle, block](auto fn, const QByteArray& d) { return fn(handle, block, d.constData()); });
  }
  void rf_beep(int handle, int time) override { call(1, e_.rf_beep, handle, time); }
  void rf_exit(int handle) override { call(1, e_.rf_exit, handle); }

  int Syn_OpenPort(int port) override { return call(1, e_.Syn_OpenPort, port); }
  int Syn_StartFindIDCard(int port, QByteArray* buf, int ifOpen) override {
    return callInto(buf, kFindBufferSize, e_.Syn_StartFindIDCard,
                    [port, ifOpen](auto fn, const Buffer& b) { return fn(port, udata(b), ifOpen); });
  }
  int Syn_SelectIDCard(int port, QByteArray* buf, int ifOpen) override {
    return callInto(buf, kFindBufferSize, e_.Syn_SelectIDCard,
                    [port, ifOpen](auto fn, const Buffer& b) { return fn(port, udata(b), ifOpen); });
  }
  int Syn_ReadMsg(int port, int ifOpen, QByteArray* record) override {
    return callInto(record, kIdCardRecordSize, e_.Syn_ReadMsg,
                    [port, ifOpen](auto fn, const Buffer& b) { return fn(port, ifOpen, udata(b)); });
  }
  void Syn_ClosePort(int port) override { call(1, e_.Syn_ClosePort, port); }
  void Syn_SendSound(int mode) override { call(1, e_.Syn_SendSound, mode); }
  int Syn_FindReader() override { return call(0, e_.Syn_FindReader); }
  void Syn_SetSexType(int type) override { call(1, e_.Syn_SetSexType, type); }
  void Syn_SetNationType(int type) override { call(1, e_.Syn_SetNationType, type); }
  void Syn_SetBornType(int type) override { call(1, e_.Syn_SetBornType, type); }
  void Syn_SetUserLifeBType(int type) override { call(1, e_.Syn_SetUserLifeBType, type); }
  void Syn_SetUserLifeEType(int type, int option) override { call(1, e_.Syn_SetUserLifeEType, type, option); }
  void Syn_SetMaxRFByte(int port, int maxBytes, int ifOpen) override {
    // maxBytes is narrowed to one byte, so for example 300 reaches the library as 44.
    call(1, e_.Syn_SetMaxRFByte, port, static_cast<unsigned char>(maxBytes), ifOpen);
  }

  int Open_ComX(const QByteArray& port, int baud) override {
    return callWith(port, e_.Open_ComX, [baud](auto fn, const QByteArray& p) { return fn(p.constData(), baud); });
  }
  int SearchAR(int index) override { return call(1, e_.SearchAR, index); }
  void StorageMode(int index, int mode) override { call(1, e_.StorageMode, index, mode); }
  int ReadRamOne(int index, QByteArray* record) override {
    return callInto(record, kClockRecordSize, e_.ReadRamOne,
                    [index](auto fn, const Buffer& b) { return fn(index, b->data()); });
  }
  int ClearRam(int index) override { return call(1, e_.ClearRam, index); }
  void SetMode(int index, int mode) override { call(1, e_.SetMode, index, mode); }
  int WriteCardIDRegister(int index, const QByteArray& cardNo, const QByteArray& memberCode,
                          const QByteArray& clockValue, const QByteArray& flag, int count) override {
    auto fn = e_.WriteCardIDRegister;
    if (!fn) return 1;
    // [=] copies the four byte arrays into the job, so their text outlives this call if it times
    // out.
    const std::optional<int> r = libraryThread().run(
        [=] { return fn(index, cardNo.constData(), memberCode.constData(), clockValue.constData(), flag.constData(), count); },
        cardReaderTimeoutMs());
    return r ? *r : 1;
  }
  void Close_ComX() override { call(1, e_.Close_ComX); }

 private:
  // An entry with plain arguments; `failed` when it is missing or does not answer in time.
  template <typename Fn, typename... Args>
  static int call(int failed, Fn* fn, Args... args) {
    // A missing entry fails without touching the thread, so it never makes the thread busy.
    if (!fn) return failed;
    // The arguments are captured by value, so nothing of the caller's stack is reached after a
    // time-out.
    const std::optional<int> r = libraryThread().run([=] { return fn(args...); }, cardReaderTimeoutMs());
    return r ? *r : failed;
  }
  // An entry that writes into a buffer of `size` bytes, copied to *out when the call ended.
  template <typename Fn, typename Body>
  static int callInto(QByteArray* out, int size, Fn* fn, Body body) {
    if (!fn) return 1;
    const Buffer b = buffer(size);
    const std::optional<int> r = libraryThread().run([=] { return body(fn, b); }, cardReaderTimeoutMs());
    if (!r) return 1;
    // *out is written only when the call ended in time; after a time-out it is left as it was.
    if (out) *out = bytesOf(b);
    return *r;
  }
  // An entry that reads a zero-terminated text or bytes of the caller (a copy goes with the call).
  template <typename Fn, typename Body>
  static int callWith(const QByteArray& in, Fn* fn, Body body) {
    if (!fn) return 1;
    // A QByteArray keeps a terminating zero after its data, so entries that read text find the
    // terminator in the copy.
    const QByteArray copy(in.constData(), in.size());
    const std::optional<int> r = libraryThread().run([=] { return body(fn, copy); }, cardReaderTimeoutMs());
    return r ? *r : 1;
  }

  Entries e_;
};

}  // namespace

bool cardReaderLibraryBusy() { return libraryThread().busy(); }

int cardReaderTimeoutMs() {
  // Read anew on every call, so a changed setting applies to the next call. Without a loaded
  // Default.ini the time-out is 30000 ms.
  const int ms = app().DefaultIni ? app().DefaultIni->readInteger(QStringLiteral("CardReader"), QStringLiteral("Timeout"), 30000) : 30000;
  // Example: a setting of 0 or -5 gives 30000.
  return ms < 1 ? 30000 : ms;
}

QString cardReaderLibraryFile(const QString& path, QString* error) {
  const auto fail = [error](const QString& why) {
    if (error) *error = why;
    return QString();
  };
  QString file = path.trimmed();
  // Backslashes in the setting are turned into slashes before the path is checked.
  file.replace(u'\\', u'/');
  if (file.isEmpty()) return fail(QStringLiteral("没有设置读卡器接口库的路径"));
  // A relative path starts in the program's own folder, never in the current or the data folder.
  if (QDir::isRelativePath(file)) file = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(file);
  file = QDir::cleanPath(file);
  // Empty when the file does not exist, which the next line reports.
  const QString real = QFileInfo(file).canonicalFilePath();  // links resolved: where it really lies
  if (real.isEmpty()) return fail(QStringLiteral("读卡器接口库不存在：") + file);
  const QString dataRoot = QFileInfo(app().AppPath).canonicalFilePath();
  // Both sides are canonical, so a link into the data root is refused too. The added '/' keeps
  // siblings apart: with root /srv/till, /srv/till/a.so is refused and /srv/till2/a.so accepted.
  if (!dataRoot.isEmpty() && (real == dataRoot || real.startsWith(dataRoot + u'/')))
    return fail(QStringLiteral("读卡器接口库不能放在数据目录(") + QDir::toNativeSeparators(dataRoot) +
                QStringLiteral(")中，请放在程序目录或系统目录下：") + file);
  return real;
}

CardReaderApi* loadCardReaderLibrary(CardKind kind, const QString& path, QString* error) {
  // Keyed by the canonical file, so two spellings of one path share one reader. Entries are never
  // removed, so the readers live for the run.
  static std::map<std::pair<int, QString>, std::unique_ptr<LibraryCardReader>> loaded;
  auto fail = [error](const QString& why) -> CardReaderApi* {
    if (error) *error = why;
    return nullptr;
  };
  QString why;
  const QString file = cardReaderLibraryFile(path, &why);
  if (file.isEmpty()) return fail(why);
  const std::pair<int, QString> key{int(kind), file};
  // A cached reader is returned without loading again. Failed loads are not stored, so the next
  // request tries once more.
  if (auto it = loaded.find(key); it != loaded.end()) return it->second.get();

  // RTLD_NOW binds all of the library's symbols now, so unresolved dependencies fail here rather
  // than in a later call. RTLD_LOCAL keeps its symbols away from libraries loaded later.
  void* handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(QString::fromLocal8Bit(::dlerror()));
  Entries entries;
  QStringList missing;
  resolveKind(handle, kind, entries, &missing);
  // An incomplete library is closed at once. A complete one is never closed, since the reader
  // keeps pointers into it.
  if (!missing.isEmpty()) {
    ::dlclose(handle);
    return fail(QStringLiteral("读卡器接口缺少：") + missing.join(QStringLiteral(", ")));
  }
  auto& slot = loaded[key];
  slot = std::make_unique<LibraryCardReader>(entries);
  return slot.get();
}

}  // namespace till::members
