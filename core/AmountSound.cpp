/*
 * Turns a word and an amount into wave-file names, queues them on one announcer thread, and plays
 * each announcement through a SoundPlayer. PlayAmountSound builds the shared announcer and player
 * on first use under g_mutex and registers an exit routine once. setAmountSoundPlayer and
 * stopAmountSounds move the announcer out under the lock and destroy it after the lock is
 * released, which joins its thread. On that thread, Execute keeps only existing files, and the Qt
 * player parses each PCM wave itself and plays runs of same-format files from one buffer in a
 * blocking event loop with a timeout.
 */
#include "core/AmountSound.h"

#include "core/AppState.h"
#include "core/rules/Numbers.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QTimer>

#include <climits>
#include <optional>

namespace till {

namespace {

// One PCM wave file: its format and its samples.
struct Wave {
  QAudioFormat format;
  QByteArray samples;
};

// The top byte is widened to quint32 before the 24-bit shift, so a byte of 0x80 or more does not
// land in the sign bit of int; bytes 10 00 00 00 give 16.
quint32 le32(const QByteArray& b, qsizetype at) {
  return quint8(b[at]) | quint8(b[at + 1]) << 8 | quint8(b[at + 2]) << 16 | quint32(quint8(b[at + 3])) << 24;
}
quint16 le16(const QByteArray& b, qsizetype at) { return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8); }

std::optional<Wave> readWave(const QString& path) {
  QFile f(path);
  // An oversized file is rejected before any of it is read.
  if (f.size() > 16 * 1024 * 1024 || !f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray b = f.readAll();
  if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE") return std::nullopt;
  Wave w;
  bool haveFormat = false;
  // Chunks follow the 12-byte RIFF header, each an 8-byte header (id, little-endian size) and then
  // its body; fewer than 8 remaining bytes end the walk.
  for (qsizetype at = 12; at + 8 <= b.size();) {
    const QByteArray id = b.mid(at, 4);
    const qsizetype size = le32(b, at + 4);
    const qsizetype body = at + 8;
    // Comparing against the remaining length rather than adding to body keeps a huge declared size
    // from overflowing; such a chunk rejects the whole file.
    if (size > b.size() - body) return std::nullopt;
    if (id == "fmt " && size >= 16) {
      // The fmt body holds the format tag at 0, channels at 2, rate at 4 and bits per sample at
      // 14; widths other than 8, 16 or 32 give an invalid format.
      const int bits = le16(b, body + 14);
      if (le16(b, body) != 1) return std::nullopt;  // PCM only
      w.format.setChannelCount(le16(b, body + 2));
      w.format.setSampleRate(int(le32(b, body + 4)));
      w.format.setSampleFormat(bits == 8    ? QAudioFormat::UInt8
                               : bits == 16 ? QAudioFormat::Int16
                               : bits == 32 ? QAudioFormat::Int32
                                            : QAudioFormat::Unknown);
      haveFormat = w.format.isValid();
    } else if (id == "data") {
      w.samples = b.mid(body, size);
    }
    // Odd-sized bodies carry one pad byte: size 5 at body 20 puts the next chunk at 26.
    at = body + size + (size & 1);
  }
  if (!haveFormat || w.samples.isEmpty()) return std::nullopt;
  return w;
}

class QtSoundPlayer final : public SoundPlayer {
 public:
  void playToEnd(const QStringList& paths) override {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return;  // no speaker: silence
    // Consecutive files of one format play as one stream, without a gap between the words.
    QAudioFormat format;
    QByteArray stream;
    for (const QString& path : paths) {
      const std::optional<Wave> w = readWave(path);
      if (!w) continue;
      // Before anything is queued, the default format is never compared; a format change flushes
      // the run collected so far, while unreadable files are skipped without breaking the run.
      if (!stream.isEmpty() && !(w->format == format)) {
        play(device, format, stream);
        stream.clear();
      }
      format = w->format;
      stream += w->samples;
    }
    if (!stream.isEmpty()) play(device, format, stream);
  }

 private:
  static void play(const QAudioDevice& device, const QAudioFormat& format, QByteArray samples) {
    QBuffer buffer(&samples);
    buffer.open(QIODevice::ReadOnly);
    QAudioSink sink(device, format);
    QEventLoop loop;
    // Idle means the buffer has drained; either state ends the wait.
    QObject::connect(&sink, &QAudioSink::stateChanged, &loop, [&](QAudio::State s) {
      if (s == QAudio::IdleState || s == QAudio::StoppedState) loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // durationForBytes gives microseconds, hence the division to milliseconds; the guard allows
    // 1.5 s beyond the sound, capped at 60 s, so 2 s of audio gets 3500 ms.
    const qint64 length = format.durationForBytes(int(std::min<qsizetype>(samples.size(), INT_MAX))) / 1000;
    guard.start(int(std::min<qint64>(60000, length + 1500)));
    sink.start(&buffer);
    // A sink that failed to start is not waited on, but is still stopped.
    if (sink.error() == QAudio::NoError) loop.exec();
    sink.stop();
  }
};

// g_mutex guards g_announcer, g_player and g_postRoutine.
std::mutex g_mutex;
std::unique_ptr<TPlaySoundThread> g_announcer;
std::shared_ptr<SoundPlayer> g_player;
// Keeps the exit routine from being registered again when a later call rebuilds the announcer.
bool g_postRoutine = false;

void stopAtExit() { stopAmountSounds(); }

}  // namespace

std::shared_ptr<SoundPlayer> makeQtSoundPlayer() { return std::make_shared<QtSoundPlayer>(); }

QStringList announcementNames(const QString& word, double amount) {
  if (amount == 0) return {};
  const QString text = AmountInWords(amount);
  if (text.isEmpty()) return {};
  QStringList names{word};
  for (QChar c : text) names << QString(c);
  return names;
}

TPlaySoundThread::TPlaySoundThread(std::shared_ptr<SoundPlayer> player) : player_(std::move(player)) {
  setObjectName(QStringLiteral("TPlaySoundThread"));
}

// run checks stop_ only between announcements, so the one playing ends first; stop_ also releases
// waitUntilIdle.
TPlaySoundThread::~TPlaySoundThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  wait();
}

void TPlaySoundThread::enqueue(Announcement a) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(a));
  }
  wake_.notify_one();
  // A notify before the thread starts is not lost, because run tests the queue before waiting.
  if (!isRunning()) start();
}

