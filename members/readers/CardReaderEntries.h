/*
 * X-macro lists of the C entries of the readers' libraries, one list per group of readers, each
 * row giving an entry's name, result type and parameter list. Code that expands a list with its
 * own X can build the function-pointer types and look each entry up by name. The identity-card
 * entries are split into a common list and one list for each model, so a kind can expand only the
 * lists its library has. Several entries that return int here are void in CardReaderApi, and the
 * raw pointers and buffers here become QByteArray there.
 */
#pragma once
// The entries of the makers' reader libraries for this system, as C functions: name, result and
// parameters. The loader resolves them by these names; every result is an int, 0 for success
// unless the reader routines say otherwise. Buffers are the caller's, of the sizes in
// members/readers/CardReaderApi.h. Texts are zero-terminated GBK.
//
// The magnetic readers' entries carry their library's prefix: HCE300_Open, YLE300_Open, ...

#include <cstdint>

// X(name, result, parameters)
#define TILL_CARD_MAGNETIC_ENTRIES(X)           \
  X(Open, int, (int port))                      \
  X(SetTrack2Density, int, (int density))       \
  X(SetRecordFormat, int, (int format))         \
  X(SetShowDialog, int, (int show))             \
  X(Read, int, (int track, char* text))         \
  X(Write, int, (int track, const char* text))  \
  X(Close, int, ())

// In the file-backed reader, asc_hex turns 2×count hex digits into count bytes ("FFFFFF" with
// count 3 gives three bytes). That byte form is what csc_4442 compares against the card's code.
// srd_4442 and swr_4442 address the card's 256-byte memory by offset and length.
#define TILL_CARD_SLE4442_ENTRIES(X)                                                   \
  X(auto_init, int, (int port, int baud))                                              \
  X(get_status, int, (int handle, int16_t* status))                                    \
  X(chk_4442, int, (int handle))                                                       \
  X(asc_hex, int, (const char* digits, unsigned char* bytes, int count))               \
  X(csc_4442, int, (int handle, int count, const unsigned char* code))                 \
  X(srd_4442, int, (int handle, int address, int count, unsigned char* data))          \
  X(swr_4442, int, (int handle, int address, int count, const unsigned char* data))    \
  X(dv_beep, int, (int handle, int time))                                              \
  X(ic_exit, int, (int handle))

// Keys and blocks travel as hex text: a key is 12 digits and a block 32 digits, which fits the
// 64-byte block buffer with room for the closing zero. rf_load_key_hex and rf_authentication take
// a mode and a sector, and a block number counts four blocks per sector.
#define TILL_CARD_MIFARE_ENTRIES(X)                                        \
  X(rf_init, int, (int port, int baud))                                    \
  X(rf_get_status, int, (int handle, char* version))                       \
  X(rf_load_key_hex, int, (int handle, int mode, int sector, const char* key)) \
  X(rf_card, int, (int handle, int mode, uint32_t* serial))                \
  X(rf_authentication, int, (int handle, int mode, int sector))            \
  X(rf_read_hex, int, (int handle, int block, char* digits))               \
  X(rf_write_hex, int, (int handle, int block, const char* digits))        \
  X(rf_beep, int, (int handle, int time))                                  \
  X(rf_exit, int, (int handle))

// Both identity-card readers.
#define TILL_CARD_IDCARD_ENTRIES(X)                                              \
  X(Syn_OpenPort, int, (int port))                                               \
  X(Syn_StartFindIDCard, int, (int port, unsigned char* buffer, int ifOpen))     \
  X(Syn_SelectIDCard, int, (int port, unsigned char* buffer, int ifOpen))        \
  X(Syn_ReadMsg, int, (int port, int ifOpen, unsigned char* record))             \
  X(Syn_ClosePort, int, (int port))

// "DKQ-116D" only.
#define TILL_CARD_IDCARD_SOUND_ENTRIES(X) X(Syn_SendSound, int, (int mode))

// "DKQ-A16D" only.
#define TILL_CARD_IDCARD_FIND_ENTRIES(X)                                         \
  X(Syn_FindReader, int, ())                                                     \
  X(Syn_SetSexType, int, (int type))                                             \
  X(Syn_SetNationType, int, (int type))                                          \
  X(Syn_SetBornType, int, (int type))                                            \
  X(Syn_SetUserLifeBType, int, (int type))                                       \
  X(Syn_SetUserLifeEType, int, (int type, int option))                           \
  X(Syn_SetMaxRFByte, int, (int port, unsigned char maxBytes, int ifOpen))

// Unlike the other groups, the clock's port is a text such as "COM1" rather than a number, and
// index selects the clock on that line. WriteCardIDRegister takes the card number, member code,
// clock value and flag as separate zero-terminated texts.
#define TILL_CARD_CLOCK_ENTRIES(X)                                                            \
  X(Open_ComX, int, (const char* port, int baud))                                             \
  X(SearchAR, int, (int index))                                                               \
  X(StorageMode, int, (int index, int mode))                                                  \
  X(ReadRamOne, int, (int index, char* record))                                               \
  X(ClearRam, int, (int index))                                                               \
  X(SetMode, int, (int index, int mode))                                                      \
  X(WriteCardIDRegister, int,                                                                 \
    (int index, const char* cardNo, const char* memberCode, const char* clockValue, const char* flag, int count)) \
  X(Close_ComX, int, ())
