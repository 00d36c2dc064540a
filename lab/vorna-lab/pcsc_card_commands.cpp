/*
 * Plays a virtual storage card on a virtual PC/SC reader from a background process. StartPcscCard
 * hands PlayCard to StartInBackground, and PlayCard tells the starting process the outcome through
 * `report`. PlayCard first connects to the reader, then, under the device lab lock, runs the
 * caller's `claim` and records the placement with its own pid and port. Only after that does it
 * serve the card. Success is reported from inside ServeCard's callback. Failure is reported when
 * the connection, the claim or the record fails, or when the reader never powers the card. The
 * placement record is removed once serving ends.
 */
#include "pcsc_card_commands.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "background.h"
#include "lab/devices/cards/lab_text.h"
#include "lab/devices/cards/pcsc_placement.h"
#include "lab/devices/cards/vpcd_link.h"
#include "lab_command.h"
#include "platform/device_lab.h"

namespace vorna::lab {
namespace {

// The reader's driver polls for a card about twice a second.
constexpr auto kPowerWait = std::chrono::seconds(10);

int PlayCard(const std::string& uid, const PcscPlaceOptions& options,
             const std::function<std::string()>& claim, const StartReport& report) {
  HandleStopSignals();
  // A port of 0 means no --port was given, so the package's first virtual reader is used.
  const uint16_t port = options.port != 0 ? options.port : kVirtualReaderPort;
  std::string error;
  // The connection is made before anything is claimed or written. If the reader is absent, the
  // card stays where it was.
  const int connection = ConnectToVirtualReader(port, error);
  if (connection < 0) {
    report(kExitFailed, "vorna-lab: " + error + "\n");
    return kExitFailed;
  }
  std::string problem;
  {
    // The lock lives only for this block, so it is held while claiming and saving and released
    // before the card is served.
    DeviceLabLock lock;
    problem = lock.Held() ? claim() : "cannot lock " + DeviceLabFolder();
    // The placement is saved only when `claim` returned empty, meaning it found no problem.
    if (problem.empty() && !SavePcscPlacement({uid, getpid(), port}))
      problem = "cannot write " + PcscPlacementFolder() + uid;
  }
  if (!problem.empty()) {
    // On failure the connection is closed and no placement stays recorded by this process.
    close(connection);
    report(kExitFailed, "vorna-lab: " + problem + "\n");
    return kExitFailed;
  }
  VirtualStorageCard card(uid);
  // The callback reports success with empty text, which lets the starting process return while
  // this one keeps serving.
  const CardLeft left = ServeCard(connection, card, options.leaveAfter, kPowerWait, StopRequested(),
                                  [&] { report(kExitOk, ""); });
  close(connection);
  // The placement is removed by uid together with this process's pid.
  RemovePcscPlacement(uid, getpid());
  if (left == CardLeft::kNeverPowered) {
    report(kExitFailed,
           "vorna-lab: the reader on port " + std::to_string(port) + " did not take the card\n");
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

std::string ParsePcscPlace(const std::vector<std::string>& words, PcscPlaceOptions& options) {
  if (words.empty() || words[0] != "--pcsc") return "expected --pcsc";
  // Options after --pcsc come in option/value pairs, so i advances by 2. For example "--pcsc
  // --port 35963 --leave-after 3" sets both fields.
  for (size_t i = 1; i < words.size(); i += 2) {
    const std::string& option = words[i];
    if (option != "--port" && option != "--leave-after") return "unknown option " + option;
    if (i + 1 >= words.size()) return option + " needs a value";
    long long value = 0;
    if (option == "--port") {
      if (!ParseNumber(words[i + 1], 1, 0xffff, value))
        return "a port is 1 to 65535, not \"" + words[i + 1] + "\"";
      options.port = static_cast<uint16_t>(value);
    } else {
      // A value of 0 is accepted; the upper bound is 1000000.
      if (!ParseNumber(words[i + 1], 0, 1000000, value))
        return "--leave-after takes a number of commands, not \"" + words[i + 1] + "\"";
      options.leaveAfter = static_cast<long>(value);
    }
  }
  return {};
}

int StartPcscCard(const std::string& uid, const PcscPlaceOptions& options,
                  const std::function<std::string()>& claim, std::ostream& out, std::ostream& err) {
  return StartInBackground(
      [&](const StartReport& report) { return PlayCard(uid, options, claim, report); }, "the card",
      out, err);
}

}  // namespace vorna::lab
