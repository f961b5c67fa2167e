#pragma once
// What the front-desk settings dialog decides, without widgets: the device and behaviour keys of
// this computer in Default.ini (cash drawer, customer display, card reader, input method, default
// payment method, the five ticket flags of section POS), the choices its boxes offer, and the
// drawer test with the values on screen.

#include <QString>
#include <QStringList>

namespace till::admin {

// The values the dialog edits, as its boxes show them.
struct PosSetup {
  QString SRF;       // Public/SRF: input method
  QString JSFS;      // Public/JSFS: default payment method (its code)
  QString QXFS;      // Public/QXFS: drawer route
  QString QXBTL;     // Public/QXBTL: drawer baud rate
  QString QXSTR;     // Public/QXSTR: drawer command choice, or a command line
  QString GXType;    // Public/GXType: customer display model, empty for none
  QString GXPort;    // Public/GXPort
  QString CardType;  // Public/CardType: card reader model
  QString CardPort;  // Public/CardPort
  QString CardLibrary;     // CardLibrary/<CardType>: the reader's library, absolute or in the program's folder
  QString CardClockValue;  // Public/CardClockValue: the six digits of the card time clock
  bool DH = true;    // POS/DH: a ticket draws its next number by itself
  bool QX = false;   // POS/QX: open the drawer after a sale
  bool DY = false;   // POS/DY: print the receipt after a sale
  bool LJ = false;   // POS/LJ: the same goods add to the existing line
  bool BX = false;   // POS/BX: a salesperson must be chosen
};

// The program-wide values of the Public keys (a GXType of "无顾显" reads empty) and the POS flags
// of Default.ini with their defaults.
PosSetup currentPosSetup();
// The library path stored for a reader kind ("" for none).
QString cardLibraryPath(const QString& cardType);
// Writes the Public keys, the library path of the reader kind (when a kind is chosen), then the
// five POS flags. False with the reason when Default.ini could
// not be written.
bool savePosSetup(const PosSetup& setup, QString* error);
// Puts the route, command and baud rate into the program-wide values and opens the drawer with
// them; nothing is saved (closing the dialog reloads the settings).
void testCashDrawer(const QString& route, const QString& command, const QString& baud);

// The choices of the boxes.
QStringList drawerRoutes();     // "LPT1" … "驱动"
QStringList drawerBaudRates();  // "1800" … "19200"
QStringList drawerCommands();   // "01:chr(27)+'p'+chr(7)" … "07:…"
QStringList displayModels();
QStringList displayPorts();     // "COM1" … "COM8"
QStringList cardReaderModels();
QStringList cardReaderPorts();  // "COM1" … "COM8", "USB"

// Input methods: the stored value first, then the engines installed in the session's input-method
// framework (IBus or Fcitx 5, see core/text/InputMethod.h), without repeats; any other name may be
// typed.
QStringList inputMethodChoices(const QString& stored);

}  // namespace till::admin
