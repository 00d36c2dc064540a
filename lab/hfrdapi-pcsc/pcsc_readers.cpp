/*
 * Maps the HF library's handle-based card calls onto PC/SC readers through one PcscReaders per
 * process, with one mutex around each public call. Handles are numbers bound to reader names. Each
 * reader's ReaderCard holds the card connection, the UID read on connecting and an acted-out card
 * state: request makes a card ready, anticollision reports its UID, select selects it,
 * authenticate opens a sector, and block reads and writes need that sector open. Losing the
 * service drops every connection and the context, which establish() makes again on the next call.
 * A refused command marks the card for a reset before its next use.
 */
#include "pcsc_readers.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/never_destroyed.h"
#include "reader_buzzer.h"

namespace vorna::pcsc {
namespace {

constexpr DWORD kProtocols = SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;
// request answers with kAtqaShortUid for a 4-byte UID and kAtqaLongUid otherwise; select always
// answers with kSak.
constexpr uint32_t kAtqaShortUid = 0x0004;
constexpr uint32_t kAtqaLongUid = 0x0044;
constexpr uint8_t kSak = 0x08;
constexpr uint8_t kKeySlot = 0;  // the reader's volatile slot our keys go through
// The UID length range connectCard accepts from the card.
constexpr size_t kShortestUid = 4;
constexpr size_t kLongestUid = 10;
constexpr size_t kLongestResponse = 258;

// The resource manager went away (or was never there): every handle of the
// context is dead.
bool ServiceGone(LONG result) {
  // Results that leave the context itself unusable; callers answer them with loseService.
  return result == SCARD_E_NO_SERVICE || result == SCARD_E_SERVICE_STOPPED ||
         result == SCARD_E_INVALID_HANDLE || result == SCARD_F_COMM_ERROR;
}

// A lost reader costs only its card, not the context.
bool ReaderGone(LONG result) {
  return result == SCARD_E_READER_UNAVAILABLE || result == SCARD_E_UNKNOWN_READER;
}

std::string Describe(const char* call, LONG result) {
  char code[16];
  // Renders the code as eight zero-padded uppercase hex digits after the library's text for it.
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return std::string(call) + ": " + pcsc_stringify_error(result) + " (" + code + ")";
}

}  // namespace

// One instance per process, created on first use.
PcscReaders& TheReaders() {
  static NeverDestroyed<PcscReaders> readers;
  return readers.get();
}

// Failures are reported under the fixed condition "service", so repeated failures log once even
// when their codes differ. A success clears it, so a later loss is logged again.
bool PcscReaders::establish() {
  if (context_.valid()) return true;
  const LONG result = context_.establish();
  if (result != SCARD_S_SUCCESS) {
    service_.report("no PC/SC service (pcscd): " + Describe("SCardEstablishContext", result),
                    "service");
    return false;
  }
  service_.clear();
  return true;
}

// Said only when a new context cannot be had: pcscd restarted is no news.
void PcscReaders::loseService() {
  // Each card's connection is dropped before the context it was made in is released. Handles stay
  // bound to their names and work again once a context is made anew.
  for (auto& [name, card] : cards_) forget(card);
  context_.release();
}

void PcscReaders::forget(ReaderCard& card) {
  // Leaves the ReaderCard as for a reader with no card connected. This clears halted and closes
  // any open sector.
  card.connection.reset();
  card.uid.clear();
  card.state = CardState::kIdle;
  card.halted = false;
  card.needsReset = false;
  card.openSector = -1;
}

// Returns nothing only when no context can be had, after three attempts, or on an unexpected
// error. No readers gives an empty list.
std::optional<std::vector<std::string>> PcscReaders::listReaders() {
  // The list may grow between asking its size and reading it, and a context
  // of a pcscd that restarted is made again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!establish()) return std::nullopt;
    DWORD size = 0;
    // The first call only asks the size. When it fails, text stays empty and the result falls
    // through the checks below.
    LONG result = SCardListReaders(context_.get(), nullptr, nullptr, &size);
    std::vector<char> text(size);
    if (result == SCARD_S_SUCCESS)
      result = SCardListReaders(context_.get(), nullptr, text.data(), &size);
    // The list grew between the two calls: ask again.
    if (result == SCARD_E_INSUFFICIENT_BUFFER) continue;
    if (result == SCARD_E_NO_READERS_AVAILABLE) return std::vector<std::string>{};
    if (ServiceGone(result)) {
      loseService();
      continue;
    }
    if (result != SCARD_S_SUCCESS) return std::nullopt;
    std::vector<std::string> names;
    // The buffer holds NUL-ended names and ends at an empty name. For example, "A\0B\0\0" gives
    // ["A", "B"].
    for (size_t at = 0; at < text.size() && text[at] != '\0';) {
      const size_t end =
          std::find(text.begin() + static_cast<long>(at), text.end(), '\0') - text.begin();
      names.emplace_back(text.data() + at, end - at);
      at = end + 1;
    }
    return names;
  }
  return std::nullopt;
}

