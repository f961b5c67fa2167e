/*
 * Maps each reader kind to its CardType text and library file name through one table, and packs
 * and unpacks the 512-byte identity-card record through a second table of field offsets and sizes.
 * The three kind lookups each scan kKinds. makeIdCardRecord fills a zeroed record field by field
 * with GBK text that is cut to leave room for a closing zero. parseIdCardRecord reads each field
 * back up to its first zero byte, so a record made by one parses by the other.
 */
#include "members/readers/CardReaderApi.h"

#include "core/text/Gbk.h"

#include <array>

namespace till::members {
namespace {

// One row per kind: the enum value, its CardType text and its library's file name.
struct KindRow {
  CardKind kind;
  const char* type;
  const char* library;
};

// None has no row, so every lookup of None falls through to nullptr, None or an empty text.
const std::array<KindRow, 7> kKinds{{
    {CardKind::HCE300, "HCE300", "HCE300_Api.dll"},
    {CardKind::YLE300, "YLE300", "YLE300_Api.dll"},
    {CardKind::YLE4442, "YLE4442", "MWIC_32.dll"},
    {CardKind::URF_R330, "URF-R330", "mwrf32.dll"},
    {CardKind::DKQ_116D, "DKQ-116D", "Syn_IDCardRead.dll"},
    {CardKind::DKQ_A16D, "DKQ-A16D", "SynIDCardAPI.dll"},
    {CardKind::JBC2900, "JBC2900", "JBC2900.dll"},
}};

// Linear search; the first matching row wins.
const KindRow* rowOf(CardKind kind) {
  for (const KindRow& r : kKinds)
    if (r.kind == kind) return &r;
  return nullptr;
}

// The identity-card record: each field's offset and size (the number at 148, 38 bytes).
struct Field {
  // A pointer to member, so one loop can read or write every field.
  QString IdCardFields::*member;
  int offset;
  int size;
};
// The fields lie end to end: name 0+40 puts sex at 40, sex 40+4 puts nation at 44, address 72+76
// reaches the number at 148, and 148+38 puts authority at 186.
const std::array<Field, 10> kFields{{
    {&IdCardFields::name, 0, 40},
    {&IdCardFields::sex, 40, 4},
    {&IdCardFields::nation, 44, 12},
    {&IdCardFields::birthDate, 56, 16},
    {&IdCardFields::address, 72, 76},
    {&IdCardFields::number, kIdCardNumberOffset, kIdCardNumberSize},
    {&IdCardFields::authority, 186, 40},
    {&IdCardFields::validFrom, 226, 16},
    {&IdCardFields::validTo, 242, 16},
    {&IdCardFields::photoFile, 258, 254},
}};
// The last field ends exactly at the record's size, so no field runs past the buffer.
static_assert(258 + 254 == kIdCardRecordSize);

// The GBK bytes of a text that fit before a field's closing zero byte, whole characters only.
QByteArray fitting(const QString& text, int size) {
  // Chops whole characters, not bytes, so a two-byte GBK character is never split; with size 4,
  // two such characters (4 bytes) shrink to one (2 bytes).
  QString t = text;
  QByteArray bytes = toGbk(t);
  while (bytes.size() > size - 1) {
    t.chop(1);
    bytes = toGbk(t);
  }
  return bytes;
}

}  // namespace

CardKind cardKindOf(const QString& cardType) {
  for (const KindRow& r : kKinds)
    if (cardType == QLatin1String(r.type)) return r.kind;
  return CardKind::None;
}

QString cardTypeText(CardKind kind) {
  const KindRow* r = rowOf(kind);
  return r ? QString::fromLatin1(r->type) : QString();
}

QString cardLibraryName(CardKind kind) {
  const KindRow* r = rowOf(kind);
  return r ? QString::fromLatin1(r->library) : QString();
}

// left(max) comes first, so a buffer with no zero byte still gives at most max bytes; "AB\0C" with
// max 10 gives "AB".
QByteArray zeroTerminated(const QByteArray& buffer, int max) {
  QByteArray text = buffer.left(max);
  const qsizetype zero = text.indexOf('\0');
  if (zero >= 0) text.truncate(zero);
  return text;
}

QByteArray makeIdCardRecord(const IdCardFields& fields) {
  // Starting all zero pads every field, and since fitting leaves at most size-1 bytes, each field
  // keeps its closing zero.
  QByteArray record(kIdCardRecordSize, '\0');
  for (const Field& f : kFields) {
    const QByteArray bytes = fitting(fields.*(f.member), f.size);
    // Same-length replacement, so the record stays kIdCardRecordSize bytes.
    record.replace(f.offset, bytes.size(), bytes);
  }
  return record;
}

IdCardFields parseIdCardRecord(const QByteArray& record) {
  IdCardFields fields;
  // A record shorter than 512 bytes gives shorter or empty fields instead of failing.
  for (const Field& f : kFields) fields.*(f.member) = fromGbk(zeroTerminated(record.mid(f.offset, f.size), f.size));
  return fields;
}

}  // namespace till::members
