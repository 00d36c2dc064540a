#pragma once
// What the package must hold besides the program directory's programs and
// libraries: the command, the shop's deployment.ini and its link, the
// desktop's files, device access and the root helper's action.
#include <string>
#include <vector>

namespace vorna::test {

inline const std::string kInstalledProgramDir = "/usr/lib/vorna-client/";

inline std::vector<std::string> PackagedPaths() {
  return {"/usr/bin/vorna-client",
          kInstalledProgramDir + "deployment.ini",
          "/etc/vorna-client/deployment.ini",
          "/etc/xdg/autostart/vorna-client.desktop",
          "/usr/share/applications/vorna-client.desktop",
          "/usr/share/icons/hicolor/scalable/apps/vorna-client.svg",
          "/usr/share/icons/hicolor/48x48/apps/vorna-client.png",
          "/usr/share/icons/hicolor/256x256/apps/vorna-client.png",
          "/usr/share/metainfo/example.vorna.client.metainfo.xml",
          "/lib/udev/rules.d/70-vorna-client.rules",
          "/usr/share/polkit-1/actions/example.vorna.client.root-helper.policy"};
}

inline const std::vector<std::string> kConffiles = {"/etc/vorna-client/deployment.ini",
                                                    "/etc/xdg/autostart/vorna-client.desktop"};

}  // namespace vorna::test
