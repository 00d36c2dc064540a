#pragma once
// What the main window does with the print messages: a print request record
// becomes a receipt job, the cash drawer and printer changes become their
// jobs, and a print result becomes the page's feedback script.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorna {

class PrintQueue;

// COPYDATA_PRINT_INVOICE carries its code in both dwData and wParam.
bool IsPrintInvoiceRequest(uint64_t copyDataKind, uint64_t wParam);
// Queues the receipt job of a print request record; the reply is always 0.
// A refused record is logged and queues nothing.
int64_t HandlePrintInvoiceRequest(PrintQueue& queue, const uint8_t* data, size_t size);
// UM_OPEN_CASH_DRAWER.
void HandleOpenCashDrawer(PrintQueue& queue);
// A printer arrived or left: look for printers again.
void HandlePrinterDeviceChange(PrintQueue& queue);
// WM_DEVICECHANGE: only device-interface arrival and removal count.
void HandleDeviceChangeMessage(PrintQueue& queue, uint64_t event, uint32_t deviceType);
// UM_PRINT_FEEDBACK: takes the oldest pending order number and returns the
// script to run in the page, printInvoiceFeedBack("ORDER","CODE");
std::u16string HandlePrintFeedback(PrintQueue& queue, int64_t resultCode);

}  // namespace vorna
