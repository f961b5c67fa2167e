// A stand-in for the makers' reader libraries: it exports every entry of
// members/readers/CardReaderEntries.h, records each call with its arguments and answers what the test
// scripted. Built twice: once whole and once (FAKE_READER_PARTIAL) lacking one entry of every
// reader kind.
//
// The test steers it through the fake_reader_* functions:
//   fake_reader_reset()                    forget the calls and the script
//   fake_reader_calls()                    the calls so far, one "name(arg,...)" per line
//   fake_reader_set(entry, result)         what an entry returns (a handle for auto_init/rf_init,
//                                          the answering index for SearchAR, the port for
//                                          Syn_FindReader)
//   fake_reader_set_text(entry, text)      what an entry writes into its buffer
//   fake_reader_hang(entry)                the entry waits until fake_reader_release()

#include "members/readers/CardReaderEntries.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>

// Marks each entry as a C-linkage symbol with default visibility, so it is exported under its
// plain name even when the rest of the library is built hidden, and can be looked up by that name
// at run time.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One mutex guards all of the state below, both for the entries and for the fake_reader_*
// functions, since entries may be called from a worker thread while the test steers from its own.
std::mutex mutex;
std::condition_variable released;
// Grows by one "name(args)" line per recorded call until fake_reader_reset clears it.
std::string calls;
// Keyed by the exact recorded entry name, e.g. "HCE300_Read" with its prefix; an entry with no key
// gives its fallback.
std::map<std::string, int> results;
std::map<std::string, std::string> texts;
// Only one entry can hang at a time; an empty name means none does.
std::string hanging;
// Lets the hanging entry go; fake_reader_hang sets it back to false so an earlier release cannot
// let a new hang through.
bool release = false;

// Two uppercase hex digits per byte, so bytes {0x0A, 0xFF} give "0AFF"; the four-char buffer holds
// two digits and the terminator.
std::string hexOf(const unsigned char* bytes, int count) {
  std::string s;
  char b[4];
  for (int i = 0; i < count; ++i) {
    std::snprintf(b, sizeof b, "%02X", bytes[i]);
    s += b;
  }
  return s;
}

// Records the call, waits while the entry is told to hang, and gives the scripted result.
int record(const std::string& name, const std::string& args, int fallback) {
  // The lock is held for the whole call; wait_for gives it up while waiting, so
  // fake_reader_release can take it and set the flag.
  std::unique_lock<std::mutex> lock(mutex);
  calls += name + "(" + args + ")\n";
  // After the wait ends, whether by release or by the 30-second limit, the hang is cleared, so
  // later calls of the same entry go straight through.
  if (hanging == name) {
    // The predicate covers spurious wakeups, and returns at once if the release came before this
    // call reached the wait.
    released.wait_for(lock, std::chrono::seconds(30), [] { return release; });
    hanging.clear();
  }
  // Unscripted entries answer with their own fallback, e.g. auto_init gives handle 5 and rf_init
  // gives 7.
  const auto it = results.find(name);
  return it == results.end() ? fallback : it->second;
}

// Takes the lock itself, so callers use it only after record has returned; the mutex is not
// recursive.
std::string text(const std::string& name, const std::string& fallback) {
  std::lock_guard<std::mutex> lock(mutex);
  const auto it = texts.find(name);
  return it == texts.end() ? fallback : it->second;
}

std::string str(int v) { return std::to_string(v); }
// Comma between parts, none before the first: join({"3","9600"}) gives "3,9600".
std::string join(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : ",") + p;
  return s;
}

// Copies the terminating zero too, so the caller's buffer must hold the text plus one byte.
void copyText(char* out, const std::string& value) { std::memcpy(out, value.c_str(), value.size() + 1); }

}  // namespace

// ---- steering

FAKE_EXPORT void fake_reader_reset() {
  // Clears the hang and its release flag along with the log and the scripts.
  std::lock_guard<std::mutex> lock(mutex);
  calls.clear();
  results.clear();
  texts.clear();
  hanging.clear();
  release = false;
}

