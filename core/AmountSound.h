#pragma once
// Spoken amounts: the sales ticket speaks its total, the payment and the change ("总计", "收款",
// "找零") while the cashier goes on. An announcement plays the word's wave file and then one wave
// file per character of the amount's capital money text, from the folder Sound of the data root
// ("Sound/总计.wav", "Sound/壹.wav" ...); missing files are skipped. Announcements play on one
// thread of their own, one after another in the order they were made, never overlapping; the
// caller never waits.

#include <QString>
#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace till {

// Plays wave files; the real one uses Qt Multimedia, tests record what would be played.
class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Plays the files one after another, each to its end. Called on the announcer's thread only.
  virtual void playToEnd(const QStringList& paths) = 0;
};

// Qt Multimedia: PCM wave files of one format run on as one stream through the default audio
// output; the call returns at the end of the last file, at most a little after the files'
// length, so a device that never reports the end cannot keep the announcer busy. Files that are
// no PCM wave files, and every file when there is no audio output, are skipped.
std::shared_ptr<SoundPlayer> makeQtSoundPlayer();

// One announcement: the names of its wave files in the order they play, and their folder.
struct Announcement {
  QString folder;  // with a trailing "/"
  QStringList names;
};

// The names for a word and an amount: the word, then each character of the capital money text.
// Empty for an amount of 0 and for an amount the text cannot be written for.
QStringList announcementNames(const QString& word, double amount);

// The announcer: one thread, one queue.
class TPlaySoundThread : public QThread {
 public:
  explicit TPlaySoundThread(std::shared_ptr<SoundPlayer> player);
  // Drops what is still queued and waits for the file that plays.
  ~TPlaySoundThread() override;

  // Queues an announcement and returns at once.
  void enqueue(Announcement a);
  // Blocks until every queued announcement has played (tests, program end).
  void waitUntilIdle();

 protected:
  void run() override;

 private:
  void Execute(const Announcement& a);

  std::shared_ptr<SoundPlayer> player_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Announcement> queue_;
  bool playing_ = false;
  bool stop_ = false;
};

// Speaks the word and the amount from the data root's Sound folder; an amount of 0 does nothing.
void PlayAmountSound(const QString& word, double amount);
// The player of PlayAmountSound's announcer (tests install a recording one); null: Qt Multimedia.
void setAmountSoundPlayer(std::shared_ptr<SoundPlayer> player);
void waitForAmountSounds();
// Ends the announcer: what is queued is dropped. Runs by itself when the application ends.
void stopAmountSounds();

// Copies the wave files the program carries into the data root's Sound folder where a file of
// that name is missing (a shop's own recordings stay). Returns the number of files copied.
int InstallSoundFiles();

}  // namespace till
