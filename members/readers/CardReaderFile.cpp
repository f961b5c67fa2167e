/*
 * Implements CardReaderApi without hardware. Each card is a JSON file in a folder, given by
 * Default.ini CardReader/CardFolder with "Cards" under the program folder as the default, and the
 * time clock is a second JSON file there; the folder's existence stands for an attached device.
 * Most calls reload the file, check the handle or port that the open call returned, and for writes
 * save the whole card object back. Between calls the reader keeps its open flags, handles, the SLE
 * code check, Mifare keys per sector, the selected card and the authenticated sector. Calls
 * therefore follow the device's order: open or init, then verify, select or authenticate, then
 * read or write, while exit resets. fileCardReader hands out the one shared instance.
 */
#include "members/readers/CardReaderFile.h"

#include "core/AppState.h"
#include "core/text/Gbk.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

namespace till::members {
namespace {

// The Default.ini section holding the file reader's own settings.
const QString kSection = QStringLiteral("CardReader");
// Used when a card's JSON has no "code" or "key" of its own.
const QString kDefaultSleCode = QStringLiteral("FFFFFF");
const QString kDefaultMifareKey = QStringLiteral("FFFFFFFFFFFF");
// The handle the init calls return; 0 means not open, which is why every check needs both handle >
// 0 and equality.
constexpr int kSle4442Handle = 1;
constexpr int kMifareHandle = 1;

// Without Default.ini the default comes back unchanged; otherwise the value is trimmed and
// backslashes become slashes for QDir.
QString setting(const QString& key, const QString& def = {}) {
  if (!app().DefaultIni) return def;
  QString v = app().DefaultIni->readString(kSection, key, def).trimmed();
  v.replace(u'\\', u'/');
  return v;
}

// Checks the length and every character; empty digits with count 0 pass.
bool isHex(const QByteArray& digits, qsizetype count) {
  static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]*$"));
  return digits.size() == count && re.match(QString::fromLatin1(digits)).hasMatch();
}

// An empty or whitespace-only file counts as an empty object, so a freshly created file works; an
// unopenable file or non-object JSON fails.
bool readJson(const QString& path, QJsonObject* out) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.readAll();
  if (bytes.trimmed().isEmpty()) {
    *out = QJsonObject();
    return true;
  }
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  if (!doc.isObject()) return false;
  *out = doc.object();
  return true;
}

// QSaveFile replaces the file only on commit, so a failed write leaves the previous card intact.
bool writeJson(const QString& path, const QJsonObject& object) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(QJsonDocument(object).toJson());
  return f.commit();
}

// A missing or non-object part fails; one card file may hold several parts (track2, sle4442,
// mifare, idcard).
bool partOf(const QJsonObject& card, const char* name, QJsonObject* part) {
  const QJsonValue v = card.value(QLatin1String(name));
  if (!v.isObject()) return false;
  *part = v.toObject();
  return true;
}

// For example, address 250 with count 6 ends at 256 and passes, while count 7 fails.
bool inMemory(int address, int count) { return address >= 0 && count >= 0 && address + count <= kSle4442MemorySize; }

// Memory is stored as hex text; missing or short memory is zero-padded and longer memory cut to
// 256 bytes, so "0102" gives bytes 1 and 2 followed by 254 zeros.
QByteArray sleMemory(const QJsonObject& sle) {
  QByteArray memory = QByteArray::fromHex(sle.value(QStringLiteral("memory")).toString().toLatin1());
  memory.resize(kSle4442MemorySize, '\0');
  return memory;
}

}  // namespace

// An empty setting gives "Cards" under AppPath; a relative setting is joined to AppPath.
QString FileCardReader::folder() const {
  const QString dir = setting(QStringLiteral("CardFolder"));
  if (dir.isEmpty()) return app().AppPath + QStringLiteral("Cards");
  return QDir::isAbsolutePath(dir) ? dir : app().AppPath + dir;
}

// Without a CardFile setting there is no card, so loadCard and saveCard both fail.
QString FileCardReader::cardFile() const {
  const QString name = setting(QStringLiteral("CardFile"));
  return name.isEmpty() ? QString() : QDir(folder()).filePath(name);
}

QString FileCardReader::clockFile() const {
  return QDir(folder()).filePath(setting(QStringLiteral("ClockFile"), QStringLiteral("clock.json")));
}

// The folder's existence stands for the device being attached.
bool FileCardReader::deviceThere() const { return QDir(folder()).exists(); }

// A missing card file fails in readJson, which reads as no card present.
bool FileCardReader::loadCard(QJsonObject* card) const {
  const QString file = cardFile();
  return deviceThere() && !file.isEmpty() && readJson(file, card);
}

