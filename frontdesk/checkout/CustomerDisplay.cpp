/*
 * Builds the bytes a serial pole display is sent and manages its port. The model name picks both
 * the line speed and the command set; CustomerDisplayBytes turns a request kind and an amount into
 * those bytes. A CustomerDisplay opens the configured port once from the front-desk settings,
 * sends requests only while open_ is set, and closes the port when it is destroyed.
 */
#include "frontdesk/checkout/CustomerDisplay.h"

#include "core/AppState.h"
#include "core/SmallServices.h"
#include "core/devices/ComPort.h"
#include "core/text/Gbk.h"
#include "core/ui/Messages.h"

namespace till::frontdesk {
namespace {

// Models are found with contains, e.g. "LED8" occurs in this list and gets 2400.
const QString kSlowModels = QStringLiteral("DIY PD-LED8,VT-LED8CV");
const QString kFastModels = QStringLiteral("LANPOS IC-851,HK-VC110");
const QString kLampCodeModels = QStringLiteral("DIY PD-LED8,VT-LED8CV,HK-VC110");
const QString kLampPairModel = QStringLiteral("LANPOS IC-851");

// ESC Q A, the amount, CR: the amount on the display's line.
QByteArray amountLine(double amount) {
  return QByteArray("\x1B\x51\x41", 3) + toGbk(CustomerDisplayAmountText(amount)) + QByteArray("\x0D", 1);
}

QByteArray lampCodes(int kind, double amount) {
  switch (kind) {
    // Each of these three kinds is the amount line followed by a lamp command; clear sends only
    // its single byte, and any other kind sends only the amount line.
    case kDisplayTotal: return amountLine(amount) + QByteArray("\x1B\x73\x32", 3);
    case kDisplayReceived: return amountLine(amount) + QByteArray("\x1B\x73\x33", 3);
    case kDisplayChange: return amountLine(amount) + QByteArray("\x1B\x73\x34", 3);
    case kDisplayClear: return QByteArray("\x0C", 1);
    default: return amountLine(amount);
  }
}

// The lamp-pair displays switch one lamp on and the other off before the amount.
QByteArray lampPairs(int kind, double amount) {
  switch (kind) {
    case kDisplayTotal: return QByteArray("\x1B\x0C\x1B\x73\x02\x01\x1B\x0C\x1B\x73\x05\x00", 12) + amountLine(amount);
    case kDisplayChange: return QByteArray("\x1B\x0C\x1B\x73\x05\x01\x1B\x0C\x1B\x73\x02\x00", 12) + amountLine(amount);
    default: return amountLine(amount);
  }
}

}  // namespace

// An empty model occurs within no list.
int CustomerDisplaySpeed(const QString& model) {
  if (model.isEmpty()) return 0;
  if (kSlowModels.contains(model)) return 2400;
  if (kFastModels.contains(model)) return 9600;
  return 0;
}

// Only the last 8 characters remain, so "12345678.90" is shown as "45678.90".
QString CustomerDisplayAmountText(double amount) { return FormatAmount(12, 2, true, amount).right(8); }

QByteArray CustomerDisplayBytes(const QString& model, int kind, double amount) {
  if (model.isEmpty()) return {};
  if (kLampCodeModels.contains(model)) return lampCodes(kind, amount);
  // Unlike the lists above this is exact equality, so "IC-851" alone matches neither branch and
  // gets no bytes.
  if (model == kLampPairModel) return lampPairs(kind, amount);
  return {};
}

CustomerDisplay::~CustomerDisplay() { CloseCustomerDisplay(); }

void CustomerDisplay::OpenCustomerDisplay() {
  const Settings& s = app().settings;
  if (s.GXType.isEmpty() || s.GXPort.isEmpty()) return;
  const int speed = CustomerDisplaySpeed(s.GXType);
  if (!open_) {
    // Only the last character counts: "COM3" gives port 3, while "COM10" gives 0, so the port is
    // not opened and the warning is shown.
    const QChar last = s.GXPort.back();
    port_ = last.isDigit() ? last.digitValue() : 0;
    open_ = port_ > 0 && devices::comPort(port_).com_init(speed);
  }
  // The warning is shown on every call while the port is not open.
  if (!open_)
    ui::warning(QStringLiteral("打开") + s.GXPort + QStringLiteral("端口(顾显)失败！"), QStringLiteral("提示："));
}

void CustomerDisplay::ShowOnCustomerDisplay(int kind, double amount) {
  if (!open_) return;
  const QByteArray bytes = CustomerDisplayBytes(app().settings.GXType, kind, amount);
  // The send's result is not checked.
  devices::comPort(port_).com_send(bytes, int(bytes.size()));
}

void CustomerDisplay::CloseCustomerDisplay() {
  if (!open_) return;
  // open_ is cleared, so a later OpenCustomerDisplay opens the port again.
  devices::comPort(port_).com_rest();
  open_ = false;
}

}  // namespace till::frontdesk
