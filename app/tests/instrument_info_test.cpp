/*
 * Checks how one instrument object settles on a model and keeps the facts stored beside it: serial
 * number, presence flags and computer name. SelectModel is the centre: it takes the id read from
 * an open board, else a forced id, else model 21, and the capability queries then answer for the
 * model chosen. Board id, device handle and hardware flag are globals shared between tests, so the
 * fixture resets them around each one. A test that needs a board registers a fake device, opens
 * it, sets the board fields and then selects.
 */
#include "core/instrument_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "acquisition/board_id.h"
#include "acquisition/nvram.h"
#include "acquisition/tests/nvram_test_window.h"
#include "core/options.h"
#include "app/tests/core_wiring_scope.h"
#include "drivers/scope_device.h"
#include "testing/scope_device_fake.h"
#include "testing/temp_root.h"

namespace instrument_info_test {

class InstrumentInfoTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    g_HwPresent = 0;
    ResetAcqBoardIdentity();
  }
  void TearDown() override {
    // The handle is closed while it is still valid; the reset after it lets the next test start
    // with no open device.
    if (g_hScopeDevice) plat::device::Close(g_hScopeDevice);
    g_hScopeDevice.reset();
    ResetAcqBoardIdentity();
    g_HwPresent = 1;
  }
  // The device is open as the timer thread leaves it.
  void OpenDevice() {
    // The open needs a fake::RegisteredScope already alive in the test. ASSERT_TRUE returns from
    // this helper only, so after a failed open g_HwPresent stays 0.
    g_hScopeDevice = plat::device::Open(kScopeDeviceName);
    ASSERT_TRUE(g_hScopeDevice);
    g_HwPresent = 1;
  }
  cCoreWiringScope wiring;  // the board identity, the NVRAM and the board window take part
  // Declared after the wiring, so it is built once the wiring stands and destroyed before the
  // wiring goes.
  cInstrumentInfo info;
};

TEST_F(InstrumentInfoTest, WithoutHardwareTheModelIsThe71255A) {
  EXPECT_EQ(info.GetModelId(), 0);  // placeholder until selected
  EXPECT_FALSE(info.IsModelKnown());
  EXPECT_EQ(info.SelectModel(), 21);
  EXPECT_STREQ(info.GetModelName(false), "71255A");
  EXPECT_EQ(info.GetAnalogChannelCount(), 4);
  EXPECT_TRUE(info.IsVelmarModel());
  EXPECT_TRUE(info.IsFourChannel());
  EXPECT_TRUE(info.IsModelKnown());
  EXPECT_FALSE(info.IsMixedSignal());
  EXPECT_FLOAT_EQ(info.GetBandwidth(), 6e9f);
  EXPECT_FLOAT_EQ(info.GetTimeResolution(), 5e-12f);
}

// The forced model stands in while no board told its id; a board id read from the hardware
// decides, and a forced model that differs from it is named on standard error once.
TEST_F(InstrumentInfoTest, TolviOptionForcesModel25OnlyWhileNoBoardToldItsId) {
  fake::RegisteredScope scope;
  info.SetForcedModelId(cInstrumentInfo::kTolviModelId);
  EXPECT_EQ(info.SelectModel(), 25);
  EXPECT_STREQ(info.GetModelName(false), "71257B");
  EXPECT_TRUE(info.IsTolviModel());
  OpenDevice();
  ::testing::internal::CaptureStderr();
  scope.device->boardFlags = 0;  // board kind 0: id 8, a Kandor board (model 5)
  scope.device->boardKind = 0;
  EXPECT_EQ(info.SelectModel(), 5);
  // The second selection gives the message a chance to repeat; the capture below must still hold
  // it once.
  EXPECT_EQ(info.SelectModel(), 5);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("forced model 25 is ignored"), std::string::npos) << said;
  // First and last position agree only when the word occurs once; the check above has already
  // ruled out that it is absent.
  EXPECT_EQ(said.find("ignored"), said.rfind("ignored")) << "logged once: " << said;
  // The board's own model forced changes nothing and says nothing.
  ResetAcqBoardIdentity();
  // With board kind 1 nothing is added to the id, so 27 stays 27 and maps to model 25, the same as
  // the forced model.
  scope.device->boardFlags = 27;  // the Tolvi board
  scope.device->boardKind = 1;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(info.SelectModel(), 25);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(InstrumentInfoTest, BoardIdTable) {
  struct Case {
    int32_t boardId;
    int32_t model;
  } cases[] = {{27, 25}, {28, 24}, {8, 5}, {26, 23}, {9, 6}, {64, 0}, {-1, 0}, {0, 0}, {7, 0},
               {29, 0}, {63, 0}};
  // The mapping has no constant offset: 26, 27 and 28 give 23, 25 and 24. Ids without an entry,
  // negative ones included, give 0, the placeholder.
  for (const Case& c : cases) EXPECT_EQ(ModelIdFromBoardId(c.boardId), c.model) << c.boardId;
  // Each entry must sit at the index equal to its model id, so inserting or reordering rows breaks
  // this.
  for (int i = 0; i < kModelCount; ++i) EXPECT_EQ(g_ModelTable[i].modelId, i);
}

