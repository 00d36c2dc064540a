// vorna-demo-service [--port N] [--deployment FILE]
// Serves a cashier-style page at /master/login on 127.0.0.1 that calls every
// app function and shows results and callbacks, and the last receipt printed
// on the device lab's printer as a picture. With --deployment it writes a
// deployment.ini pointing the client at itself.
#include <httplib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "demo_routes.h"

namespace {

bool WriteDeployment(const std::string& path, const std::string& origin) {
  std::ofstream file(path, std::ios::trunc);
  file << "[deployment]\nServiceOrigin=" << origin << "\nVendorSite=" << origin
       << "/vendor\nChannelHost=" << origin << "\n";
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8800;
  std::string deployment;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--deployment") && i + 1 < argc) {
      deployment = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--port N] [--deployment FILE]\n", argv[0]);
      return 2;
    }
  }

  httplib::Server server;
  vorna::demo::AddCashierRoutes(server);
  vorna::demo::AddReceiptPictureRoute(server);

  // An export as the service sends one: an attachment the client saves
  // through its Save As dialog.
  server.Get("/master/export", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"report.csv\"");
    response.set_content("订单号,金额\nA1001,12.50\nA1002,8.00\n", "text/csv; charset=utf-8");
  });

  if (port == 0)
    port = server.bind_to_any_port("127.0.0.1");
  else if (!server.bind_to_port("127.0.0.1", port)) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::string origin = "http://127.0.0.1:" + std::to_string(port);
  if (!deployment.empty() && !WriteDeployment(deployment, origin)) {
    std::fprintf(stderr, "cannot write %s\n", deployment.c_str());
    return 1;
  }
  std::printf("%s/master/login\n", origin.c_str());
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