bool FileCardReader::saveCard(const QJsonObject& card) const {
  const QString file = cardFile();
  return !file.isEmpty() && writeJson(file, card);
}

bool FileCardReader::loadClock(QJsonObject* clock) const { return deviceThere() && readJson(clockFile(), clock); }

bool FileCardReader::saveClock(const QJsonObject& clock) const { return writeJson(clockFile(), clock); }

bool FileCardReader::cardPart(const char* name, QJsonObject* part) const {
  QJsonObject card;
  return loadCard(&card) && partOf(card, name, part);
}

// Four blocks per sector: block 5 is in sector 1 (5/4), and authentication covers only its own
// sector.
bool FileCardReader::authenticatedFor(int block) const {
  return block >= 0 && rfAuthenticatedSector_ >= 0 && block / 4 == rfAuthenticatedSector_;
}

// ---- magnetic stripe

int FileCardReader::Magnetic_Open(int) {
  // The port number is ignored; only the folder matters.
  magneticOpen_ = deviceThere();
  return magneticOpen_ ? 0 : 1;
}

int FileCardReader::Magnetic_Read(int track, QByteArray* text) {
  QJsonObject card;
  // Only track 2 is kept; a card without "track2" is a failed read.
  if (!magneticOpen_ || track != 2 || !loadCard(&card) || !card.contains(QStringLiteral("track2"))) return 1;
  if (text) *text = toGbk(card.value(QStringLiteral("track2")).toString());
  return 0;
}

int FileCardReader::Magnetic_Write(int track, const QByteArray& text) {
  QJsonObject card;
  // A write needs an existing card file; it adds or replaces "track2".
  if (!magneticOpen_ || track != 2 || !loadCard(&card)) return 1;
  card.insert(QStringLiteral("track2"), fromGbk(text));
  return saveCard(card) ? 0 : 1;
}

// ---- SLE4442 contact cards

int FileCardReader::auto_init(int port, int) {
  // A new session drops any earlier code check.
  sleCodeVerified_ = false;
  sleHandle_ = port >= 0 && deviceThere() ? kSle4442Handle : 0;
  return sleHandle_ > 0 ? sleHandle_ : -1;
}

int FileCardReader::get_status(int handle, int16_t* status) {
  QJsonObject card;
  // Status 1 means a card file is present for the open handle.
  const bool present = handle == sleHandle_ && handle > 0 && loadCard(&card);
  if (status) *status = present ? 1 : 0;
  return present ? 0 : 1;
}

int FileCardReader::chk_4442(int handle) {
  QJsonObject sle;
  return handle == sleHandle_ && handle > 0 && cardPart("sle4442", &sle) ? 0 : 1;
}

int FileCardReader::asc_hex(const QByteArray& digits, QByteArray* bytes, int count) {
  // Only the first 2×count digits are used: extra digits are ignored and fewer fail.
  if (count < 0 || !isHex(digits.left(2 * count), 2 * qsizetype(count))) return 1;
  if (bytes) *bytes = QByteArray::fromHex(digits.left(2 * count));
  return 0;
}

int FileCardReader::csc_4442(int handle, int count, const QByteArray& code) {
  sleCodeVerified_ = false;
  QJsonObject sle;
  if (handle != sleHandle_ || handle <= 0 || !cardPart("sle4442", &sle)) return 1;
  // A card without "code" uses the factory code.
  const QString stored = sle.value(QStringLiteral("code")).toString(kDefaultSleCode);
  if (count != 3 || code.size() != 3 || QByteArray::fromHex(stored.toLatin1()) != code) return 1;
  sleCodeVerified_ = true;
  return 0;
}

int FileCardReader::srd_4442(int handle, int address, int count, QByteArray* data) {
  QJsonObject sle;
  // Reads need no code check; only swr_4442 requires sleCodeVerified_.
  if (handle != sleHandle_ || handle <= 0 || !inMemory(address, count) || !cardPart("sle4442", &sle)) return 1;
  if (data) *data = sleMemory(sle).mid(address, count);
  return 0;
}

int FileCardReader::swr_4442(int handle, int address, int count, const QByteArray& data) {
  QJsonObject card, sle;
  // The whole card is loaded rather than using cardPart, because it must be saved back with the
  // changed part.
  if (handle != sleHandle_ || handle <= 0 || !sleCodeVerified_ || !inMemory(address, count) || data.size() < count ||
      !loadCard(&card) || !partOf(card, "sle4442", &sle))
    return 1;
  QByteArray memory = sleMemory(sle);
  // Bytes of data beyond count are ignored.
  memory.replace(address, count, data.left(count));
  // All 256 bytes are stored back as uppercase hex.
  sle.insert(QStringLiteral("memory"), QString::fromLatin1(memory.toHex().toUpper()));
  card.insert(QStringLiteral("sle4442"), sle);
  return saveCard(card) ? 0 : 1;
}

