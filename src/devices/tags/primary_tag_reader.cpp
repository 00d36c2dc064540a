/*
 * Drives the primary reader through the reader and protocol function tables. Each public call
 * first runs ensure(), which binds the libraries, probes the reader and reopens it when it does
 * not answer, so open() sets the configuration up again. Writing and reading run one inventory
 * into a ParamList, walk its reports until null and reach each tag through a Connection built from
 * its parsed Report. ParamList and Connection release what they hold in their destructors, so
 * early returns free them too.
 */
#include "devices/tags/primary_tag_reader.h"

namespace vorna {

namespace rf = rfidlib;

namespace {

// Configuration blocks the reader is set up with when it is opened, and the
// one that holds the RF power level in its byte 0.
constexpr uint16_t kPowerBlock = 1;
constexpr uint16_t kModeBlock = 2;
constexpr uint16_t kInventoryBlock = 3;
constexpr uint16_t kStartBlock = 4;

// RF power by exact value; anything else is not offered.
std::optional<uint8_t> PowerLevel(double value) {
  // The level is the 1-based position in this list, so 0.75 gives 3 and 1.5 gives 6; the
  // comparison is exact, so 0.7 gives nullopt.
  constexpr double kPowers[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5};
  for (size_t i = 0; i < std::size(kPowers); ++i)
    if (value == kPowers[i]) return static_cast<uint8_t>(i + 1);
  return std::nullopt;
}

}  // namespace

// An inventory parameter list, freed on every path.
class PrimaryTagReader::ParamList {
 public:
  // The list may come back null, which inventory() treats as a failure and the destructor skips.
  explicit ParamList(const rf::ReaderFunctions& reader)
      : reader_(reader), list_(reader.call<rf::kCreateParamList>()) {}
  ~ParamList() {
    if (list_ != nullptr) reader_.call<rf::kDestroyParamList>(list_);
  }
  ParamList(const ParamList&) = delete;
  ParamList& operator=(const ParamList&) = delete;
  rf::ParamList get() const { return list_; }

