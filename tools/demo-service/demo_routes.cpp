#include "demo_routes.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "demo_page.h"
#include "platform/usb_printers.h"
#include "printing/preview/receipt_preview.h"

namespace vorna::demo {
namespace {

std::string HeaderLines(const httplib::Request& request) {
  std::string lines;
  for (const char* name : {"My-Header", "My-Version", "User-Agent", "Accept-Language"}) {
    if (request.has_header(name))
      lines += std::string(name) + ": " + request.get_header_value(name) + "\n";
  }
  return lines;
}

void ServeLastReceipt(const httplib::Request& request, httplib::Response& response) {
  response.set_header("Cache-Control", "no-store");
  const std::vector<std::string> printers = FindLabPrinterPaths();
  const std::vector<std::string> jobs =
      printers.empty() ? std::vector<std::string>() : LabPrinterJobPaths(printers.front());
  if (jobs.empty()) {
    response.status = 404;
    response.set_content("还没有打印过小票", "text/plain; charset=utf-8");
    return;
  }
  // Every paper but 80 mm prints 384 dots wide.
  const long paper = std::strtol(request.get_param_value("paper").c_str(), nullptr, 10);
  std::string error;
  std::optional<ReceiptPicture> picture =
      DrawReceiptFiles({jobs.back()}, paper == 80 ? 80 : 58, error);
  const std::string png = picture ? EncodePng(*picture) : std::string();
  if (png.empty()) {
    response.status = 500;
    response.set_content(error.empty() ? "画图失败" : error, "text/plain; charset=utf-8");
    return;
  }
  response.set_content(png, "image/png");
}

}  // namespace

void AddCashierRoutes(httplib::Server& server) {
  server.Get("/master/login", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(CashierPage(HeaderLines(request)), "text/html; charset=utf-8");
  });
  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/master/login");
  });
  // A second page for the frame that shows a frame has its own app.
  server.Get("/master/frame", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "<!DOCTYPE html><meta charset=\"utf-8\"><body style=\"font:12px sans-serif\">"
        "<script>document.write('子框架: app ' + (typeof app) + ', ' + "
        "(typeof app === 'object' ? Object.keys(app).length : 0) + ' 个函数');</script>",
        "text/html; charset=utf-8");
  });
}

void AddReceiptPictureRoute(httplib::Server& server) {
  server.Get("/master/receipt.png", ServeLastReceipt);
}

}  // namespace vorna::demo