// A handle other than the open one is ignored.
void FileCardReader::ic_exit(int handle) {
  if (handle != sleHandle_) return;
  sleHandle_ = 0;
  sleCodeVerified_ = false;
}

// ---- Mifare contactless cards

int FileCardReader::rf_init(int, int) {
  rfKeys_.clear();
  rfSelected_ = false;
  rfAuthenticatedSector_ = -1;
  rfHandle_ = deviceThere() ? kMifareHandle : 0;
  return rfHandle_ > 0 ? rfHandle_ : -1;
}

int FileCardReader::rf_get_status(int handle, QByteArray* version) {
  if (handle != rfHandle_ || handle <= 0 || !deviceThere()) return 1;
  // Returns a fixed version text.
  if (version) *version = QByteArrayLiteral("FILE-READER 1.0");
  return 0;
}

int FileCardReader::rf_load_key_hex(int handle, int mode, int sector, const QByteArray& key) {
  // Only mode 0 and a 12-digit hex key are accepted; the key is stored uppercase so
  // rf_authentication's comparison ignores case.
  if (handle != rfHandle_ || handle <= 0 || mode != 0 || sector < 0 || !isHex(key, 12)) return 1;
  rfKeys_[sector] = key.toUpper();
  return 0;
}

// Selection and authentication are reset before the checks, so a failed rf_card leaves nothing
// selected.
int FileCardReader::rf_card(int handle, int, uint32_t* serial) {
  rfSelected_ = false;
  rfAuthenticatedSector_ = -1;
  QJsonObject mifare;
  if (handle != rfHandle_ || handle <= 0 || !cardPart("mifare", &mifare)) return 1;
  bool ok = false;
  // A missing or non-hex serial gives 0 but still succeeds.
  const uint32_t number = mifare.value(QStringLiteral("serial")).toString().toUInt(&ok, 16);
  if (serial) *serial = ok ? number : 0;
  rfSelected_ = true;
  return 0;
}

// Needs a successful rf_card and a key loaded for that sector; only one sector is authenticated at
// a time.
int FileCardReader::rf_authentication(int handle, int mode, int sector) {
  rfAuthenticatedSector_ = -1;
  const auto key = rfKeys_.find(sector);
  QJsonObject mifare;
  if (handle != rfHandle_ || handle <= 0 || !rfSelected_ || mode != 0 || key == rfKeys_.end() ||
      !cardPart("mifare", &mifare))
    return 1;
  if (mifare.value(QStringLiteral("key")).toString(kDefaultMifareKey).toUpper().toLatin1() != key->second) return 1;
  rfAuthenticatedSector_ = sector;
  return 0;
}

int FileCardReader::rf_read_hex(int handle, int block, QByteArray* digits) {
  QJsonObject mifare;
  if (handle != rfHandle_ || handle <= 0 || !authenticatedFor(block) || !cardPart("mifare", &mifare)) return 1;
  const QJsonObject blocks = mifare.value(QStringLiteral("blocks")).toObject();
  // A missing block, or one that is not 32 hex digits, reads as all zeros.
  QByteArray value = blocks.value(QString::number(block)).toString().toLatin1().toUpper();
  if (!isHex(value, 32)) value = QByteArray(32, '0');
  if (digits) *digits = value;
  return 0;
}

int FileCardReader::rf_write_hex(int handle, int block, const QByteArray& digits) {
  QJsonObject card, mifare;
  // The last block of a sector holds its keys: the till never writes it.
  if (handle != rfHandle_ || handle <= 0 || !authenticatedFor(block) || block % 4 == 3 || !isHex(digits, 32) ||
      !loadCard(&card) || !partOf(card, "mifare", &mifare))
    return 1;
  // Other blocks are kept; only this block's entry is replaced.
  QJsonObject blocks = mifare.value(QStringLiteral("blocks")).toObject();
  blocks.insert(QString::number(block), QString::fromLatin1(digits.toUpper()));
  mifare.insert(QStringLiteral("blocks"), blocks);
  card.insert(QStringLiteral("mifare"), mifare);
  return saveCard(card) ? 0 : 1;
}

void FileCardReader::rf_exit(int handle) {
  if (handle != rfHandle_) return;
  rfHandle_ = 0;
  rfKeys_.clear();
  rfSelected_ = false;
  rfAuthenticatedSector_ = -1;
}

