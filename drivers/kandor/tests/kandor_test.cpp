/*
 * Drives the kandor scope driver through its device interface on simulated boards and checks
 * replies, trace text, block counts and register writes. A typical test adds the scope,
 * acquisition and controller devices through the fixture, starts them, then sends requests and
 * compares the error, the returned length and the output words. Parameters are set before the
 * start, because the buffers are sized and made there. The close tests read the writes recorded in
 * regs_, and one of them runs the close on a second thread against a virtual clock. The
 * parameterized suites run one body over a table of identity words or power-up keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "drivers/framework/nt_status.h"
#include "drivers/kandor/tests/kandor_fixture.h"
#include "platform/os/clock.h"

namespace kandor::test {
namespace {

const DWORD kInvalid = ERROR_INVALID_PARAMETER;
const DWORD kBadAddress = kfw::kErrorInvalidAddress;
// Replies carry Win32 error codes, so the driver's internal-error status is converted before it is
// compared.
const DWORD kNotReady = kfw::ErrorFromStatus(kfw::STATUS_DRIVER_INTERNAL_ERROR);

// A board's kind and identity word, with the controllers, channels and logic support the driver
// must derive from them.
struct sIdentityCase {
  const char* name;
  bool terrazo;
  uint16_t identity;
  uint32_t controllers, channels;
  bool logic;
};

class KandorIdentityTest : public KandorTest,
                           public ::testing::WithParamInterface<sIdentityCase> {};

// The first row needs five controllers, four for the analog channels and one for logic. The last
// row sets all 16 identity bits and still expects four controllers and no logic, because a Velmacq
// board's word does not count.
const sIdentityCase kIdentityCases[] = {
    {"TerrazoOnePerChannelFourWithLogic", true, 0b1101, 5, 4, true},
    {"TerrazoFourChannels", true, 0b0100, 2, 4, false},
    {"TerrazoTwoChannels", true, 0b0000, 1, 2, false},
    {"TerrazoTwoChannelsOneEach", true, 0b0001, 2, 2, false},
    {"VelmacqWhateverItsWord", false, 0xFFFF, 4, 4, false},
};

TEST_P(KandorIdentityTest, TheIdentityWordSetsTheControllersExpected) {
  const sIdentityCase& c = GetParam();
  AddScope();
  AddAcquisition(c.terrazo, c.identity);
  AddController();
  Start();
  EXPECT_EQ(kandor_->ExpectedControllers(), c.controllers);
  EXPECT_EQ(kandor_->Channels(), c.channels);
  EXPECT_EQ(kandor_->IsMso(), c.logic);
  // One controller was added, so the buffers exist by now only on a board that expects exactly
  // one.
  EXPECT_EQ(kandor_->BuffersAllocated(), c.controllers == 1);
  const sReply flags = Send(IOCTL_SCOPE_GET_BOARD_FLAGS, {}, 2);
  ASSERT_TRUE(flags.ok);
  // The word comes back unchanged, low byte first, even for the board kind whose word has no
  // effect on the counts.
  EXPECT_EQ(flags.out[0] | (flags.out[1] << 8), c.identity);
  const sReply kind = Send(IOCTL_SCOPE_GET_BOARD_KIND, {}, 4);
  ASSERT_TRUE(kind.ok);
  EXPECT_EQ(kind.Word(0), c.terrazo ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Boards, KandorIdentityTest, ::testing::ValuesIn(kIdentityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KandorTest, BuffersComeWhenTheLastExpectedControllerArrivesAndOnlyThen) {
  AddScope();
  AddAcquisition(true, 0b1101);  // five controllers
  // Four of the five controllers make the driver ready but must not trigger the allocation, so the
  // block count stays 0 below.
  for (int i = 0; i < 4; ++i) AddController();
  Start();
  EXPECT_TRUE(kandor_->Ready());
  EXPECT_FALSE(kandor_->BuffersAllocated());
  // The 36 bytes are three 12-byte block records, one for each of a channel's three buffers.
  EXPECT_EQ(Send(IOCTL_SCOPE_GET_CHANNEL_BUFFERS, Words({0}), 36).error, kInvalid);
  EXPECT_NE(TraceText().find("No Information for Display 1Pt Buffer"), std::string::npos);
  EXPECT_EQ(FirstController()->BlockCount(), 0u);

  AddController();
  Start();
  ASSERT_TRUE(kandor_->BuffersAllocated());
  // Four analog channels and the logic slot of three buffers, the common and interleave buffers.
  const size_t blocks = FirstController()->BlockCount();
  EXPECT_EQ(blocks, 5u * 3u + 2u);
  // Channels 0 to 3 are analog and 4 is the logic slot, served here because this board has logic.
  EXPECT_TRUE(Send(IOCTL_SCOPE_GET_CHANNEL_BUFFERS, Words({4}), 36).ok);
  EXPECT_TRUE(Send(IOCTL_SCOPE_GET_INTERLEAVE_BUFFER, {}, 12).ok);

  // A sixth controller has no slot: it is not bound and nothing is allocated again.
  ClearTrace();
  AddController();
  Start();
  EXPECT_EQ(kandor_->BoundControllers(), 5u);
  EXPECT_EQ(FirstController()->BlockCount(), blocks);
  EXPECT_NE(TraceText().find("No slot for another Quillon"), std::string::npos);
}

// Four bound controllers are the full number a Velmacq board expects, so the same start must also
// have made the buffers.
TEST_F(KandorTest, ArrivalsBeforeTheScopeDeviceAreFoundAtItsStart) {
  StartVelmacqInstrument();
  EXPECT_EQ(kandor_->BoundControllers(), 4u);
  EXPECT_TRUE(kandor_->BuffersAllocated());
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("Velmar Driver Installed"), std::string::npos);
  EXPECT_NE(trace.find("Monolite Device Driver opened"), std::string::npos);
  EXPECT_NE(trace.find("Number of Quillons 4"), std::string::npos);
  EXPECT_NE(trace.find("Is MSO false"), std::string::npos);
}

// The parameters ask for a common buffer of 0x2000 bytes and nine channels, but the board keeps
// its own 0x8001000 bytes and four channels.
TEST_F(KandorTest, AVelmacqBoardTakesItsOwnCommonBufferAndNoInterleaveBuffer) {
  SetParameter("PrototypeStatus", 1);
  SetParameter("CommonBufferSize", 0x2000);
  SetParameter("NumChannels", 9);
  StartVelmacqInstrument();
  EXPECT_EQ(kandor_->CommonBufferSize(), 0x8001000u);
  EXPECT_EQ(kandor_->Channels(), 4u) << "four analog channel slots bound the registry's count";
  // Block index 0 is the common buffer, and the third word of a block record is its length.
  const sReply common = Send(IOCTL_SCOPE_GET_BLOCK, Words({0}), 12);
  ASSERT_TRUE(common.ok);
  EXPECT_EQ(common.Word(2), 0x8001000u);
  EXPECT_EQ(Send(IOCTL_SCOPE_GET_INTERLEAVE_BUFFER, {}, 12).error, kInvalid);
}

TEST_F(KandorTest, NothingIsServedBeforeAControllerIsBound) {
  AddScope();
  AddAcquisition(false, 0);
  Start();
  EXPECT_FALSE(kandor_->Ready());
  // The bare number at the end gets the same answer as the named requests: a driver that is not
  // ready refuses a request whatever its code.
  for (DWORD code : {IOCTL_SCOPE_GET_VERSION, IOCTL_SCOPE_GET_BOARD_KIND, IOCTL_ACQ_POP_KEY,
                     IOCTL_DISPLAY_READ_TICKS, DWORD{0x222FFC}}) {
    const sReply r = Send(code, Words({0}), 4);
    EXPECT_EQ(r.error, kNotReady) << std::hex << code;
    EXPECT_EQ(r.returned, 0u);
  }
  AddController();
  Start();
  // One controller of the four expected is enough for requests to be served, although the buffers
  // still wait for the rest.
  EXPECT_TRUE(Send(IOCTL_SCOPE_GET_VERSION, {}, 0).ok);
}

TEST_F(KandorTest, RequestsOfTheDeviceInterface) {
  StartVelmacqInstrument();
  struct sCase {
    const char* name;
    DWORD code;
    std::vector<uint8_t> in;
    size_t out;
    DWORD error;
    // Null when the case checks no message.
    const char* trace;
  };
  // Channel 5 and -1 fail the range check, while channel 4 passes it and fails later because this
  // board has no logic buffers; the messages tell the two apart. For register requests the first
  // word is the slot and the second the offset. Slots run from 0 to 6: two boards and up to five
  // controllers, so with four controllers slot 6 is empty and slot 7 does not exist.
  const sCase cases[] = {
      {"channel 5", IOCTL_SCOPE_GET_CHANNEL_BUFFERS, Words({5}), 36, kInvalid,
       "Channel value is out of range"},
      {"channel -1", IOCTL_SCOPE_GET_CHANNEL_BUFFERS, Words({0xFFFFFFFF}), 36, kInvalid,
       "Channel value is out of range"},
      {"logic channels absent", IOCTL_SCOPE_GET_CHANNEL_BUFFERS, Words({4}), 36, kInvalid,
       "No Information for Display 1Pt Buffer"},
      {"short output", IOCTL_SCOPE_GET_CHANNEL_BUFFERS, Words({0}), 35, kInvalid,
       "Expected Output Size 36"},
      {"block past the list", IOCTL_SCOPE_GET_BLOCK, Words({1}), 12, kInvalid, nullptr},
      {"read slot 7", IOCTL_SCOPE_READ_REG8, Words({7, 0}), 1, kBadAddress, nullptr},
      {"read the empty slot", IOCTL_SCOPE_READ_REG32, Words({6, 0}), 4, kBadAddress, nullptr},
      {"read slot 1", IOCTL_SCOPE_READ_REG16, Words({1, 0}), 2, 0, nullptr},
      {"read past the space", IOCTL_SCOPE_READ_REG32, Words({2, 253}), 4, kBadAddress, nullptr},
      {"write past the space", IOCTL_SCOPE_WRITE_REG8, Words({0, 256, 1}), 0, kBadAddress, nullptr},
      {"interleave on Velmacq", IOCTL_SCOPE_GET_INTERLEAVE_BUFFER, {}, 12, kInvalid, nullptr},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases expect the same message, so an earlier case's text must not satisfy a later
    // one.
    ClearTrace();
    const sReply r = Send(c.code, c.in, c.out);
    EXPECT_EQ(r.error, c.error);
    if (c.error != 0) {
      EXPECT_EQ(r.returned, 0u);
    }
    if (c.trace != nullptr) {
      EXPECT_NE(TraceText().find(c.trace), std::string::npos);
    }
  }
}

TEST_F(KandorTest, BlocksAreAllocatedFoundAndFreedByTheirUserAddress) {
  StartVelmacqInstrument();
  // The count already includes the buffers made at the start, so the test compares against it and
  // not against zero.
  const size_t before = FirstController()->BlockCount();
  const sReply block = Send(IOCTL_SCOPE_ALLOC_BLOCK, Words({0x3000}), 12);
  ASSERT_TRUE(block.ok);
  ASSERT_NE(block.Word(0), 0u);
  EXPECT_EQ(block.Word(2), 0x3000u);
  // The whole length must resolve, not just the first byte of the user mapping.
  EXPECT_NE(dev::Resolve(block.Word(0), 0x3000), nullptr);
  EXPECT_EQ(FirstController()->BlockCount(), before + 1);

  // The common buffer holds index 0, so the first block allocated by request is found at index 1.
  const sReply found = Send(IOCTL_SCOPE_GET_BLOCK, Words({1}), 12);
  ASSERT_TRUE(found.ok);
  EXPECT_EQ(found.Word(0), block.Word(0));
  EXPECT_EQ(found.Word(1), block.Word(1));

  // An unknown address and an empty input both succeed without freeing anything, which the
  // unchanged count proves.
  EXPECT_TRUE(Send(IOCTL_SCOPE_FREE_BLOCK, Words({0xDEAD000}), 0).ok) << "unknown: nothing done";
  EXPECT_TRUE(Send(IOCTL_SCOPE_FREE_BLOCK, {}, 0).ok);
  EXPECT_EQ(FirstController()->BlockCount(), before + 1);

  // Freeing takes the block from the controller, ends its user mapping and removes its list entry;
  // the next three checks cover one effect each.
  ASSERT_TRUE(Send(IOCTL_SCOPE_FREE_BLOCK, Words({block.Word(0)}), 0).ok);
  EXPECT_EQ(FirstController()->BlockCount(), before);
  EXPECT_EQ(dev::Resolve(block.Word(0), 1), nullptr);
  EXPECT_EQ(Send(IOCTL_SCOPE_GET_BLOCK, Words({1}), 12).error, kInvalid);

  // A block the controller cannot give fails and leaves no entry.
  EXPECT_FALSE(Send(IOCTL_SCOPE_ALLOC_BLOCK, Words({0}), 12).ok);
  EXPECT_EQ(Send(IOCTL_SCOPE_GET_BLOCK, Words({1}), 12).error, kInvalid);
}

// The start goes on when the display buffers cannot be had. A later request must then fail like
// one for a channel without buffers, instead of mapping a block that was never given.
TEST_F(KandorTest, BuffersThatCouldNotBeAllocatedAreNeverMapped) {
  SetParameter("PrototypeStatus", 1);
  SetParameter("DisplayBufferSize", 0);  // the controller refuses blocks of no size
  StartVelmacqInstrument();
  ClearTrace();
  const sReply r = Send(IOCTL_SCOPE_GET_CHANNEL_BUFFERS, Words({0}), 36);
  EXPECT_EQ(r.error, kInvalid);
  EXPECT_EQ(r.returned, 0u);
  EXPECT_NE(TraceText().find("No Information for Display 1Pt Buffer"), std::string::npos);
}

TEST_F(KandorTest, TheDisplayPageIsMarkedAndMapped) {
  StartVelmacqInstrument();
  const sReply r = Send(IOCTL_SCOPE_GET_DISPLAY_PAGE, {}, 4);
  ASSERT_TRUE(r.ok);
  const auto* page = static_cast<const uint8_t*>(dev::Resolve(r.Word(0), 4096));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page[4095], 99);
  EXPECT_EQ(page[0], 0xCD);
  EXPECT_EQ(page[32], 1);
  // A short output is a bad address here, whereas the channel buffer request reports it as an
  // invalid parameter.
  EXPECT_EQ(Send(IOCTL_SCOPE_GET_DISPLAY_PAGE, {}, 3).error, kBadAddress);
}

// The shutdown a close runs, controller by controller, as written to each controller's window.
std::vector<cRecordingRegs::sWrite> ShutdownWrites(bool converters) {
  // Clock control: 0x02 set, 0x10 and 0x04 cleared (the byte reads back what was written).
  std::vector<cRecordingRegs::sWrite> w = {{0xA04, 0x02}, {0xA04, 0x02}, {0xA04, 0x02}};
  // The converter stop falls between two clock control writes. Its place matters because the
  // caller compares the sequences entry by entry.
  if (converters) w.insert(w.end(), {{0xA00, 0}});
  // 0x01 cleared; then the acquisition stopped, the DMA reset, 0x08 and 0x02 cleared ...
  w.insert(w.end(), {{0xA04, 0x02},
                     {0x944, 4}, {0xA0C, 1}, {0x948, 0}, {0xA04, 0x02}, {0xA04, 0x00},
                     {0x84C, 0}, {0xA01, 0}, {0xA07, 0}, {0xA05, 0},
                     {0x978, 0}, {0x979, 0}, {0x97B, 0xFF}, {0x97A, 0xFF}});
  // Restarting the converters is the last step; its three writes to 0xA00 give the 1, 0, 1 whose
  // spacing the timing test measures.
  if (converters) w.insert(w.end(), {{0x207, 1}, {0x204, 8}, {0xA00, 1}, {0xA00, 0}, {0xA00, 1}});
  // That makes 17 writes for a plain controller and 23 for the one with converters.
  return w;
}

TEST_F(KandorTest, ClosingAHandleShutsTheControllersDown) {
  StartVelmacqInstrument();
  // The converters were started as the buffers were made.
  const std::vector<cRecordingRegs::sWrite> start = regs_[0]->Writes();
  ASSERT_EQ(start.size(), 5u);
  EXPECT_EQ(start[4].offset, 0xA00u);
  // Without this the start's writes would be counted as part of the close.
  for (auto& r : regs_) r->ClearWrites();

  // The fixture's own handle stays open, so this shows that closing one handle shuts the
  // controllers down while another is still in use.
  dev::FileHandle other = dev::Open(seamName_);
  ASSERT_TRUE(other);
  dev::Close(other);
  for (size_t c = 0; c < regs_.size(); ++c) {
    SCOPED_TRACE(c);
    // Only the first controller drives the converters.
    const auto expected = ShutdownWrites(c == 0);
    const auto got = regs_[c]->Writes();
    // A length mismatch has to end the test here, since the loop indexes both sequences by the
    // same i.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].offset, expected[i].offset) << i;
      EXPECT_EQ(got[i].value, expected[i].value) << i;
    }
  }
  EXPECT_NE(TraceText().find("StopADCClocks"), std::string::npos);
}

// Waits for `done` with a watchdog of real time.
template <class F>
bool Eventually(F done) {
  // The deadline uses real time because a virtual clock stands still until the test advances it,
  // and a stuck condition would then hang the run.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST_F(KandorTest, TheConvertersRestartWithTwoWaitsOfFiveMilliseconds) {
  StartVelmacqInstrument();
  // Created after the instrument has started, so only the waits of the close need advancing by
  // hand.
  plat::clock::VirtualClock clock;
  regs_[0]->ClearWrites();
  // Keeps the values written to 0xA00, in order, so their number tells how far the close has come.
  auto converterWrites = [&] {
    std::vector<uint32_t> values;
    for (const auto& w : regs_[0]->Writes())
      if (w.offset == 0xA00) values.push_back(w.value);
    return values;
  };
  // The clock stop writes 0, the restart 1, then 0 after 5 ms and 1 after 5 more.
  std::thread closer([&] { dev::Close(file_); });
  // A failed check still lets the close finish.
  struct sFinish {
    std::thread& thread;
    plat::clock::VirtualClock& clock;
    // Destroying a joinable std::thread ends the process, so an early return from a failed
    // assertion must still join. After the normal join below this does nothing.
    ~sFinish() {
      if (!thread.joinable()) return;
      constexpr uint64_t kGenerousMs = 1000;
      clock.Advance(kGenerousMs);
      thread.join();
    }
  } finish{closer, clock};
  // The stop's 0 and the restart's first 1 come before any wait.
  ASSERT_TRUE(Eventually([&] { return converterWrites().size() == 2; }));
  // The closer must already be waiting when the time moves; an advance made earlier would not
  // count towards its 5 ms.
  ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
  clock.Advance(4);
  ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
  EXPECT_EQ(converterWrites().size(), 2u) << "still in the first wait";
  // 4 + 1 = 5 ms, so the first wait ends exactly here and the 0 is written.
  clock.Advance(1);
  ASSERT_TRUE(Eventually([&] { return converterWrites().size() == 3; }));
  EXPECT_EQ(converterWrites().back(), 0u);
  // The second wait starts afresh, so the same steps of 4 and 1 ms apply.
  ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
  clock.Advance(4);
  ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(1));
  EXPECT_EQ(converterWrites().size(), 3u) << "still in the second wait";
  clock.Advance(1);
  closer.join();
  // The other thread closed this handle, so the fixture must not keep it.
  file_ = {};
  EXPECT_EQ(converterWrites(), (std::vector<uint32_t>{0, 1, 0, 1}));
}

TEST_F(KandorTest, SlotsWithoutAWindowAreSkipped) {
  AddAcquisition(false, 0);
  // The first controller arrives without a register window and takes slot 2, the first slot after
  // the two boards.
  AddController(1, false);
  AddController(0);
  AddController(0);
  AddController(0);
  AddScope();
  Start();
  ASSERT_TRUE(kandor_->BuffersAllocated());
  // Seven slots of three words each make 84 bytes, so slot n begins at word 3 * n.
  const sReply slots = Send(IOCTL_SCOPE_GET_SLOT_MAPPINGS, {}, 84);
  ASSERT_TRUE(slots.ok);
  EXPECT_EQ(slots.Word(2 * 3), 0u) << "slot 2 has no window to map";
  EXPECT_NE(slots.Word(3 * 3), 0u);
  dev::Close(file_);
  file_ = {};
  // A controller behind the windowless one still gets its complete shutdown, without the converter
  // steps.
  EXPECT_EQ(regs_[1]->Writes().size(), ShutdownWrites(false).size());
}

TEST_F(KandorTest, AfterRemovalNoArrivalReachesTheDevice) {
  StartVelmacqInstrument();
  dev::Close(file_);
  file_ = {};
  ASSERT_EQ(manager_.QueryRemove(kandorNode_), kfw::STATUS_SUCCESS);
  ASSERT_EQ(manager_.Remove(kandorNode_), kfw::STATUS_SUCCESS);
  // Arrivals traced during the start would otherwise match the search below.
  ClearTrace();
  AddController();
  manager_.StartDevices();
  EXPECT_EQ(TraceText().find("Quillon Driver Installed"), std::string::npos);
}

struct sPowerUpKeyCase {
  const char* name;
  uint32_t key;
  bool dropsTheSetup;
};

class KandorPowerUpKeyTest : public KandorTest,
                             public ::testing::WithParamInterface<sPowerUpKeyCase> {};

// The rows sit on both edges of the accepted range: 1 and 31 count as keys, 0 means none is held
// and 32 is ignored.
const sPowerUpKeyCase kPowerUpKeyCases[] = {
    {"NoKey", 0, false}, {"FirstKey", 1, true}, {"LastKey", 31, true}, {"PastTheKeys", 32, false}};

TEST_P(KandorPowerUpKeyTest, AKeyHeldAtPowerUpDropsTheStoredSetupOnce) {
  // Offsets in the display board's memory that hold part of the stored setup; a dropped setup
  // reads back as zero there.
  constexpr uint32_t kMarks[] = {0x8C002C, 0x8C0030};
  StartVelmacqInstrument();
  for (uint32_t at : kMarks) display_->data()[at] = std::byte{0xAA};
  const uint32_t key = GetParam().key;
  // The driver finds the key code at this offset of the acquisition window, so it must be in place
  // before the first ticks request, which does the check.
  std::memcpy(acq_->data() + 0x14, &key, sizeof key);
  ASSERT_TRUE(Send(IOCTL_DISPLAY_READ_TICKS, {}, 4).ok);
  for (uint32_t at : kMarks)
    EXPECT_EQ(display_->data()[at], std::byte{GetParam().dropsTheSetup ? uint8_t{0} : uint8_t{0xAA}});

  // A key pressed later is no key held at power-up.
  for (uint32_t at : kMarks) display_->data()[at] = std::byte{0xAA};
  // Key 5 is inside the accepted range, so only the check being used up explains why the marks
  // survive. The NoKey row shows that finding no key uses it up too.
  const uint32_t later = 5;
  std::memcpy(acq_->data() + 0x14, &later, sizeof later);
  ASSERT_TRUE(Send(IOCTL_DISPLAY_READ_TICKS, {}, 4).ok);
  for (uint32_t at : kMarks) EXPECT_EQ(display_->data()[at], std::byte{0xAA});
}

INSTANTIATE_TEST_SUITE_P(Keys, KandorPowerUpKeyTest, ::testing::ValuesIn(kPowerUpKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kandor::test
