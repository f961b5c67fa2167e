#pragma once
// Printers known to the computer's print system (CUPS): a byte stream is handed to one as a raw
// job through the `lp` program, run with an argument list (never a shell), so the printer name is
// one argument whatever it holds. The wait is bounded by the write time-out (DevicePort.h).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace till::devices {

// The names of the installed printers (`lpstat -e`); nullopt when the print system cannot say.
std::optional<QStringList> InstalledPrinters();

// The printer to use for a configured name: the name when it names an installed printer (or the
// print system cannot tell), otherwise "" for the default printer.
QString ChoosePrinter(const QString& name);

// Sends the bytes unchanged as one raw job to the printer (the default printer for ""). False with
// the reason when `lp` cannot be started, fails or does not finish in time.
bool PrintRawJob(const QString& printerName, const QByteArray& bytes, QString* error);

}  // namespace till::devices