// ---- identity cards

int FileCardReader::Syn_OpenPort(int port) {
  // The port must be above 0; Syn_FindReader gives 1 when the folder exists.
  idPort_ = port > 0 && deviceThere() ? port : 0;
  return idPort_ > 0 ? 0 : 1;
}

// The buffer is left untouched; success only means an "idcard" part exists.
int FileCardReader::Syn_StartFindIDCard(int port, QByteArray*, int) {
  QJsonObject id;
  return port == idPort_ && port > 0 && cardPart("idcard", &id) ? 0 : 1;
}

int FileCardReader::Syn_SelectIDCard(int port, QByteArray* buffer, int ifOpen) {
  return Syn_StartFindIDCard(port, buffer, ifOpen);
}

int FileCardReader::Syn_ReadMsg(int port, int, QByteArray* record) {
  QJsonObject id;
  if (port != idPort_ || port <= 0 || !cardPart("idcard", &id)) return 1;
  // Missing keys give empty texts.
  auto text = [&id](const char* key) { return id.value(QLatin1String(key)).toString(); };
  IdCardFields f;
  f.name = text("name");
  f.sex = text("sex");
  f.nation = text("nation");
  f.birthDate = text("birthDate");
  f.address = text("address");
  f.number = text("number");
  f.authority = text("authority");
  f.validFrom = text("validFrom");
  f.validTo = text("validTo");
  const QString photo = text("photo");
  // The photo name is taken relative to the card folder.
  if (!photo.isEmpty()) f.photoFile = QDir(folder()).filePath(photo);
  // Texts longer than their field are cut by makeIdCardRecord.
  if (record) *record = makeIdCardRecord(f);
  return 0;
}

void FileCardReader::Syn_ClosePort(int port) {
  if (port == idPort_) idPort_ = 0;
}

// The file reader's identity-card reader hangs on the first USB port.
int FileCardReader::Syn_FindReader() { return deviceThere() ? 1 : 0; }

// ---- the card time clock

int FileCardReader::Open_ComX(const QByteArray& port, int) {
  // The port text must start with "COM": "COM3" opens, "USB" fails.
  clockOpen_ = port.startsWith("COM") && deviceThere();
  return clockOpen_ ? 0 : 1;
}

// A missing "index" reads as 0, so index 0 matches a clock file without one.
bool FileCardReader::clockAt(int index, QJsonObject* clock) const {
  return clockOpen_ && loadClock(clock) && clock->value(QStringLiteral("index")).toInt(0) == index;
}

int FileCardReader::SearchAR(int index) {
  QJsonObject clock;
  return clockAt(index, &clock) ? 0 : 1;
}

int FileCardReader::ReadRamOne(int index, QByteArray* record) {
  QJsonObject clock;
  if (!clockAt(index, &clock)) return 1;
  const QJsonArray records = clock.value(QStringLiteral("records")).toArray();
  if (records.isEmpty()) return 1;
  // Only the first record, cut to 255 bytes so a closing zero still fits the 256-byte buffer.
  if (record) *record = toGbk(records.first().toString()).left(kClockRecordSize - 1);
  return 0;
}

int FileCardReader::ClearRam(int index) {
  QJsonObject clock;
  if (!clockAt(index, &clock)) return 1;
  QJsonArray records = clock.value(QStringLiteral("records")).toArray();
  // Dropping the first record makes the next ReadRamOne return the following one; an already empty
  // list is still saved and succeeds.
  if (!records.isEmpty()) records.removeFirst();
  clock.insert(QStringLiteral("records"), records);
  return saveClock(clock) ? 0 : 1;
}

int FileCardReader::WriteCardIDRegister(int index, const QByteArray& cardNo, const QByteArray& memberCode,
                                        const QByteArray& clockValue, const QByteArray& flag, int count) {
  QJsonObject clock;
  if (!clockAt(index, &clock)) return 1;
  // Each write is appended; nothing here clears the registers.
  QJsonArray registers = clock.value(QStringLiteral("registers")).toArray();
  registers.append(QJsonObject{{QStringLiteral("card"), fromGbk(cardNo)},
                               {QStringLiteral("code"), fromGbk(memberCode)},
                               {QStringLiteral("value"), fromGbk(clockValue)},
                               {QStringLiteral("flag"), fromGbk(flag)},
                               {QStringLiteral("count"), count}});
  clock.insert(QStringLiteral("registers"), registers);
  return saveClock(clock) ? 0 : 1;
}

// A function-local static: one instance, created on first call and shared by every caller.
FileCardReader& fileCardReader() {
  static FileCardReader reader;
  return reader;
}

}  // namespace till::members