// One non-blocking status query covers every name. On any failure every entry stays "not there,
// holding nothing", and a service loss also drops the context.
std::vector<PcscReaders::ReaderLook> PcscReaders::look(const std::vector<std::string>& names) {
  std::vector<ReaderLook> seen(names.size());
  if (names.empty() || !establish()) return seen;
  std::vector<SCARD_READERSTATE> states(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    states[i].szReader = names[i].c_str();
    states[i].dwCurrentState = SCARD_STATE_UNAWARE;
  }
  // Unaware of any state, it answers at once.
  const LONG result =
      SCardGetStatusChange(context_.get(), 0, states.data(), static_cast<DWORD>(states.size()));
  if (result != SCARD_S_SUCCESS) {
    if (ServiceGone(result)) loseService();
    return seen;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const DWORD state = states[i].dwEventState;
    // A Classic card counts only when it is present, not mute, and its ATR, clipped to
    // MAX_ATR_SIZE, is a Classic 1K ATR.
    seen[i].there = (state & (SCARD_STATE_UNKNOWN | SCARD_STATE_UNAVAILABLE)) == 0;
    seen[i].holdsClassic =
        seen[i].there && (state & SCARD_STATE_PRESENT) != 0 && (state & SCARD_STATE_MUTE) == 0 &&
        lab::IsClassic1kAtr(states[i].rgbAtr, std::min<size_t>(states[i].cbAtr, MAX_ATR_SIZE));
  }
  return seen;
}

// Readers holding a Classic card come first, then the rest, each group in list order. For example,
// [R1 empty, R2 card, R3 card] gives [R2, R3, R1], so index 0 opens the first reader with a card.
std::vector<std::string> PcscReaders::readersInOrder() {
  std::vector<std::string> names = listReaders().value_or(std::vector<std::string>{});
  const std::vector<ReaderLook> seen = look(names);
  std::vector<std::string> holding, others;
  for (size_t i = 0; i < names.size(); ++i)
    (seen[i].holdsClassic ? holding : others).push_back(names[i]);
  holding.insert(holding.end(), others.begin(), others.end());
  return holding;
}

const std::string* PcscReaders::readerOf(int32_t handle) const {
  // The pointer stays valid only while the entry is not erased, which holds under the lock.
  auto found = handles_.find(handle);
  return found == handles_.end() ? nullptr : &found->second;
}

int32_t PcscReaders::count(int32_t& count) {
  std::lock_guard<std::mutex> guard(lock_);
  count = 0;
  std::optional<std::vector<std::string>> names = listReaders();
  if (!names) return kNoDevice;
  // Counts every listed reader, whether it holds a card or not.
  count = static_cast<int32_t>(names->size());
  return kOk;
}

