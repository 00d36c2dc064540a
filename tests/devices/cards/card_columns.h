#pragma once
// The two libraries a card reader can be served by, as columns of one table:
// the lab's libhfrdapi.so with a simulated reader, and libhfrdapi-pcsc.so
// with the virtual reader of a private pcscd and the user's key-store file.
// The same lab card files lie behind both, so a test sees the same bytes.
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "card_lab_fixture.h"
#include "config/paths.h"
#include "devices/cards/card_key_store.h"
#include "lab/devices/cards/provisioning.h"
#include "pcscd_sandbox.h"

namespace vorna::test {

enum class Column { kLab, kPcsc };

inline std::string ColumnName(const ::testing::TestParamInfo<Column>& info) {
  return info.param == Column::kLab ? "Lab" : "Pcsc";
}

// The key store a reader provisioned for `cardKey` holds, records in
// `spoiled` without their marker: the lab's own provisioning.
inline KeyStoreBytes ProvisionedStore(const std::string& cardKey,
                                      const std::vector<int>& spoiled = {}) {
  lab::LabReader reader;
  lab::ProvisionReader(reader, CardKeyFromText(Utf8ToUtf16(cardKey)), spoiled);
  KeyStoreBytes bytes{};
  std::copy(reader.keyStore.begin(), reader.keyStore.end(), bytes.begin());
  return bytes;
}

// A card lab whose reader is served by either library. The PC/SC library is
// a copy in this test's program directory, so its log lines land in the
// test's log folder.
class CardColumnFixture : public CardLabTest {
 protected:
  explicit CardColumnFixture(Column column) : column_(column) {}

  void SetUp() override {
    CardLabTest::SetUp();
    if (pcsc()) {
      if (std::string reason = PcscdSandbox::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
      std::filesystem::copy_file(kProgramDir + "libhfrdapi-pcsc.so", dir_ / "libhfrdapi-pcsc.so");
      library_ = std::make_unique<hfrdapi::HfrdapiLibrary>(dir_ / "libhfrdapi-pcsc.so");
      ASSERT_TRUE(pcscd_.Start()) << pcscd_.Output();
    }
    Provision("FFFFFF");
  }
  void TearDown() override {
    // Cards on the virtual reader leave before their lab goes.
    for (const std::string& uid : placed_) Lab("card take " + uid);
    pcscd_.Stop();
    CardLabTest::TearDown();
  }

  bool pcsc() const { return column_ == Column::kPcsc; }
  hfrdapi::HfrdapiLibrary& Library() { return pcsc() ? *library_ : BuiltLibrary(); }

  // The reader's key store from now on: for the lab a reader "till" (made
  // the first time), for PC/SC the user's key-store file.
  void Provision(const std::string& cardKey, const std::vector<int>& spoiled = {}) {
    if (pcsc()) {
      std::string problem;
      ASSERT_TRUE(
          WriteCardKeyStore(CardKeyStorePath(), ProvisionedStore(cardKey, spoiled), problem))
          << problem;
      return;
    }
    DeviceLabLock lock;
    std::optional<lab::LabReader> reader = lab::LoadLabReader("till");
    if (!reader) {
      reader = lab::LabReader{};
      reader->name = "till";
      reader->attach = lab::TakeAttachNumber();
    }
    reader->cardKey = cardKey;
    lab::ProvisionReader(*reader, CardKeyFromText(Utf8ToUtf16(cardKey)), spoiled);
    ASSERT_TRUE(lab::SaveLabReader(*reader, LabWrite::kDurable));
  }

  // A blank card (made the first time) in the reader's field; `extra` goes
  // after "--pcsc" for the virtual reader ("--leave-after 8"), which then
  // waits until `reader` shows it.
  void Present(const std::string& uid, const std::string& extra = "",
               const std::string& reader = PcscdSandbox::kFirstReader) {
    if (!FileExists(lab::LabCardFolder() + uid)) LabOk({"card add " + uid});
    if (!pcsc()) {
      LabOk({"card place " + uid});
      return;
    }
    const int status = pcscd_.RunInside("VORNA_DEVICE_LAB=" + lab_.Path() + " " + kProgramDir +
                                        "vorna-lab card place " + uid + " --pcsc " + extra);
    ASSERT_EQ(status, 0) << pcscd_.Output();
    placed_.push_back(uid);
    ASSERT_TRUE(pcscd_.WaitForCard(reader, true));
  }
  void Take(const std::string& uid, const std::string& reader = PcscdSandbox::kFirstReader) {
    LabOk({"card take " + uid});
    if (pcsc()) {
      ASSERT_TRUE(pcscd_.WaitForCard(reader, false));
    }
  }

  const Column column_;
  PcscdSandbox pcscd_;
  std::unique_ptr<hfrdapi::HfrdapiLibrary> library_;
  std::vector<std::string> placed_;
};

class CardColumnTest : public CardColumnFixture, public ::testing::WithParamInterface<Column> {
 protected:
  CardColumnTest() : CardColumnFixture(GetParam()) {}
};

}  // namespace vorna::test
