/*
 * Builds a Deployment from an INI file, using compiled defaults for the three address keys and
 * leaving the optional keys unset when absent. LoadDeployment and StartUrl read the file beside
 * the executable anew on every call.
 */
#include "config/deployment.h"

#include "config/ini_file.h"
#include "config/paths.h"

namespace vorna {
namespace {

std::string WithoutTrailingSlash(std::string value) {
  while (!value.empty() && value.back() == '/') value.pop_back();
  return value;
}

}  // namespace

Deployment LoadDeploymentFrom(const std::string& iniPath) {
  Deployment d;
  d.serviceOrigin = WithoutTrailingSlash(
      ReadIniString(iniPath, "deployment", "ServiceOrigin", "https://merchant.vorna.example"));
  d.vendorSite = ReadIniString(iniPath, "deployment", "VendorSite", "https://www.vorna.example");
  d.channelHost = WithoutTrailingSlash(
      ReadIniString(iniPath, "deployment", "ChannelHost", "https://channel.vorna.example"));
  d.appOrigins = ReadIniValue(iniPath, "deployment", "AppOrigins");
  d.cardReaderLibrary = ReadIniValue(iniPath, "devices", "CardReaderLibrary");
  return d;
}

Deployment LoadDeployment() { return LoadDeploymentFrom(ProgramDirectory() + "deployment.ini"); }

std::string StartUrlOf(const Deployment& deployment) {
  return deployment.serviceOrigin + "/master/login";
}

std::string StartUrl() { return StartUrlOf(LoadDeployment()); }

std::string MainWindowTitle() {
  return std::string(kProductName) + " (版本" + kProductVersion + ")";
}

}  // namespace vorna