int32_t PcscReaders::open(int32_t index, int32_t& handle) {
  std::lock_guard<std::mutex> guard(lock_);
  const std::vector<std::string> names = readersInOrder();
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return kNoDevice;
  do {
    // Numbers run upward, wrap from INT32_MAX to 1, and skip any still bound. A handle keeps its
    // reader name even when the order later changes.
    lastHandle_ = lastHandle_ == INT32_MAX ? 1 : lastHandle_ + 1;
  } while (handles_.count(lastHandle_) != 0);
  handles_[lastHandle_] = names[static_cast<size_t>(index)];
  handle = lastHandle_;
  return kOk;
}

bool PcscReaders::connected(int32_t handle) {
  std::lock_guard<std::mutex> guard(lock_);
  const std::string* name = readerOf(handle);
  if (name == nullptr) return false;
  const std::vector<std::string> names = listReaders().value_or(std::vector<std::string>{});
  const auto at = std::find(names.begin(), names.end(), *name);
  if (at == names.end()) return false;
  const std::vector<ReaderLook> seen = look(names);
  const ReaderLook& mine = seen[static_cast<size_t>(at - names.begin())];
  if (!mine.there) return false;
  // A reader counts as connected when it holds a Classic card itself or no reader holds one. While
  // another reader holds a card, an empty reader reports 0.
  return mine.holdsClassic || std::none_of(seen.begin(), seen.end(), [](const ReaderLook& other) {
           return other.holdsClassic;
         });
}

int32_t PcscReaders::close(int32_t handle) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = handles_.find(handle);
  if (found == handles_.end()) return kNoDevice;
  const std::string name = found->second;
  handles_.erase(found);
  // The card stays connected while another handle uses its reader.
  const bool inUse = std::any_of(handles_.begin(), handles_.end(),
                                 [&](const auto& entry) { return entry.second == name; });
  // Erasing the ReaderCard drops its CardConnection, whose destructor disconnects and leaves the
  // card as it is.
  if (!inUse) cards_.erase(name);
  return kOk;
}

int32_t PcscReaders::present(int32_t handle) {
  std::lock_guard<std::mutex> guard(lock_);
  const std::string* name = readerOf(handle);
  if (name == nullptr) return kNoDevice;
  const std::vector<std::string> names = listReaders().value_or(std::vector<std::string>{});
  // Only checks that the reader is still listed; card state is not looked at.
  return std::find(names.begin(), names.end(), *name) != names.end() ? kOk : kNoDevice;
}

int32_t PcscReaders::beep(int32_t handle, uint8_t tens) {
  std::lock_guard<std::mutex> guard(lock_);
  const std::string* name = readerOf(handle);
  if (name == nullptr || !look({*name})[0].there) return kNoDevice;
  // A failed beep never fails the call: a missing command or a failing connect or control is only
  // logged through buzzer_ and answered with kOk.
  if (tens == 0) return kOk;
  const std::optional<std::vector<uint8_t>> command = BuzzerCommand(*name, tens);
  if (!command) {
    buzzer_.report("no buzzer command known for reader \"" + *name + "\": it stays silent");
    return kOk;
  }
  // Through the card's connection, or straight to the reader when it holds none.
  std::optional<CardConnection> direct;
  auto card = cards_.find(*name);
  SCARDHANDLE target = 0;
  if (card != cards_.end() && card->second.connection) {
    target = card->second.connection->get();
  } else {
    DWORD active = 0;
    const LONG result =
        SCardConnect(context_.get(), name->c_str(), SCARD_SHARE_DIRECT, 0, &target, &active);
    if (result != SCARD_S_SUCCESS) {
      buzzer_.report("buzzer of reader \"" + *name + "\": " + Describe("SCardConnect", result));
      return kOk;
    }
    // The direct connection needs no card, since it asks for no protocol. It is closed when direct
    // leaves scope at return.
    direct.emplace(target, active);
  }
  uint8_t response[kLongestResponse];
  DWORD returned = 0;
  const LONG result =
      SCardControl(target, kCcidEscape, command->data(), static_cast<DWORD>(command->size()),
                   response, sizeof response, &returned);
  if (result != SCARD_S_SUCCESS)
    buzzer_.report("buzzer of reader \"" + *name + "\": " + Describe("SCardControl", result) +
                   "; the CCID driver may keep escape commands off");
  return kOk;
}