TEST_F(InstrumentInfoTest, HardwareBoardIdSelectsTheModel) {
  fake::RegisteredScope scope;
  OpenDevice();
  // The value is 27 + 256 = 283: the low six bits give 27, and 283 >> 6 gives revision 4.
  scope.device->boardFlags = 27 | (4 << 6);  // id 27, revision 4
  scope.device->boardKind = 1;
  EXPECT_EQ(info.SelectModel(), 25);
  EXPECT_EQ(GetAcqBoardRevision(), 4);
  // Board kind 0 adds 8 to the 6-bit id: id 0 is board 8, the first Kandor model.
  ResetAcqBoardIdentity();
  scope.device->boardFlags = 0;
  scope.device->boardKind = 0;
  EXPECT_EQ(info.SelectModel(), 5);
  EXPECT_TRUE(info.IsKandorModel());
  EXPECT_TRUE(info.IsTwoChannel());
  EXPECT_TRUE(info.HasExtTriggerChannel());
}

TEST_F(InstrumentInfoTest, UnreadBoardIdFallsToThePlaceholder) {
  fake::RegisteredScope scope;
  OpenDevice();
  // The short reply makes the id read as 64, which the table does not map, so selection ends at
  // model 0 although a device is open.
  scope.device->SetFault(IOCTL_SCOPE_GET_BOARD_FLAGS, fake::ScopeDevice::Fault::kShort);
  EXPECT_EQ(GetAcqBoardId(), 64);
  EXPECT_EQ(info.SelectModel(), 0);
  EXPECT_STREQ(info.GetModelName(false), "FRAME?");
  EXPECT_FALSE(info.IsModelKnown());
  EXPECT_EQ(info.GetAnalogChannelCount(), 4);
  // A forced id no entry has gives the placeholder too.
  info.SetForcedModelId(99);
  EXPECT_EQ(info.SelectModel(), 0);
}

TEST_F(InstrumentInfoTest, ModelNamesAndIds) {
  EXPECT_EQ(cInstrumentInfo::ModelIdFromName("71232D"), 19);
  // Text after a known name is ignored. An unknown or null name gives 0, so 0 doubles as "not
  // found".
  EXPECT_EQ(cInstrumentInfo::ModelIdFromName("71232D-extra"), 19);
  EXPECT_EQ(cInstrumentInfo::ModelIdFromName("99999X"), 0);
  EXPECT_EQ(cInstrumentInfo::ModelIdFromName(nullptr), 0);
  EXPECT_STREQ(cInstrumentInfo::ModelNameFromId(22), "71254A");
  // An id without an entry yields a null pointer, not an empty string, so callers must check
  // before using the name.
  EXPECT_EQ(cInstrumentInfo::ModelNameFromId(26), nullptr);
}

TEST_F(InstrumentInfoTest, ForcedTwoChannelAndCapabilityQueries) {
  info.SelectModel();
  // The override acts on the queries at once, without a new selection: model 21 has four channels
  // yet now answers as two.
  info.SetForceTwoChannel(1);
  EXPECT_TRUE(info.IsTwoChannel());
  EXPECT_FALSE(info.IsFourChannel());
  info.SetForceTwoChannel(0);
  info.SetForcedModelId(17);  // 71231D: mixed signal, four channels, two pods
  info.SelectModel();
  EXPECT_TRUE(info.IsMixedSignal());
  EXPECT_TRUE(info.HasTwoPods());
  EXPECT_FALSE(info.HasFourPods());
  // 37 is 32 + 4 + 1, so bits 0, 2 and 5 are set.
  EXPECT_EQ(info.GetModelFlags(), 37u);
  EXPECT_EQ(info.GetHwDivisor(), 4);
  EXPECT_TRUE(info.IsRealModelPair(25));
  EXPECT_FALSE(info.IsRealModelPair(3));
  // The switch is consulted at each query, so changing it takes effect without selecting the model
  // again.
  g_CmdSwitches.muxing = 0;
  EXPECT_FALSE(info.IsMuxingEnabled());
  g_CmdSwitches.muxing = 1;
  EXPECT_TRUE(info.IsMuxingEnabled());
  EXPECT_TRUE(info.HasKrnTrigger());  // mixed signal, "nokrn" not given
}

TEST_F(InstrumentInfoTest, PresenceFlags) {
  // Flag 2 alone does not satisfy query 0, which asks for all hardware; flag 6 does. Setting flag
  // 1 afterwards drops flag 6 but leaves flag 2 standing.
  info.SetHwPresent(2);
  EXPECT_TRUE(info.IsHwPresent(2));
  EXPECT_FALSE(info.IsHwPresent(0));
  info.SetHwPresent(6);
  EXPECT_TRUE(info.IsHwPresent(0));  // all hardware present
  info.SetHwPresent(1);              // clears the all-present flag
  EXPECT_FALSE(info.IsHwPresent(0));
  EXPECT_TRUE(info.IsHwPresent(2));
  EXPECT_EQ(info.GetHwPresentFlag(6), 0);
  info.ClearHwPresent();
  for (int n = 0; n <= 6; ++n) EXPECT_FALSE(info.IsHwPresent(n)) << n;
  // Indexes just outside 0 to 6 answer false.
  EXPECT_FALSE(info.IsHwPresent(-1));
  EXPECT_FALSE(info.IsHwPresent(7));
}

