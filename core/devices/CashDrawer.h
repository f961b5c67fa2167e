#pragma once
// The cash drawer: one routine sends the drawer command chosen in the front-desk settings over the
// route chosen there (Public/QXFS, QXBTL, QXSTR of Default.ini, loaded into app().settings).
//
//   QXFS contains "LPT"  the parallel port's device file
//   QXFS contains "USB"  the USB printer port (PortApi)
//   QXFS is "驱动"        the default printer of the print system, as a raw job
//   QXFS contains "COM"  the serial port COM<last digit> at QXBTL (ComPort)
//   any other route      QXSTR is the command line of an outside program ("指令")
//
// A failure is shown to the cashier and ends the routine; it never touches the document that
// asked for the drawer, and nothing is retried.

#include <QByteArray>
#include <QString>

namespace till {

// The drawer command of a command choice: the number in its first two characters ("01" ... "07");
// any other text gives command 4.
QByteArray DrawerCommand(const QString& choice);

// Opens the cash drawer by the configured route; reports its own failures.
void OpenCashDrawer();

// Starts the outside program of a command line (the program and its arguments; one with blanks
// goes between double quotes, as on the Windows command line) and does not wait for it. No shell
// ever sees the line. An empty line starts nothing. False with
// the reason when the program cannot be started.
bool StartCommandLine(const QString& commandLine, QString* error);

}  // namespace till