int32_t PcscReaders::failure(ReaderCard& card, LONG result) {
  // A service-wide loss drops everything and reports no device. Otherwise only this card is
  // forgotten, with kNoDevice when the reader itself vanished and kFailed for anything else.
  if (ServiceGone(result)) {
    loseService();
    return kNoDevice;
  }
  forget(card);
  return ReaderGone(result) ? kNoDevice : kFailed;
}

int32_t PcscReaders::connectCard(const std::string& name, ReaderCard& card) {
  const ReaderLook seen = look({name})[0];
  if (!seen.there) return kNoDevice;
  // A present reader without a Classic card answers kFailed rather than kNoDevice.
  if (!seen.holdsClassic) return kFailed;
  SCARDHANDLE handle = 0;
  DWORD active = 0;
  const LONG result =
      SCardConnect(context_.get(), name.c_str(), SCARD_SHARE_SHARED, kProtocols, &handle, &active);
  if (result != SCARD_S_SUCCESS) return failure(card, result);
  forget(card);
  card.connection.emplace(handle, active);
  // The UID is asked for at once; a transmit failure has already forgotten the card, and
  // forgetting it again does no harm.
  const Exchange uid = transmit(card, lab::GetUidCommand());
  // A UID outside 4..10 bytes drops the new connection and gives kFailed; a failed exchange keeps
  // its own code.
  if (uid.code != kOk || uid.data.size() < kShortestUid || uid.data.size() > kLongestUid) {
    const int32_t code = uid.code == kOk ? kFailed : uid.code;
    forget(card);
    return code;
  }
  card.uid = uid.data;
  return kOk;
}

// The card as it is now: the same one still there (reconnected when someone
// reset it, reset when it left the selection), or the one the reader holds now.
int32_t PcscReaders::refresh(const std::string& name, ReaderCard& card) {
  if (!establish()) return kNoDevice;
  if (card.connection) {
    DWORD nameLength = 0, state = 0, protocol = 0, atrLength = MAX_ATR_SIZE;
    uint8_t atr[MAX_ATR_SIZE];
    LONG result = SCardStatus(card.connection->get(), nullptr, &nameLength, &state, &protocol, atr,
                              &atrLength);
    if (result == SCARD_W_RESET_CARD) {
      // Somebody reset it: the same card, woken afresh.
      DWORD active = 0;
      result = SCardReconnect(card.connection->get(), SCARD_SHARE_SHARED, kProtocols,
                              SCARD_LEAVE_CARD, &active);
      if (result == SCARD_S_SUCCESS) {
        card.connection->setProtocol(active);
        card.state = CardState::kIdle;
        card.halted = false;
        card.needsReset = false;
      }
    }
    // A reconnect that failed also goes through failure(). Unless the reader is gone, the card is
    // forgotten and connectCard at the end takes whatever card the reader holds now.
    if (result != SCARD_S_SUCCESS && failure(card, result) == kNoDevice) return kNoDevice;
  }
  // needsReset is set by cardCommand after a refused command. Resetting the card brings it back to
  // the start of its protocol before the next request uses it.
  if (card.connection && card.needsReset) {
    DWORD active = 0;
    const LONG result = SCardReconnect(card.connection->get(), SCARD_SHARE_SHARED, kProtocols,
                                       SCARD_RESET_CARD, &active);
    if (result == SCARD_S_SUCCESS) {
      card.connection->setProtocol(active);
      card.needsReset = false;
    } else if (failure(card, result) == kNoDevice) {
      return kNoDevice;
    }
  }
  // Runs when there was no connection, or one was dropped above.
  return card.connection ? kOk : connectCard(name, card);
}