 private:
  const rf::ReaderFunctions& reader_;
  rf::ParamList list_;
};

// A connection to one tag, ended on every path. A connection that could not
// be made is not checked here: the reads and writes on it fail.
class PrimaryTagReader::Connection {
 public:
  // tag_ stays null unless the call fills it, and the destructor disconnects only a non-null
  // handle.
  Connection(PrimaryTagReader& owner, const Report& tag) : owner_(owner) {
    owner.protocol_.call<rf::kConnect>(owner.handle_, tag.tagType, rf::kAddressedMode,
                                       tag.uid.data(), &tag_);
  }
  ~Connection() {
    if (tag_ != nullptr) owner_.reader_.call<rf::kTagDisconnect>(owner_.handle_, tag_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  rf::TagHandle tag() const { return tag_; }

 private:
  PrimaryTagReader& owner_;
  rf::TagHandle tag_ = nullptr;
};

PrimaryTagReader::PrimaryTagReader(rf::RfidLibraries& rfid, hfrdapi::HfrdapiLibrary& hf)
    : rfid_(rfid), hf_(hf) {}

PrimaryTagReader::~PrimaryTagReader() { close(); }

bool PrimaryTagReader::bindLibraries() {
  // The drivers are loaded once per object, on the first successful bind, and the flag is set
  // whatever the load returned.
  if (!rfid_.bind(reader_, protocol_)) return false;
  if (!driversLoaded_) {
    reader_.call<rf::kLoadReaderDrivers>(nullptr);
    driversLoaded_ = true;
  }
  return true;
}

void PrimaryTagReader::start() {
  if (bindLibraries()) open();
}

void PrimaryTagReader::close() {
  if (handle_ == nullptr) return;
  reader_.call<rf::kClose>(handle_);
  handle_ = nullptr;
}

bool PrimaryTagReader::readConfig(uint16_t block, ConfigBytes& bytes) {
  return reader_.call<rf::kConfigBlockRead>(handle_, block, bytes.data(), rf::kConfigBlockBytes) ==
         0;
}

bool PrimaryTagReader::writeConfig(uint16_t block, const ConfigBytes& bytes, uint16_t mask) {
  return reader_.call<rf::kConfigBlockWrite>(handle_, block, bytes.data(), rf::kConfigBlockBytes,
                                             mask) == 0;
}

bool PrimaryTagReader::saveConfig(uint16_t block) {
  return reader_.call<rf::kConfigBlockSave>(handle_, block) == 0;
}

// Opens the reader and sets up the configuration it works with; only the
// first block decides whether the reader is kept.
void PrimaryTagReader::open() {
  if (handle_ != nullptr) return;
  if (reader_.call<rf::kOpen>(rf::kM201Connection, &handle_) != 0) {
    handle_ = nullptr;
    return;
  }
  ConfigBytes bytes{};
  readConfig(kStartBlock, bytes);  // unread, the block counts as zero
  // Only byte 0 of the start block is cleared (mask 0x01). A failed write here closes the reader,
  // while failed reads or writes of the later blocks are just skipped.
  if (bytes[0] != 0) {
    if (!writeConfig(kStartBlock, ConfigBytes{}, 0x01)) {
      close();
      return;
    }
    saveConfig(kStartBlock);
  }
  // bytes is cleared before each read so that nothing of the previous block is tested. Only byte 3
  // is cleared here (mask 0x08), which leaves the power level in byte 0 as it was.
  if (bytes = {}; readConfig(kPowerBlock, bytes) && bytes[3] != 0) {
    bytes[3] = 0;
    if (writeConfig(kPowerBlock, bytes, 0x08)) saveConfig(kPowerBlock);
  }
  if (bytes = {}; readConfig(kModeBlock, bytes) && bytes[0] != 1) {
    bytes[0] = 1;
    if (writeConfig(kModeBlock, bytes, 0x01)) saveConfig(kModeBlock);
  }
  if (bytes = {}; readConfig(kInventoryBlock, bytes)) {
    const ConfigBytes before = bytes;
    // Mask 0x25 selects bytes 0, 2 and 5, exactly the ones changed here. The block is written and
    // saved only when one of them differed.
    bytes[0] = 8;
    bytes[2] = 0x14;
    if (bytes[5] & 0x01) bytes[5] = 0;
    if (bytes != before && writeConfig(kInventoryBlock, bytes, 0x25)) saveConfig(kInventoryBlock);
  }
}

bool PrimaryTagReader::answers() {
  if (handle_ == nullptr) return false;
  char info[6] = {};
  uint32_t size = sizeof info;
  return reader_.call<rf::kGetReaderInfo>(handle_, uint8_t{0}, info, &size) == 0;
}

// A reader that went away (or one attached since) is opened afresh, with its
// configuration set up again. Writing and reading need the tag cipher too.
bool PrimaryTagReader::ensure(bool withCipher) {
  // The cipher ordinals are bound only when a call will encrypt or decrypt; setPower passes false.
  if (!bindLibraries() || (withCipher && !hf_.bind(cipher_.ordinals()))) return false;
  if (answers()) return true;
  // close() must come first: open() returns early while a handle is held, so a stale handle would
  // never be replaced.
  close();
  open();
  return answers();
}

bool PrimaryTagReader::inventory(const ParamList& list) {
  if (list.get() == nullptr) return false;
  protocol_.call<rf::kCreateInventoryParam>(list.get(), uint8_t{0}, uint8_t{0}, uint8_t{0},
                                            uint8_t{0});
  return reader_.call<rf::kTagInventory>(handle_, rf::kInventoryNewSearch, uint8_t{0}, nullptr,
                                         list.get()) == 0;
}

rf::TagReport PrimaryTagReader::report(bool first) {
  return reader_.call<rf::kGetTagDataReport>(handle_, first ? rf::kFirstReport : rf::kNextReport);
}

std::optional<PrimaryTagReader::Report> PrimaryTagReader::parse(rf::TagReport report) {
  Report tag;
  uint32_t protocolId = 0, antenna = 0;
  if (protocol_.call<rf::kParseTagDataReport>(report, &protocolId, &tag.tagType, &antenna,
                                              &tag.dsfid, tag.uid.data()) != 0)
    return std::nullopt;
  return tag;
}

// Fewer bytes than asked is a failed read.
bool PrimaryTagReader::readBlocks(rf::TagHandle tag, uint32_t first, uint8_t* out, uint32_t size) {
  // Asks for size / 4 blocks from `first`: the 16-byte header is 4 blocks from block 0, and a
  // 24-byte name is 6 blocks from block 4.
  uint32_t blocks = 0, bytes = 0;
  return protocol_.call<rf::kReadMultipleBlocks>(handle_, tag, uint8_t{0}, first,
                                                 size / kTagBlockBytes, &blocks, out, size,
                                                 &bytes) == 0 &&
         bytes == size;
}

bool PrimaryTagReader::readTag(rf::TagHandle tag, TagRecord& record) {
  TagHeaderBytes stored{};
  TagHeader header;
  if (!readBlocks(tag, 0, stored.data(), kTagHeaderBytes) || !cipher_.decryptHeader(stored, header))
    return false;
  // The length is capped at 96 and must be whole 8-byte cipher blocks, so a header that decrypts
  // to a length of 20 is refused before any name is read.
  const std::optional<uint32_t> length = TagDataToRead(header);
  if (!length) return false;
  std::vector<uint8_t> name(*length);
  if (!name.empty() && !readBlocks(tag, kTagHeaderBlocks, name.data(), *length)) return false;
  if (!cipher_.decryptName(name, record.name)) return false;
  record.number = header.number;
  record.price = header.price;
  return true;
}

bool PrimaryTagReader::writeTag(rf::TagHandle tag, const EncodedTag& encoded) {
  const auto nameBytes = static_cast<uint32_t>(encoded.name.size());
  // The header goes to blocks 0-3 and the name from block 4 on. The DSFID that marks the tag as
  // ours is written only after both of those writes succeed.
  return protocol_.call<rf::kWriteMultipleBlocks>(handle_, tag, uint32_t{0}, kTagHeaderBlocks,
                                                  encoded.header.data(), kTagHeaderBytes) == 0 &&
         (nameBytes == 0 || protocol_.call<rf::kWriteMultipleBlocks>(
                                handle_, tag, kTagHeaderBlocks, nameBytes / kTagBlockBytes,
                                encoded.name.data(), nameBytes) == 0) &&
         protocol_.call<rf::kWriteDsfid>(handle_, tag, kOurDsfid) == 0;
}

int32_t PrimaryTagReader::write(const TagRecord& record, int32_t& count) {
  if (!ensure(true)) return kTagNoReader;
  const ParamList list(reader_);
  if (!inventory(list)) return kTagFailed;
  const std::optional<EncodedTag> encoded = cipher_.encode(record);
  if (!encoded) return kTagFailed;
  // Each Connection ends with its iteration, before the next report is fetched. A failed parse or
  // write returns at once, leaving in count the tags written before it.
  for (rf::TagReport next = report(true); next != nullptr; next = report(false)) {
    const std::optional<Report> tag = parse(next);
    if (!tag) return kTagFailed;
    const Connection connection(*this, *tag);
    if (!writeTag(connection.tag(), *encoded)) return kTagFailed;
    ++count;
  }
  return kTagOk;
}

int32_t PrimaryTagReader::read(TagBatch& batch, std::vector<TagRecord>& out) {
  if (!ensure(true)) return kTagNoReader;
  const ParamList list(reader_);
  // Unlike write(), a failed inventory is not an error here: nothing is added and the batch stays
  // as it was.
  if (!inventory(list)) return kTagOk;
  for (rf::TagReport next = report(true); next != nullptr; next = report(false)) {
    const std::optional<Report> tag = parse(next);
    if (!tag) {
      // Unparsed, the tag is known by no UID: the batch stays incomplete.
      batch.addFailed(TagUid{});
      continue;
    }
    // A tag without our DSFID ends the whole pass and drops the reports after it; tags settled
    // before it are already in out.
    if (tag->dsfid != kOurDsfid) return kTagFailed;
    // seen() also takes a failed tag off the failed list, so settle() puts it back only if this
    // read fails too.
    if (batch.seen(tag->uid)) continue;
    TagRecord record;
    record.uid = tag->uid;
    bool read = false;
    {
      const Connection connection(*this, *tag);
      read = readTag(connection.tag(), record);
    }
    batch.settle(record, read, out);
  }
  return kTagOk;
}

int32_t PrimaryTagReader::setPower(double value) {
  if (!ensure(false)) return kTagNoPrimary;
  ConfigBytes bytes{};
  if (!readConfig(kPowerBlock, bytes)) return kTagFailed;
  const std::optional<uint8_t> level = PowerLevel(value);
  if (!level) return kTagRejected;
  // An unchanged level writes nothing; otherwise only byte 0 is written (mask 0x01) and then
  // saved.
  if (bytes[0] == *level) return kTagOk;
  bytes[0] = *level;
  if (!writeConfig(kPowerBlock, bytes, 0x01)) return kTagFailed;
  saveConfig(kPowerBlock);
  return kTagOk;
}

}  // namespace vorna
