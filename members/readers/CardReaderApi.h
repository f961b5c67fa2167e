#pragma once
// The member-card readers of the till: the reader kinds of the front-desk setting Public/CardType,
// and the one interface through which the reader routines (members/readers/CardReader.h) drive a reader.
// Each kind is a maker's library; the interface has one call per entry of those libraries, with
// the arguments the routines pass. Two implementations stand behind it: the maker's library loaded
// from an absolute path of the settings (members/readers/CardReaderLibrary.h) and a reader kept in files
// (members/readers/CardReaderFile.h) for tills without the device.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace till::members {

enum class CardKind { None, HCE300, YLE300, YLE4442, URF_R330, DKQ_116D, DKQ_A16D, JBC2900 };

// The kind of a CardType text ("HCE300", "YLE300", "YLE4442", "URF-R330", "DKQ-116D", "DKQ-A16D",
// "JBC2900", compared exactly); any other text is None.
CardKind cardKindOf(const QString& cardType);
// The CardType text of a kind ("" for None).
QString cardTypeText(CardKind kind);
// The file name of a kind's library as the shop knows it ("HCE300_Api.dll"; "" for None).
QString cardLibraryName(CardKind kind);

// Buffers given to the libraries for what they return. Each is larger than anything the device
// can hold: a track 2 has at most 40 characters, a clock record 251, a Mifare block 32 digits.
inline constexpr int kTrackBufferSize = 128;
inline constexpr int kVersionBufferSize = 128;
inline constexpr int kBlockBufferSize = 64;
inline constexpr int kSle4442MemorySize = 256;
inline constexpr int kFindBufferSize = 64;
inline constexpr int kClockRecordSize = 256;

// The identity-card record of the identity-card readers: text fields of fixed size, zero-padded,
// in GBK. The number field (38 bytes at 148) is what the till reads; the others are what the card
// carries, the photo as the name of the picture file the reader wrote.
struct IdCardFields {
  QString name, sex, nation, birthDate, address, number, authority, validFrom, validTo, photoFile;
};
inline constexpr int kIdCardRecordSize = 512;
inline constexpr int kIdCardNumberOffset = 148;
inline constexpr int kIdCardNumberSize = 38;
QByteArray makeIdCardRecord(const IdCardFields& fields);
IdCardFields parseIdCardRecord(const QByteArray& record);

// The text of a zero-terminated buffer: the bytes before the first zero byte, at most `max`.
QByteArray zeroTerminated(const QByteArray& buffer, int max);

class CardReaderApi {
 public:
  virtual ~CardReaderApi() = default;

  // Magnetic card readers/writers: "HCE300" calls the entries HCE300_..., "YLE300" YLE300_...
  virtual int Magnetic_Open(int port) = 0;
  virtual void Magnetic_SetTrack2Density(int density) = 0;
  virtual void Magnetic_SetRecordFormat(int format) = 0;
  virtual void Magnetic_SetShowDialog(int show) = 0;
  virtual int Magnetic_Read(int track, QByteArray* text) = 0;
  virtual int Magnetic_Write(int track, const QByteArray& text) = 0;
  virtual void Magnetic_Close() = 0;

  // Contact IC reader for SLE4442 memory cards ("YLE4442"). auto_init gives a handle above 0.
  virtual int auto_init(int port, int baud) = 0;
  virtual int get_status(int handle, int16_t* status) = 0;
  virtual int chk_4442(int handle) = 0;
  virtual int asc_hex(const QByteArray& digits, QByteArray* bytes, int count) = 0;
  virtual int csc_4442(int handle, int count, const QByteArray& code) = 0;
  virtual int srd_4442(int handle, int address, int count, QByteArray* data) = 0;
  virtual int swr_4442(int handle, int address, int count, const QByteArray& data) = 0;
  virtual void dv_beep(int handle, int time) = 0;
  virtual void ic_exit(int handle) = 0;

  // Contactless reader for Mifare cards ("URF-R330"). rf_init gives a handle above 0.
  virtual int rf_init(int port, int baud) = 0;
  virtual int rf_get_status(int handle, QByteArray* version) = 0;
  virtual int rf_load_key_hex(int handle, int mode, int sector, const QByteArray& key) = 0;
  virtual int rf_card(int handle, int mode, uint32_t* serial) = 0;
  virtual int rf_authentication(int handle, int mode, int sector) = 0;
  virtual int rf_read_hex(int handle, int block, QByteArray* digits) = 0;
  virtual int rf_write_hex(int handle, int block, const QByteArray& digits) = 0;
  virtual void rf_beep(int handle, int time) = 0;
  virtual void rf_exit(int handle) = 0;

  // Identity-card readers ("DKQ-116D", "DKQ-A16D"). Syn_FindReader gives the reader's port, 0 when
  // there is none.
  virtual int Syn_OpenPort(int port) = 0;
  virtual int Syn_StartFindIDCard(int port, QByteArray* buffer, int ifOpen) = 0;
  virtual int Syn_SelectIDCard(int port, QByteArray* buffer, int ifOpen) = 0;
  virtual int Syn_ReadMsg(int port, int ifOpen, QByteArray* record) = 0;
  virtual void Syn_ClosePort(int port) = 0;
  virtual void Syn_SendSound(int mode) = 0;
  virtual int Syn_FindReader() = 0;
  virtual void Syn_SetSexType(int type) = 0;
  virtual void Syn_SetNationType(int type) = 0;
  virtual void Syn_SetBornType(int type) = 0;
  virtual void Syn_SetUserLifeBType(int type) = 0;
  virtual void Syn_SetUserLifeEType(int type, int option) = 0;
  virtual void Syn_SetMaxRFByte(int port, int maxBytes, int ifOpen) = 0;

  // The card time clock ("JBC2900").
  virtual int Open_ComX(const QByteArray& port, int baud) = 0;
  virtual int SearchAR(int index) = 0;
  virtual void StorageMode(int index, int mode) = 0;
  virtual int ReadRamOne(int index, QByteArray* record) = 0;
  virtual int ClearRam(int index) = 0;
  virtual void SetMode(int index, int mode) = 0;
  virtual int WriteCardIDRegister(int index, const QByteArray& cardNo, const QByteArray& memberCode,
                                  const QByteArray& clockValue, const QByteArray& flag, int count) = 0;
  virtual void Close_ComX() = 0;
};

}  // namespace till::members
