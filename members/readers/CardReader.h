#pragma once
// The member-card reader of this computer: read a member card number (the identity-card number
// with an identity-card reader, the member code with the card time clock), write one, and the
// open and close around them. The kind is Public/CardType, the port Public/CardPort ("COM1" ...
// "COM8" or "USB"; empty: no reader), both in app().settings.
//
// A kind runs on its maker's library when Default.ini names one (section CardLibrary, key = the
// kind, value = the library's path: absolute, or relative to the program's folder), otherwise on the reader kept in files
// (members/readers/CardReaderFile.h). Every failure is shown and ends that read or write only: the caller
// has already saved what it was doing and keeps it.
//
// Other settings: Public/CardClockValue (the six digits of the time clock's register write,
// default "000000"); CardReader/Sle4442Code (the security code an SLE4442 card is opened with,
// six hexadecimal digits, default the factory code "FFFFFF"); CardReader/MifareKey (key A of a
// Mifare card's sector 1, twelve hexadecimal digits, default the factory key "FFFFFFFFFFFF").

#include "members/readers/CardReaderApi.h"

#include <QString>

namespace till::members {

QString CardClockValue();
QString Sle4442Code();
QString MifareKey();

// The reader of a kind: its maker's library when one is configured, else the file-backed reader.
// nullptr (and *error, the loader's reason) when the configured library cannot be loaded.
CardReaderApi* LoadCardReaderLibrary(CardKind kind, QString* error = nullptr);

// Opens the configured reader; true when it failed (with its message, or silently when no reader
// is configured). Cuts a leading "COM" off app().settings.CardPort for the rest of the run; the
// reader "DKQ-A16D" puts the port it found there.
bool OpenCardReader();
// The text read from the card ("" when no reader is configured or a step failed, after its
// message); the reader is closed again.
QString ReadMemberCardNo();
// Writes the card number (and, to the time clock, the member code); shows "写卡成功！" or
// "写卡失败！" unless a step ended it with its own message. True when the card was written.
bool WriteMemberCard(const QString& cardNo, const QString& memberCode);
// Closes the reader of the last open.
void CloseCardReader();

}  // namespace till::members
