#pragma once
// What the front-desk settings dialog decides, without widgets: the device and behaviour keys of
// this computer in Default.ini (cash drawer, customer display, card reader, input method, default
// payment method, the five ticket flags of section POS), what this system needs beside them (the
// device file behind the drawer's and the display's port, the devices' write time-out, the
// payment program and its time limit, the card reader's library, its clock value and the folder
// of the reader kept in files), the choices its boxes offer, and the drawer test with the values
// on screen.

#include "core/devices/DevicePort.h"
#include "frontdesk/checkout/Payment.h"

#include <QString>
#include <QStringList>

namespace till::admin {

// The longest device write time-out the dialog offers.
inline constexpr int kMaxWriteTimeoutMs = 60000;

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
  QString CardFolder;      // CardReader/CardFolder: the reader kept in files (no library), absolute or in the data root
  QString QXDevice;        // Devices/<QXFS>: the drawer port's device file ("" the usual one)
  QString GXDevice;        // Devices/<GXPort>: the display port's device file
  int WriteTimeout = devices::kDefaultWriteTimeoutMs;  // Devices/WriteTimeout, milliseconds
  QString PayProgram;      // Public/PayProgram: the payment program, absolute or in the folder Ali_Wx_Pay
  int PayTimeout = frontdesk::kDefaultPayTimeoutSeconds;  // Public/PayTimeout, seconds
  QString USBDir;          // Devices/USBDir: the folder of the USB printer devices ("" the usual one)
  QStringList ServiceLines = QStringList(5);  // Public/ServiceLineURL1…5 ("" the built-in one)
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
// The device file stored for a port name (Devices/<port>; "" when none is, or the text names no
// port). Without one the port uses devices::defaultDevicePath ("/dev/ttyS0" for COM1).
QString portDevice(const QString& port);
// Writes the Public keys, the library path of the reader kind (when a kind is chosen), the device
// files of the drawer's and the display's ports (when they name a port; the display's last, so
// on a port they share it wins), the write time-out, the payment program and its time-out, the
// reader's folder, the USB devices' folder and the service lines (an empty box drops its key, so
// the built-in value applies again), then the five POS flags. False with the reason when
// Default.ini could not be written.
bool savePosSetup(const PosSetup& setup, QString* error);
// The number of web-service lines.
inline constexpr int kServiceLines = 5;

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