PcscReaders::Exchange PcscReaders::transmit(ReaderCard& card, const lab::Apdu& command) {
  uint8_t buffer[kLongestResponse];
  DWORD length = sizeof buffer;
  const SCARD_IO_REQUEST* protocol =
      card.connection->protocol() == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
  const LONG result = SCardTransmit(card.connection->get(), protocol, command.data(),
                                    static_cast<DWORD>(command.size()), nullptr, buffer, &length);
  // A transport failure goes through failure(), which may forget this card or, for a service loss,
  // every card.
  if (result != SCARD_S_SUCCESS) return {failure(card, result), false, {}};
  const lab::Apdu response(buffer, buffer + std::min<size_t>(length, sizeof buffer));
  if (lab::StatusOf(response) != lab::kSwDone) return {kFailed, true, {}};
  // On success the last two bytes, the status word, are stripped from the data.
  return {kOk, false, lab::Apdu(response.begin(), response.end() - 2)};
}

// A card that refuses a command leaves the selection, as it does on a reader.
PcscReaders::Exchange PcscReaders::cardCommand(ReaderCard& card, const lab::Apdu& command) {
  Exchange exchange = transmit(card, command);
  // A transport failure is not handled here because failure() has already forgotten the card.
  if (exchange.refused) {
    card.state = CardState::kIdle;
    card.openSector = -1;
    card.needsReset = true;
  }
  return exchange;
}

PcscReaders::ReaderCard* PcscReaders::selectedCard(int32_t handle, int32_t& code) {
  const std::string* name = readerOf(handle);
  // code is set first so callers return kNoDevice for an unknown handle and kFailed when the
  // reader has no selected card.
  code = name == nullptr ? kNoDevice : kFailed;
  if (name == nullptr) return nullptr;
  auto found = cards_.find(*name);
  if (found == cards_.end() || !found->second.connection ||
      found->second.state != CardState::kSelected)
    return nullptr;
  return &found->second;
}

int32_t PcscReaders::request(int32_t handle, bool includeHalted, uint32_t& cardType) {
  std::lock_guard<std::mutex> guard(lock_);
  const std::string* name = readerOf(handle);
  if (name == nullptr) return kNoDevice;
  // operator[] makes an empty ReaderCard when the reader has none, and refresh then connects it.
  ReaderCard& card = cards_[*name];
  if (const int32_t code = refresh(*name, card); code != kOk) return code;
  // A request ends whatever selection there was.
  card.openSector = -1;
  // halted is cleared only when the card is forgotten or reconnected after a reset. After one
  // halt, idle requests keep failing, while all-requests wake the card each time.
  if (card.halted && !includeHalted) {
    card.state = CardState::kIdle;
    return kFailed;
  }
  card.state = CardState::kReady;
  cardType = card.uid.size() == kShortestUid ? kAtqaShortUid : kAtqaLongUid;
  return kOk;
}

int32_t PcscReaders::anticollision(int32_t handle, std::vector<uint8_t>& uid) {
  std::lock_guard<std::mutex> guard(lock_);
  const std::string* name = readerOf(handle);
  if (name == nullptr) return kNoDevice;
  auto found = cards_.find(*name);
  // Only a card made ready by request answers; its state does not change here.
  if (found == cards_.end() || found->second.state != CardState::kReady) return kFailed;
  uid = found->second.uid;
  return kOk;
}

int32_t PcscReaders::select(int32_t handle, const std::vector<uint8_t>& uid, uint8_t& sak) {
  std::lock_guard<std::mutex> guard(lock_);
  const std::string* name = readerOf(handle);
  if (name == nullptr) return kNoDevice;
  auto found = cards_.find(*name);
  // Needs a ready card and the exact UID anticollision gave; the card becomes selected and the SAK
  // is the constant kSak.
  if (found == cards_.end() || found->second.state != CardState::kReady || found->second.uid != uid)
    return kFailed;
  found->second.state = CardState::kSelected;
  sak = kSak;
  return kOk;
}

int32_t PcscReaders::halt(int32_t handle) {
  std::lock_guard<std::mutex> guard(lock_);
  int32_t code = kFailed;
  // Only a selected card can be halted; it goes idle with no sector open.
  ReaderCard* card = selectedCard(handle, code);
  if (card == nullptr) return code;
  card->halted = true;
  card->state = CardState::kIdle;
  card->openSector = -1;
  return kOk;
}