TEST_F(InstrumentInfoTest, SerialNumberLoadAndSave) {
  EXPECT_STREQ(info.GetSerialNumber(), "");
  info.LoadSerialNumber();
  // With no file to read, the load puts this text in place of the empty string.
  EXPECT_STREQ(info.GetSerialNumber(), "No Serial");
  EXPECT_EQ(info.GetModelId(), 21);  // the load selects the model again

  // Thirteen characters are written to show that the load keeps the first ten.
  root.WriteFile("drives/c/scope/data/SerNum", "MY12345678ABC");
  info.LoadSerialNumber();
  EXPECT_STREQ(info.GetSerialNumber(), "MY12345678");

  EXPECT_TRUE(info.SaveSerialNumber("US98765432TOO-LONG"));
  EXPECT_STREQ(info.GetSerialNumber(), "US98765432");
  // The file holds ten characters and a terminating zero. The explicit length 11 is needed because
  // the string would otherwise be cut at the embedded zero.
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/SerNum"), std::string("US98765432\0", 11));
  EXPECT_TRUE(info.SaveSerialNumber("SHORT"));
  // A shorter serial is padded with zeros to the same 11 bytes, so nothing of the longer one
  // before it remains.
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/SerNum"), std::string("SHORT\0\0\0\0\0\0", 11));
  // A fresh object has no serial of its own, so the value it reports must come from the file.
  cInstrumentInfo other;
  other.LoadSerialNumber();
  EXPECT_STREQ(other.GetSerialNumber(), "SHORT");
}

TEST_F(InstrumentInfoTest, SavingWithoutAFolderFails) {
  // No C:\scope\data folder: the file cannot be created.
  EXPECT_FALSE(info.SaveSerialNumber("X"));
}

TEST_F(InstrumentInfoTest, RevisionAndWindowsVersion) {
  EXPECT_STREQ(GetSoftwareRevision(), "A.03.60");
  EXPECT_TRUE(IsReleaseRevision());
  struct Case {
    uint32_t platform, major, minor;
    int32_t expected;
  } cases[] = {{0xC000, 4, 0, 1},  {0xC000, 4, 10, 2}, {0xC000, 4, 90, 3}, {0xC000, 4, 95, 7},
               {0xC000, 4, 3, 0},  {0, 4, 0, 4},       {0, 5, 0, 5},       {0, 5, 1, 6},
               {0, 5, 2, 6},       {0, 6, 0, 7},       {0, 3, 51, 0}};
  // The platform value decides first: version 4.0 gives class 1 with 0xC000 but 4 with 0. Versions
  // 5.1 and 5.2 share class 6, and unmatched ones such as 3.51 give 0.
  for (const Case& c : cases)
    EXPECT_EQ(WindowsVersionClassOf(c.platform, c.major, c.minor), c.expected)
        << c.major << "." << c.minor;
  EXPECT_EQ(GetWindowsVersion(), 6);
}

TEST_F(InstrumentInfoTest, ComputerNameIsTheInstrumentsNotTheHosts) {
  char before[256] = {};
  // One byte is held back so that the zeroed last byte ends the string even if the host name is
  // truncated.
  gethostname(before, sizeof before - 1);
  EXPECT_TRUE(info.SetComputerName("scope-17"));
  char name[17];
  // The name comes back in upper case; the one with a space and a semicolon below is refused.
  EXPECT_STREQ(info.GetComputerName(name), "SCOPE-17");
  EXPECT_FALSE(info.SetComputerName("bad name; rm"));
  char after[256] = {};
  gethostname(after, sizeof after - 1);
  EXPECT_STREQ(before, after);
}

TEST_F(InstrumentInfoTest, SerialInNvram) {
  cNvRamTestWindow nvram;
  info.WriteSerialToNvram("AB12345678XYZ");
  // Room for the ten characters kept and their terminator.
  char buffer[11];
  EXPECT_STREQ(info.ReadSerialFromNvram(buffer), "AB12345678");
  // Ten cells of their own, one in each word from 0x8C0044 on; the setup record starts empty.
  EXPECT_EQ(nvram.Word(kNvSerialStart), uint32_t{'A'});
  // Each character takes a four-byte word, so the tenth, '8', lies 36 bytes after the first. The
  // cut-off "XYZ" leaves the word at kNvSerialEnd at zero.
  EXPECT_EQ(nvram.Word(kNvSerialStart + 4 * 9), uint32_t{'8'});
  EXPECT_EQ(nvram.Word(kNvSerialEnd), 0u);
  EXPECT_EQ(g_pNvRamStream->Checksum(g_pNvRamStream->Size()), 0);
}

}  // namespace instrument_info_test
