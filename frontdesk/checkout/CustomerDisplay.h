#pragma once
// The customer pole display on a serial port: the ticket's total, the amount received and the
// change, each with its lamp, and a clear after the sale. The model and port are the front-desk
// settings Public/GXType and Public/GXPort ("COM1" ... "COM8"; the last character is the port
// number). The sales ticket opens the display when it is created and closes it when it closes.
//
//   model            speed  command set
//   "DIY PD-LED8"    2400   lamp codes
//   "VT-LED8CV"      2400   lamp codes
//   "HK-VC110"       9600   lamp codes
//   "LANPOS IC-851"  9600   lamp pairs
//   any other text   0      nothing is sent
//
// A model is matched as the text occurring within the list of models of a speed or a command set,
// so a part of a model's name picks that model's row.

#include <QByteArray>
#include <QString>

namespace till::frontdesk {

// Kinds of a display request.
enum CustomerDisplayKind { kDisplayTotal = 2, kDisplayReceived = 3, kDisplayChange = 4, kDisplayClear = 5 };

// The line speed of a model (0 when the model is not known).
int CustomerDisplaySpeed(const QString& model);
// The amount as the display shows it: 2 decimals ("0.00" for zero), the last 8 characters.
QString CustomerDisplayAmountText(double amount);
// The bytes a model's display is sent for a request (empty for a model without a command set).
QByteArray CustomerDisplayBytes(const QString& model, int kind, double amount);

// The display of one sales ticket form.
class CustomerDisplay {
 public:
  CustomerDisplay() = default;
  ~CustomerDisplay();
  CustomerDisplay(const CustomerDisplay&) = delete;
  CustomerDisplay& operator=(const CustomerDisplay&) = delete;

  // Opens the port of the configured model; without a model or a port nothing happens. A port
  // that cannot be opened shows "打开" + GXPort + "端口(顾显)失败！".
  void OpenCustomerDisplay();
  // Sends a request (kind, amount) when the display is open; a failed send is not reported.
  void ShowOnCustomerDisplay(int kind, double amount);
  // Closes the port when it is open (the ticket form's close).
  void CloseCustomerDisplay();

  bool DisplayOpen() const { return open_; }

 private:
  int port_ = 0;
  bool open_ = false;
};

}  // namespace till::frontdesk