int32_t PcscReaders::authenticate(int32_t handle, uint8_t block, const MifareKey& key) {
  std::lock_guard<std::mutex> guard(lock_);
  int32_t code = kFailed;
  ReaderCard* card = selectedCard(handle, code);
  if (card == nullptr) return code;
  // The key is loaded into kKeySlot and then used from there. Either command being refused or
  // failing leaves no sector open, since cardCommand or failure() resets openSector.
  Exchange exchange = cardCommand(*card, lab::LoadKeyCommand(kKeySlot, key.data()));
  if (exchange.code == kOk)
    exchange = cardCommand(*card, lab::AuthenticateCommand(block, lab::kMifareKeyA, kKeySlot));
  // Four blocks make a sector: block 9 opens sector 2.
  if (exchange.code == kOk) card->openSector = block / 4;
  return exchange.code;
}

int32_t PcscReaders::readOpenBlock(ReaderCard& card, uint8_t block, lab::LabBlock& data) {
  // The block must lie in the open sector: block 9 needs openSector 2, and -1 matches no block.
  if (card.openSector != block / 4) return kFailed;
  const Exchange exchange = cardCommand(card, lab::ReadBlockCommand(block));
  if (exchange.code != kOk) return exchange.code;
  // Only an answer of exactly one block's length is accepted.
  if (exchange.data.size() != data.size()) return kFailed;
  std::copy(exchange.data.begin(), exchange.data.end(), data.begin());
  return kOk;
}

int32_t PcscReaders::writeOpenBlock(ReaderCard& card, uint8_t block, const lab::LabBlock& data) {
  if (card.openSector != block / 4) return kFailed;
  return cardCommand(card, lab::UpdateBlockCommand(block, data)).code;
}

int32_t PcscReaders::readBlock(int32_t handle, uint8_t block, lab::LabBlock& data) {
  std::lock_guard<std::mutex> guard(lock_);
  int32_t code = kFailed;
  ReaderCard* card = selectedCard(handle, code);
  return card == nullptr ? code : readOpenBlock(*card, block, data);
}

int32_t PcscReaders::writeBlock(int32_t handle, uint8_t block, const lab::LabBlock& data) {
  std::lock_guard<std::mutex> guard(lock_);
  int32_t code = kFailed;
  ReaderCard* card = selectedCard(handle, code);
  return card == nullptr ? code : writeOpenBlock(*card, block, data);
}

// Value blocks are written whole in the standard layout: the reader's own
// value commands differ from maker to maker, plain block writes do not.
int32_t PcscReaders::writeValue(int32_t handle, uint8_t block, int32_t value) {
  std::lock_guard<std::mutex> guard(lock_);
  int32_t code = kFailed;
  ReaderCard* card = selectedCard(handle, code);
  if (card == nullptr) return code;
  // Block 0 and sector trailers are never written as values. The block number goes into ValueBlock
  // along with the value.
  if (block == 0 || lab::IsTrailer(block)) return kFailed;
  return writeOpenBlock(*card, block, lab::ValueBlock(value, block));
}

int32_t PcscReaders::readValue(int32_t handle, uint8_t block, int32_t& value) {
  std::lock_guard<std::mutex> guard(lock_);
  int32_t code = kFailed;
  ReaderCard* card = selectedCard(handle, code);
  if (card == nullptr) return code;
  // Unlike writeValue, block 0 is not refused here. A block that ValueFromBlock does not accept as
  // a value gives kFailed.
  if (lab::IsTrailer(block)) return kFailed;
  lab::LabBlock data{};
  if (const int32_t read = readOpenBlock(*card, block, data); read != kOk) return read;
  const std::optional<int32_t> stored = lab::ValueFromBlock(data);
  if (!stored) return kFailed;
  value = *stored;
  return kOk;
}

}  // namespace vorna::pcsc
