#pragma once
// What the demo service serves, apart from listening: the cashier page and
// its frame, and the picture of the last receipt the demo printed.
#include <httplib.h>

namespace vorna::demo {

// /master/login (the cashier page), / (to it) and /master/frame.
void AddCashierRoutes(httplib::Server& server);
// /master/receipt.png?paper=N: the newest job of the device lab's first
// printer, the one the client prints on when no USB printer is plugged in,
// drawn from its bytes; 404 before the first job.
void AddReceiptPictureRoute(httplib::Server& server);

}  // namespace vorna::demo
