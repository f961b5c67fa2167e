#include "members/readers/CardReader.h"

#include "core/AppState.h"
#include "core/text/Gbk.h"
#include "core/ui/Messages.h"
#include "members/readers/CardReaderFile.h"
#include "members/readers/CardReaderLibrary.h"

namespace till::members {
namespace {

const QString kTitle = QStringLiteral("提示");
const QString kWarningTitle = QStringLiteral("提示：");
constexpr int kSle4442CardNoAddress = 32;
constexpr int kSle4442ReadLength = 15;
constexpr int kSle4442WriteLength = 21;
constexpr int kMifareSector = 1;
constexpr int kMifareCardNoBlock = 4;
constexpr int kMifareDigits = 32;
constexpr int kCardNoMaxLength = 20;
constexpr int kClockRecordLength = 251;
constexpr int kClockSearchLast = 10;

// What the last open left: the reader, its handle (or the clock's index) and the port.
struct Reader {
  CardKind kind = CardKind::None;
  CardReaderApi* api = nullptr;
  int handle = 0;
  int port = 0;
};

Reader& reader() {
  static Reader r;
  return r;
}

QString ini(const QString& section, const QString& key, const QString& def) {
  return app().DefaultIni ? app().DefaultIni->readString(section, key, def).trimmed() : def;
}

// A device that did not open. On the reader kept in files, which a kind runs on while its
// library path is not set, the shop is told that path is missing and where it is set.
void deviceFailed(const Reader& r, const QString& text = QStringLiteral("打开读卡器失败,请检查设备！")) {
  if (r.api != &fileCardReader()) {
    ui::warning(text, kTitle);
    return;
  }
  const QString kind = cardTypeText(r.kind);
  ui::warning(QStringLiteral("打开读卡器失败：读卡器[") + kind + QStringLiteral("]的接口库路径还没有设置！\r\r请在[9.参数配置]的") +
                  QStringLiteral("[磁卡.IC卡读写器配置]中填写[接口库]（Default.ini的[CardLibrary]节：") + kind +
                  QStringLiteral("=库文件的路径）。"),
              kTitle);
}

// The port as the number the kinds take; a text that is no whole number shows the conversion
// error.
bool portNumber(int* n) {
  const QString& port = app().settings.CardPort;
  bool ok = false;
  *n = port.toInt(&ok);
  if (!ok) ui::warning(QStringLiteral("'") + port + QStringLiteral("'不是有效的整数"), kTitle);
  return ok;
}

// The device part of the open, once the library is there. True when it failed.
bool openDevice(Reader& r) {
  CardReaderApi& api = *r.api;
  switch (r.kind) {
    case CardKind::HCE300:
    case CardKind::YLE300: {
      int port = 0;
      if (!portNumber(&port)) return true;
      if (api.Magnetic_Open(port) != 0) {
        deviceFailed(r);
        return true;
      }
      api.Magnetic_SetTrack2Density(0);
      api.Magnetic_SetRecordFormat(0);
      api.Magnetic_SetShowDialog(1);
      return false;
    }
    case CardKind::YLE4442: {
      int port = 0;
      if (!portNumber(&port)) return true;
      r.handle = api.auto_init(port - 1, 9600);
      if (r.handle > 0) return false;
      deviceFailed(r);
      return true;
    }
    case CardKind::URF_R330:
      r.handle = api.rf_init(0, 9600);
      if (r.handle > 0) return false;
      deviceFailed(r);
      return true;
    case CardKind::DKQ_116D:
      if (!portNumber(&r.port)) return true;
      if (api.Syn_OpenPort(r.port) == 0) return false;
      deviceFailed(r);
      return true;
    case CardKind::DKQ_A16D:
      r.port = api.Syn_FindReader();
      if (r.port == 0) {
        deviceFailed(r, QStringLiteral("没有找到读卡器,请检查设备！"));
        return true;
      }
      app().settings.CardPort = QString::number(r.port);
      if (api.Syn_OpenPort(r.port) == 0) return false;
      deviceFailed(r);
      return true;
    case CardKind::JBC2900: {
      if (api.Open_ComX(toGbk(QStringLiteral("COM") + app().settings.CardPort), 9600) != 0) {
        deviceFailed(r);
        return true;
      }
      for (int index = 0; index <= kClockSearchLast; ++index) {
        if (api.SearchAR(index) == 0) {
          r.handle = index;
          return false;
        }
      }
      // The port was opened: give it back, or the next open finds it taken.
      api.Close_ComX();
      ui::warning(QStringLiteral("搜索卡钟失败,请检查设备！"), kTitle);
      return true;
    }
    case CardKind::None: break;
  }
  return true;
}

// The security-code checks of an SLE4442 card before it is read or written; false after the
// failing step's message.
bool sle4442Ready(CardReaderApi& api, int handle) {
  int16_t status = 0;
  if (api.get_status(handle, &status) != 0) {
    ui::warning(QStringLiteral("读卡器无卡！"), kWarningTitle);
    return false;
  }
  if (api.chk_4442(handle) != 0) {
    ui::warning(QStringLiteral("IC卡类型不正确!"), kWarningTitle);
    return false;
  }
  QByteArray code;
  api.asc_hex(Sle4442Code().toLatin1(), &code, 3);
  if (api.csc_4442(handle, 3, code) != 0) {
    ui::warning(QStringLiteral("密码错误！"), kWarningTitle);
    return false;
  }
  return true;
}

// Key, card and authentication of a Mifare card's sector 1; false after the failing step's message.
bool mifareReady(CardReaderApi& api, int handle) {
  if (api.rf_load_key_hex(handle, 0, kMifareSector, MifareKey().toLatin1()) != 0) {
    ui::warning(QStringLiteral("加载密码失败！"), kWarningTitle);
    return false;
  }
  uint32_t serial = 0;
  if (api.rf_card(handle, 1, &serial) != 0) {
    ui::warning(QStringLiteral("获取IC卡系列号失败！"), kWarningTitle);
    return false;
  }
  if (api.rf_authentication(handle, 0, kMifareSector) != 0) {
    ui::warning(QStringLiteral("验证IC卡密码失败！"), kWarningTitle);
    return false;
  }
  return true;
}

QString cardNoReadFailed() {
  ui::warning(QStringLiteral("读取会员卡号失败！"), kTitle);
  return {};
}

QString ReadMagneticCard(CardReaderApi& api) {
  QByteArray text;
  if (api.Magnetic_Read(2, &text) != 0) return cardNoReadFailed();
  return fromGbk(zeroTerminated(text, kTrackBufferSize));
}

QString ReadSle4442Card(CardReaderApi& api, int handle) {
  if (!sle4442Ready(api, handle)) return {};
  QByteArray data;
  if (api.srd_4442(handle, kSle4442CardNoAddress, kSle4442ReadLength, &data) != 0) return cardNoReadFailed();
  api.dv_beep(handle, 20);
  return fromGbk(zeroTerminated(data, kSle4442ReadLength));
}

QString ReadMifareCard(CardReaderApi& api, int handle) {
  QByteArray version;
  if (api.rf_get_status(handle, &version) != 0) {
    ui::warning(QStringLiteral("获取硬件版本号失败！"), kWarningTitle);
    return {};
  }
  if (!mifareReady(api, handle)) return {};
  QByteArray digits;
  if (api.rf_read_hex(handle, kMifareCardNoBlock, &digits) != 0) return cardNoReadFailed();
  api.rf_beep(handle, 20);
  return QString::fromLatin1(zeroTerminated(digits, kBlockBufferSize));
}

QString ReadIdCardNumber(CardReaderApi& api, CardKind kind, int port) {
  if (kind == CardKind::DKQ_A16D) {
    api.Syn_SetSexType(1);
    api.Syn_SetNationType(1);
    api.Syn_SetBornType(2);
    api.Syn_SetUserLifeBType(3);
    api.Syn_SetUserLifeEType(4, 1);
    api.Syn_SetMaxRFByte(port, 80, 0);
  }
  QByteArray scratch;
  api.Syn_StartFindIDCard(port, &scratch, 0);
  api.Syn_SelectIDCard(port, &scratch, 0);
  QByteArray record;
  if (api.Syn_ReadMsg(port, 0, &record) != 0) {
    ui::warning(QStringLiteral("读取会员身份证失败！"), kTitle);
    return {};
  }
  const QString number = parseIdCardRecord(record).number.trimmed();
  if (kind == CardKind::DKQ_116D) api.Syn_SendSound(0);
  return number;
}

QString ReadTimeClockRecord(CardReaderApi& api, int index) {
  api.StorageMode(index, 0);
  QByteArray record;
  if (api.ReadRamOne(index, &record) != 0) {
    ui::warning(QStringLiteral("读取记录失败,请检查设备！"), kTitle);
    return {};
  }
  if (api.ClearRam(index) != 0) {
    ui::warning(QStringLiteral("清除卡钟数据失败,请检查设备！"), kTitle);
    return {};
  }
  // The member code: characters 20 to 25 of the record.
  return fromGbk(zeroTerminated(record, kClockRecordLength).mid(19, 6));
}

// The data block of a Mifare card for a card number: its digits padded with "f" to 32.
QByteArray mifareBlock(const QString& cardNo) {
  QByteArray data = toGbk(cardNo).left(kMifareDigits);
  data.append(kMifareDigits - data.size(), 'f');
  return data;
}

// The bytes written to an SLE4442 card: the number and zero bytes up to 21 (at least one).
QByteArray sle4442Data(const QString& cardNo) {
  QByteArray data = toGbk(cardNo).left(kCardNoMaxLength);
  data.append(kSle4442WriteLength - data.size(), '\0');
  return data;
}

}  // namespace

QString CardClockValue() { return ini(QStringLiteral("Public"), QStringLiteral("CardClockValue"), QStringLiteral("000000")); }
QString Sle4442Code() { return ini(QStringLiteral("CardReader"), QStringLiteral("Sle4442Code"), QStringLiteral("FFFFFF")); }
QString MifareKey() { return ini(QStringLiteral("CardReader"), QStringLiteral("MifareKey"), QStringLiteral("FFFFFFFFFFFF")); }

CardReaderApi* LoadCardReaderLibrary(CardKind kind, QString* error) {
  const QString path = ini(QStringLiteral("CardLibrary"), cardTypeText(kind), QString());
  if (path.trimmed().isEmpty()) return &fileCardReader();
  return loadCardReaderLibrary(kind, path, error);
}

bool OpenCardReader() {
  Reader& r = reader();
  r = Reader{};
  QString& port = app().settings.CardPort;
  if (port.startsWith(QLatin1String("COM"))) port.remove(0, 3);
  if (port.isEmpty()) return true;
  const CardKind kind = cardKindOf(app().settings.CardType);
  if (kind == CardKind::None) return true;
  QString why;
  CardReaderApi* api = LoadCardReaderLibrary(kind, &why);
  if (!api) {
    // The loader's reason under the message, so the shop can mend the setting.
    ui::warning(QStringLiteral("打开读卡器接口(") + cardLibraryName(kind) + QStringLiteral(")失败！") +
                    (why.isEmpty() ? QString() : QStringLiteral("\r\r原因：") + why),
                kTitle);
    return true;
  }
  r.kind = kind;
  r.api = api;
  if (!openDevice(r)) return false;
  r.api = nullptr;  // nothing to close
  return true;
}

QString ReadMemberCardNo() {
  if (OpenCardReader()) return {};
  const Reader r = reader();
  QString text;
  switch (r.kind) {
    case CardKind::HCE300:
    case CardKind::YLE300: text = ReadMagneticCard(*r.api); break;
    case CardKind::YLE4442: text = ReadSle4442Card(*r.api, r.handle); break;
    case CardKind::URF_R330: {
      text = ReadMifareCard(*r.api, r.handle);
      // The padding: a card's digits end at the first "f" (the reader may give either case).
      const qsizetype f = text.indexOf(u'F', 0, Qt::CaseInsensitive);
      if (f >= 0) text.truncate(f);
      break;
    }
    case CardKind::DKQ_116D:
    case CardKind::DKQ_A16D: text = ReadIdCardNumber(*r.api, r.kind, r.port); break;
    case CardKind::JBC2900: text = ReadTimeClockRecord(*r.api, r.handle); break;
    case CardKind::None: break;
  }
  CloseCardReader();
  return text;
}

bool WriteMemberCard(const QString& cardNo, const QString& memberCode) {
  if (OpenCardReader()) return false;
  const Reader r = reader();
  CardReaderApi& api = *r.api;
  int result = 1;
  bool ended = false;  // a step ended the write with its own message
  switch (r.kind) {
    case CardKind::HCE300:
    case CardKind::YLE300: result = api.Magnetic_Write(2, toGbk(cardNo)); break;
    case CardKind::YLE4442:
      ended = !sle4442Ready(api, r.handle);
      if (ended) break;
      result = api.swr_4442(r.handle, kSle4442CardNoAddress, kSle4442WriteLength, sle4442Data(cardNo));
      if (result == 0) api.dv_beep(r.handle, 20);
      break;
    case CardKind::URF_R330:
      ended = !mifareReady(api, r.handle);
      if (ended) break;
      result = api.rf_write_hex(r.handle, kMifareCardNoBlock, mifareBlock(cardNo));
      if (result == 0) api.rf_beep(r.handle, 20);
      break;
    case CardKind::JBC2900:
      api.SetMode(r.handle, 1);
      result = api.WriteCardIDRegister(r.handle, toGbk(cardNo), toGbk(memberCode), toGbk(CardClockValue()),
                                       QByteArrayLiteral("D"), 1);
      break;
    case CardKind::DKQ_116D:
    case CardKind::DKQ_A16D:
    case CardKind::None: break;  // an identity card cannot be written
  }
  CloseCardReader();
  if (ended) return false;
  if (result == 0)
    ui::info(QStringLiteral("写卡成功！"), kTitle);
  else
    ui::warning(QStringLiteral("写卡失败！"), kTitle);
  return result == 0;
}

void CloseCardReader() {
  Reader& r = reader();
  if (!r.api) return;
  CardReaderApi& api = *r.api;
  switch (r.kind) {
    case CardKind::HCE300:
    case CardKind::YLE300: api.Magnetic_Close(); break;
    case CardKind::YLE4442:
      if (r.handle > 0) api.ic_exit(r.handle);
      break;
    case CardKind::URF_R330:
      if (r.handle > 0) api.rf_exit(r.handle);
      break;
    case CardKind::DKQ_116D:
    case CardKind::DKQ_A16D: api.Syn_ClosePort(r.port); break;
    case CardKind::JBC2900: api.Close_ComX(); break;
    case CardKind::None: break;
  }
  r.api = nullptr;
}

}  // namespace till::members
