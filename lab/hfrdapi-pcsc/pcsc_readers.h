#pragma once
// The process's view of the PC/SC readers, in the terms of the HF reader
// library's table: a handle names a reader (by its PC/SC name), and each
// reader in use has the card it holds connected in shared mode, with the
// state a reader keeps of its card (woken, selected, halted, the sector open).
//
// PC/SC readers wake and select their card on their own and have no halt: a
// halt is remembered here, so the card answers only the request for all
// cards until it leaves the reader. A card that refused a command (a wrong
// key) drops out of the selection, as on the card itself; the next request
// resets it. Every call answers with a code: 0, 1 a failed command (no card,
// a refusal, a card taken away), 2 the reader or the PC/SC service is gone.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lab/devices/cards/classic_blocks.h"
#include "lab/devices/cards/storage_card.h"
#include "library_log.h"
#include "pcsc_handles.h"

namespace vorna::pcsc {

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFailed = 1;
inline constexpr int32_t kNoDevice = 2;
inline constexpr int32_t kBadArgument = 3;

using MifareKey = std::array<uint8_t, lab::kMifareKeyBytes>;

class PcscReaders {
 public:
  // Readers holding a MIFARE Classic 1K card come first, so reader 0 is the
  // first one that does (or the first reader when none does).
  int32_t count(int32_t& count);
  int32_t open(int32_t index, int32_t& handle);
  // The reader is still there, and it holds the card unless no reader does
  // (a card put on another reader makes the owner open that one).
  bool connected(int32_t handle);
  int32_t close(int32_t handle);
  // kOk while the handle's reader is there (model, status, field, protocol).
  int32_t present(int32_t handle);
  int32_t beep(int32_t handle, uint8_t tens);

  int32_t request(int32_t handle, bool includeHalted, uint32_t& cardType);
  int32_t anticollision(int32_t handle, std::vector<uint8_t>& uid);
  int32_t select(int32_t handle, const std::vector<uint8_t>& uid, uint8_t& sak);
  int32_t halt(int32_t handle);
  int32_t authenticate(int32_t handle, uint8_t block, const MifareKey& key);
  int32_t readBlock(int32_t handle, uint8_t block, lab::LabBlock& data);
  int32_t writeBlock(int32_t handle, uint8_t block, const lab::LabBlock& data);
  int32_t writeValue(int32_t handle, uint8_t block, int32_t value);
  int32_t readValue(int32_t handle, uint8_t block, int32_t& value);

 private:
  enum class CardState { kIdle, kReady, kSelected };
  struct ReaderCard {
    std::optional<CardConnection> connection;
    std::vector<uint8_t> uid;
    CardState state = CardState::kIdle;
    bool halted = false;
    bool needsReset = false;  // it refused a command and left the selection
    int openSector = -1;
  };
  struct ReaderLook {
    bool there = false;
    bool holdsClassic = false;
  };
  struct Exchange {
    int32_t code = kFailed;
    bool refused = false;  // the card answered with another status than 90 00
    lab::Apdu data;        // without the status word
  };

  bool establish();
  void loseService();
  void forget(ReaderCard& card);
  std::optional<std::vector<std::string>> listReaders();
  std::vector<ReaderLook> look(const std::vector<std::string>& names);
  std::vector<std::string> readersInOrder();
  const std::string* readerOf(int32_t handle) const;
  int32_t failure(ReaderCard& card, LONG result);
  int32_t connectCard(const std::string& name, ReaderCard& card);
  int32_t refresh(const std::string& name, ReaderCard& card);
  ReaderCard* selectedCard(int32_t handle, int32_t& code);
  Exchange transmit(ReaderCard& card, const lab::Apdu& command);
  Exchange cardCommand(ReaderCard& card, const lab::Apdu& command);
  int32_t readOpenBlock(ReaderCard& card, uint8_t block, lab::LabBlock& data);
  int32_t writeOpenBlock(ReaderCard& card, uint8_t block, const lab::LabBlock& data);

  std::mutex lock_;
  PcscContext context_;
  std::map<int32_t, std::string> handles_;
  int32_t lastHandle_ = 0;
  std::map<std::string, ReaderCard> cards_;
  Notice service_;
  Notice buzzer_;
};

// The process's readers, never destroyed: an owner that closes its reader
// while the process exits still finds them.
PcscReaders& TheReaders();

}  // namespace vorna::pcsc