void TPlaySoundThread::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return stop_ || (queue_.empty() && !playing_); });
}

void TPlaySoundThread::run() {
  for (;;) {
    Announcement a;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) break;
      a = std::move(queue_.front());
      queue_.pop_front();
      // Setting playing_ in the same lock as the pop keeps waitUntilIdle from seeing an empty
      // queue while nothing is marked as playing.
      playing_ = true;
    }
    Execute(a);
    {
      std::lock_guard lock(mutex_);
      playing_ = false;
    }
    idle_.notify_all();
  }
  idle_.notify_all();
}

void TPlaySoundThread::Execute(const Announcement& a) {
  QStringList paths;
  for (const QString& name : a.names) {
    const QString path = a.folder + name + QStringLiteral(".wav");
    if (QFileInfo::exists(path)) paths << path;  // a missing file is skipped silently
  }
  if (paths.isEmpty()) return;
  try {
    player_->playToEnd(paths);
  } catch (...) {
    // A player that fails ends this announcement only; the announcer goes on.
  }
}

// The names are computed before the lock is taken.
void PlayAmountSound(const QString& word, double amount) {
  QStringList names = announcementNames(word, amount);
  if (names.isEmpty()) return;
  std::lock_guard lock(g_mutex);
  if (!g_announcer) {
    if (!g_player) g_player = makeQtSoundPlayer();
    g_announcer = std::make_unique<TPlaySoundThread>(g_player);
    if (!g_postRoutine) {
      qAddPostRoutine(stopAtExit);
      g_postRoutine = true;
    }
  }
  g_announcer->enqueue({app().AppPath + QStringLiteral("Sound/"), std::move(names)});
}

// The next PlayAmountSound builds a fresh announcer on this player; a null player is replaced
// there by the Qt one.
void setAmountSoundPlayer(std::shared_ptr<SoundPlayer> player) {
  std::unique_ptr<TPlaySoundThread> old;
  {
    std::lock_guard lock(g_mutex);
    old = std::move(g_announcer);
    g_player = std::move(player);
  }
  old.reset();  // outside the lock: waits for the file that plays
}

// g_mutex stays held while waiting, so PlayAmountSound from other threads blocks until the queue
// drains.
void waitForAmountSounds() {
  std::lock_guard lock(g_mutex);
  if (g_announcer) g_announcer->waitUntilIdle();
}

void stopAmountSounds() {
  std::unique_ptr<TPlaySoundThread> old;
  {
    std::lock_guard lock(g_mutex);
    old = std::move(g_announcer);
  }
}

// Existing names are kept; copies get owner read-write and group and other read, and failed copies
// are not counted.
int InstallSoundFiles() {
  const QString target = app().AppPath + QStringLiteral("Sound/");
  QDir().mkpath(target);
  int copied = 0;
  const QDir shipped(QStringLiteral(":/Sound"));
  for (const QString& name : shipped.entryList({QStringLiteral("*.wav")}, QDir::Files)) {
    const QString dest = target + name;
    if (QFileInfo::exists(dest)) continue;
    if (QFile::copy(shipped.filePath(name), dest)) {
      QFile::setPermissions(dest, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
      ++copied;
    }
  }
  return copied;
}

}  // namespace till
