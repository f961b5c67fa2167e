#pragma once
// The reader kept in files, for a till without the device (or a test): every reader kind runs on
// it with the same calls as on the maker's library.
//
// - The folder CardReader/CardFolder of Default.ini (default "Cards" in the data root) is the
//   device: while it does not exist, no reader answers.
// - The file CardReader/CardFile in that folder is the card on the reader; no name or no file, no
//   card. A card is a JSON object with one member per kind of card it is:
//     "track2":  the text on the magnetic stripe's track 2
//     "sle4442": {"code": six hexadecimal digits of the security code (default FFFFFF),
//                 "memory": the main memory as hexadecimal digits (256 bytes; what is missing is 0)}
//     "mifare":  {"serial": the card's serial number as hexadecimal digits,
//                 "key": sector 1's key A as twelve hexadecimal digits (default FFFFFFFFFFFF),
//                 "blocks": {"4": 32 hexadecimal digits, ...} (sector 1 is blocks 4 to 7)}
//     "idcard":  {"name", "sex", "nation", "birthDate", "address", "number", "authority",
//                 "validFrom", "validTo", "photo"} (the photo: the picture's file name)
//   An empty file is a blank magnetic card. What the till writes goes back into the file.
// - The file CardReader/ClockFile in the folder (default "clock.json") is the card time clock:
//   {"index": the clock's index (default 0), "records": [record texts, oldest first],
//    "registers": [{"card", "code", "value", "flag", "count"}, ...] (what the till wrote)}.
//   Without the file no clock answers.

#include "members/readers/CardReaderApi.h"

#include <QJsonObject>
#include <QString>

#include <map>

namespace till::members {

class FileCardReader : public CardReaderApi {
 public:
  QString folder() const;
  QString cardFile() const;   // "" when no card is named
  QString clockFile() const;

  int Magnetic_Open(int port) override;
  void Magnetic_SetTrack2Density(int) override {}
  void Magnetic_SetRecordFormat(int) override {}
  void Magnetic_SetShowDialog(int) override {}
  int Magnetic_Read(int track, QByteArray* text) override;
  int Magnetic_Write(int track, const QByteArray& text) override;
  void Magnetic_Close() override { magneticOpen_ = false; }

  int auto_init(int port, int baud) override;
  int get_status(int handle, int16_t* status) override;
  int chk_4442(int handle) override;
  int asc_hex(const QByteArray& digits, QByteArray* bytes, int count) override;
  int csc_4442(int handle, int count, const QByteArray& code) override;
  int srd_4442(int handle, int address, int count, QByteArray* data) override;
  int swr_4442(int handle, int address, int count, const QByteArray& data) override;
  void dv_beep(int, int) override {}
  void ic_exit(int handle) override;

  int rf_init(int port, int baud) override;
  int rf_get_status(int handle, QByteArray* version) override;
  int rf_load_key_hex(int handle, int mode, int sector, const QByteArray& key) override;
  int rf_card(int handle, int mode, uint32_t* serial) override;
  int rf_authentication(int handle, int mode, int sector) override;
  int rf_read_hex(int handle, int block, QByteArray* digits) override;
  int rf_write_hex(int handle, int block, const QByteArray& digits) override;
  void rf_beep(int, int) override {}
  void rf_exit(int handle) override;

  int Syn_OpenPort(int port) override;
  int Syn_StartFindIDCard(int port, QByteArray* buffer, int ifOpen) override;
  int Syn_SelectIDCard(int port, QByteArray* buffer, int ifOpen) override;
  int Syn_ReadMsg(int port, int ifOpen, QByteArray* record) override;
  void Syn_ClosePort(int port) override;
  void Syn_SendSound(int) override {}
  int Syn_FindReader() override;
  void Syn_SetSexType(int) override {}
  void Syn_SetNationType(int) override {}
  void Syn_SetBornType(int) override {}
  void Syn_SetUserLifeBType(int) override {}
  void Syn_SetUserLifeEType(int, int) override {}
  void Syn_SetMaxRFByte(int, int, int) override {}

  int Open_ComX(const QByteArray& port, int baud) override;
  int SearchAR(int index) override;
  void StorageMode(int, int) override {}
  int ReadRamOne(int index, QByteArray* record) override;
  int ClearRam(int index) override;
  void SetMode(int, int) override {}
  int WriteCardIDRegister(int index, const QByteArray& cardNo, const QByteArray& memberCode,
                          const QByteArray& clockValue, const QByteArray& flag, int count) override;
  void Close_ComX() override { clockOpen_ = false; }

 private:
  bool deviceThere() const;
  // The card on the reader; false when there is none (or it is no JSON object).
  bool loadCard(QJsonObject* card) const;
  bool saveCard(const QJsonObject& card) const;
  bool loadClock(QJsonObject* clock) const;
  bool saveClock(const QJsonObject& clock) const;
  // The part of the card on the reader for a kind of card; false when there is none.
  bool cardPart(const char* name, QJsonObject* part) const;
  // Whether the sector of a Mifare block is the authenticated one.
  bool authenticatedFor(int block) const;
  // The clock when one answers at the index.
  bool clockAt(int index, QJsonObject* clock) const;

  bool magneticOpen_ = false;
  int sleHandle_ = 0;
  bool sleCodeVerified_ = false;
  int rfHandle_ = 0;
  std::map<int, QByteArray> rfKeys_;  // sector → loaded key A (upper-case digits)
  bool rfSelected_ = false;
  int rfAuthenticatedSector_ = -1;
  int idPort_ = 0;
  bool clockOpen_ = false;
};

// The file-backed reader the routines use when no library is configured.
FileCardReader& fileCardReader();

}  // namespace till::members