// The static copy keeps the returned pointer valid after the lock is dropped, until the next call
// overwrites it.
FAKE_EXPORT const char* fake_reader_calls() {
  static std::string copy;
  std::lock_guard<std::mutex> lock(mutex);
  copy = calls;
  return copy.c_str();
}

// Setting the same entry again overwrites the earlier result.
FAKE_EXPORT void fake_reader_set(const char* entry, int result) {
  std::lock_guard<std::mutex> lock(mutex);
  results[entry] = result;
}

FAKE_EXPORT void fake_reader_set_text(const char* entry, const char* value) {
  std::lock_guard<std::mutex> lock(mutex);
  texts[entry] = value;
}

// A later call replaces the entry that hangs.
FAKE_EXPORT void fake_reader_hang(const char* entry) {
  std::lock_guard<std::mutex> lock(mutex);
  hanging = entry;
  release = false;
}

// The flag is set under the lock before the wakeup, so a waiter that checks its predicate always
// sees it.
FAKE_EXPORT void fake_reader_release() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  released.notify_all();
}

// ---- magnetic readers, both prefixes

#define FAKE_MAGNETIC(P)                                                                              \
  FAKE_EXPORT int P##Open(int port) { return record(#P "Open", str(port), 0); }                      \
  FAKE_EXPORT int P##SetTrack2Density(int v) { return record(#P "SetTrack2Density", str(v), 0); }    \
  FAKE_EXPORT int P##SetRecordFormat(int v) { return record(#P "SetRecordFormat", str(v), 0); }      \
  FAKE_EXPORT int P##SetShowDialog(int v) { return record(#P "SetShowDialog", str(v), 0); }          \
  FAKE_EXPORT int P##Read(int track, char* out) {                                                    \
    const int r = record(#P "Read", str(track), 0);                                                  \
    copyText(out, text(#P "Read", "8800001"));                                                       \
    return r;                                                                                         \
  }                                                                                                   \
  FAKE_EXPORT int P##Write(int track, const char* value) { return record(#P "Write", join({str(track), value}), 0); }

// Each expansion pastes the prefix onto six entries, and #P "Open" joins into one string literal,
// "HCE300_Open"; Read records first, then writes the scripted text or its default.
FAKE_MAGNETIC(HCE300_)
FAKE_MAGNETIC(YLE300_)
#ifndef FAKE_READER_PARTIAL
FAKE_EXPORT int HCE300_Close() { return record("HCE300_Close", "", 0); }
#endif
FAKE_EXPORT int YLE300_Close() { return record("YLE300_Close", "", 0); }

// ---- SLE4442 contact reader

FAKE_EXPORT int auto_init(int port, int baud) { return record("auto_init", join({str(port), str(baud)}), 5); }
// The status is written before the call is recorded, so it is set even when the entry hangs.
FAKE_EXPORT int get_status(int handle, int16_t* status) {
  *status = 1;
  return record("get_status", str(handle), 0);
}
FAKE_EXPORT int chk_4442(int handle) { return record("chk_4442", str(handle), 0); }
// Reads count pairs of hex digits, so "A1FF" with count 2 gives bytes {0xA1, 0xFF}; digits must
// hold 2*count characters, and a pair that does not parse gives 0.
FAKE_EXPORT int asc_hex(const char* digits, unsigned char* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    unsigned v = 0;
    std::sscanf(digits + 2 * i, "%2x", &v);
    bytes[i] = static_cast<unsigned char>(v);
  }
  return record("asc_hex", join({digits, str(count)}), 0);
}
// The code is logged as hex, so a test compares the bytes it sent as plain text.
FAKE_EXPORT int csc_4442(int handle, int count, const unsigned char* code) {
  return record("csc_4442", join({str(handle), str(count), hexOf(code, count)}), 0);
}
// Zero-fills count bytes, then copies at most count bytes of the text: the default "12345" with
// count 8 gives the five digits followed by three zeros, and a longer text is cut.
FAKE_EXPORT int srd_4442(int handle, int address, int count, unsigned char* data) {
  const int r = record("srd_4442", join({str(handle), str(address), str(count)}), 0);
  const std::string value = text("srd_4442", "12345");
  std::memset(data, 0, size_t(count));
  std::memcpy(data, value.data(), value.size() < size_t(count) ? value.size() : size_t(count));
  return r;
}
// The written bytes are logged as hex after handle, address and count.
FAKE_EXPORT int swr_4442(int handle, int address, int count, const unsigned char* data) {
  return record("swr_4442", join({str(handle), str(address), str(count), hexOf(data, count)}), 0);
}
FAKE_EXPORT int dv_beep(int handle, int time) { return record("dv_beep", join({str(handle), str(time)}), 0); }
#ifndef FAKE_READER_PARTIAL
FAKE_EXPORT int ic_exit(int handle) { return record("ic_exit", str(handle), 0); }
#endif

// ---- Mifare contactless reader

FAKE_EXPORT int rf_init(int port, int baud) { return record("rf_init", join({str(port), str(baud)}), 7); }
// The version text is written before recording, whatever the script says.
FAKE_EXPORT int rf_get_status(int handle, char* version) {
  copyText(version, "FAKE 1.0");
  return record("rf_get_status", str(handle), 0);
}
FAKE_EXPORT int rf_load_key_hex(int handle, int mode, int sector, const char* key) {
  return record("rf_load_key_hex", join({str(handle), str(mode), str(sector), key}), 0);
}
// The serial is fixed and not scriptable; only the return value follows the script.
FAKE_EXPORT int rf_card(int handle, int mode, uint32_t* serial) {
  *serial = 0xA1B2C3D4u;
  return record("rf_card", join({str(handle), str(mode)}), 0);
}
FAKE_EXPORT int rf_authentication(int handle, int mode, int sector) {
  return record("rf_authentication", join({str(handle), str(mode), str(sector)}), 0);
}
// The scripted hex text, or the default, goes into digits after the call is recorded.
FAKE_EXPORT int rf_read_hex(int handle, int block, char* digits) {
  const int r = record("rf_read_hex", join({str(handle), str(block)}), 0);
  copyText(digits, text("rf_read_hex", "12345FFFFFFFFFFFFFFFFFFFFFFFFFFF"));
  return r;
}
FAKE_EXPORT int rf_write_hex(int handle, int block, const char* digits) {
  return record("rf_write_hex", join({str(handle), str(block), digits}), 0);
}
#ifndef FAKE_READER_PARTIAL
FAKE_EXPORT int rf_beep(int handle, int time) { return record("rf_beep", join({str(handle), str(time)}), 0); }
#endif
FAKE_EXPORT int rf_exit(int handle) { return record("rf_exit", str(handle), 0); }

// ---- identity-card readers

FAKE_EXPORT int Syn_OpenPort(int port) { return record("Syn_OpenPort", str(port), 0); }
// The buffer argument is neither filled nor logged.
FAKE_EXPORT int Syn_StartFindIDCard(int port, unsigned char*, int ifOpen) {
  return record("Syn_StartFindIDCard", join({str(port), str(ifOpen)}), 0);
}
FAKE_EXPORT int Syn_SelectIDCard(int port, unsigned char*, int ifOpen) {
  return record("Syn_SelectIDCard", join({str(port), str(ifOpen)}), 0);
}
#ifndef FAKE_READER_PARTIAL
// The record: a name first, the number (38 bytes at 148) with blanks around it.
FAKE_EXPORT int Syn_ReadMsg(int port, int ifOpen, unsigned char* record_) {
  // record_ must hold 512 bytes: it is zeroed, "NAME" goes at its start, and the scripted number
  // goes at offset 148, cut to 38 bytes.
  const int r = record("Syn_ReadMsg", join({str(port), str(ifOpen)}), 0);
  std::memset(record_, 0, 512);
  std::memcpy(record_, "NAME", 4);
  const std::string number = text("Syn_ReadMsg", " 110101199001011234 ");
  std::memcpy(record_ + 148, number.data(), number.size() < 38 ? number.size() : 38);
  return r;
}
#endif
FAKE_EXPORT int Syn_ClosePort(int port) { return record("Syn_ClosePort", str(port), 0); }
FAKE_EXPORT int Syn_SendSound(int mode) { return record("Syn_SendSound", str(mode), 0); }
#ifndef FAKE_READER_PARTIAL
// With nothing scripted, this returns 1001 as the port.
FAKE_EXPORT int Syn_FindReader() { return record("Syn_FindReader", "", 1001); }
#endif
FAKE_EXPORT int Syn_SetSexType(int t) { return record("Syn_SetSexType", str(t), 0); }
FAKE_EXPORT int Syn_SetNationType(int t) { return record("Syn_SetNationType", str(t), 0); }
FAKE_EXPORT int Syn_SetBornType(int t) { return record("Syn_SetBornType", str(t), 0); }
FAKE_EXPORT int Syn_SetUserLifeBType(int t) { return record("Syn_SetUserLifeBType", str(t), 0); }
FAKE_EXPORT int Syn_SetUserLifeEType(int t, int option) {
  return record("Syn_SetUserLifeEType", join({str(t), str(option)}), 0);
}
FAKE_EXPORT int Syn_SetMaxRFByte(int port, unsigned char maxBytes, int ifOpen) {
  return record("Syn_SetMaxRFByte", join({str(port), str(maxBytes), str(ifOpen)}), 0);
}

// ---- the card time clock

FAKE_EXPORT int Open_ComX(const char* port, int baud) { return record("Open_ComX", join({port, str(baud)}), 0); }
// Answers 0 at the scripted index only (default 2).
FAKE_EXPORT int SearchAR(int index) { return record("SearchAR", str(index), 2) == index ? 0 : 1; }
FAKE_EXPORT int StorageMode(int index, int mode) { return record("StorageMode", join({str(index), str(mode)}), 0); }
// Writes the scripted line, or the default, after recording.
FAKE_EXPORT int ReadRamOne(int index, char* out) {
  const int r = record("ReadRamOne", str(index), 0);
  copyText(out, text("ReadRamOne", "01 20240301 083015 M00042 1"));
  return r;
}
#ifndef FAKE_READER_PARTIAL
FAKE_EXPORT int ClearRam(int index) { return record("ClearRam", str(index), 0); }
#endif
FAKE_EXPORT int SetMode(int index, int mode) { return record("SetMode", join({str(index), str(mode)}), 0); }
// All six arguments are logged in order, the strings as they are.
FAKE_EXPORT int WriteCardIDRegister(int index, const char* cardNo, const char* memberCode, const char* clockValue,
                                    const char* flag, int count) {
  return record("WriteCardIDRegister", join({str(index), cardNo, memberCode, clockValue, flag, str(count)}), 0);
}
FAKE_EXPORT int Close_ComX() { return record("Close_ComX", "", 0); }

#ifndef FAKE_READER_PARTIAL
// The exports have the types the loader resolves them with.
#define FAKE_CHECK(name, result, params) static_assert(std::is_same_v<decltype(&name), result(*) params>, #name);
// The magnetic lists name entries without their prefix, so these checkers paste HCE300_ or YLE300_
// on before the type is compared.
#define FAKE_CHECK_HCE(name, result, params) FAKE_CHECK(HCE300_##name, result, params)
#define FAKE_CHECK_YLE(name, result, params) FAKE_CHECK(YLE300_##name, result, params)
// Each list macro hands every entry's name, result type and parameter list to the checker; a type
// mismatch fails the build, with the entry's name as the message.
TILL_CARD_MAGNETIC_ENTRIES(FAKE_CHECK_HCE)
TILL_CARD_MAGNETIC_ENTRIES(FAKE_CHECK_YLE)
TILL_CARD_SLE4442_ENTRIES(FAKE_CHECK)
TILL_CARD_MIFARE_ENTRIES(FAKE_CHECK)
TILL_CARD_IDCARD_ENTRIES(FAKE_CHECK)
TILL_CARD_IDCARD_SOUND_ENTRIES(FAKE_CHECK)
TILL_CARD_IDCARD_FIND_ENTRIES(FAKE_CHECK)
TILL_CARD_CLOCK_ENTRIES(FAKE_CHECK)
#endif
