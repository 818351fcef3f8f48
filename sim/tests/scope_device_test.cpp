/*
 * Sends control requests to a scope device by its registered name and checks the replies against
 * what the device object itself shows. The main fixture creates, registers and opens one device
 * per test. Send turns each request into a success flag, error, byte count and output bytes. Tests
 * that need key words first hand over two events and start the boards. They then inject keys or
 * raise board events on the device object, and pop the resulting words through requests. The last
 * fixture starts with no device, because it tests registration from the configuration file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "platform/device/mmio.h"
#include "platform/device/physical.h"
#include "platform/device/region.h"
#include "platform/os/config.h"
#include "platform/os/sync.h"
#include "platform/os/win_error.h"
#include "sim/driver_status.h"
#include "sim/registration.h"
#include "sim/scope_device.h"
#include "testing/temp_root.h"

namespace scope_device_test {

namespace dev = plat::device;
using vantor::testing::TempRootTest;

constexpr DWORD kInvalid = ERROR_INVALID_PARAMETER;
// The contract table expects this error from refused peeks and pokes, and from short buffers for
// the shared page, board kind and id word. Its other refusals give kInvalid, except for the
// allocation of zero bytes.
constexpr DWORD kBadAddress = sim::kErrorInvalidAddress;
const DWORD kNoResources = sim::ErrorFromStatus(kfw::STATUS_INSUFFICIENT_RESOURCES);

// Each test gets its own device, so queued words, lit LEDs and poked bytes don't carry over from
// one test to the next. The device is reached both through the open file and through the shared
// pointer, which lets a test compare a reply with the state behind it.
class ScopeDeviceTest : public TempRootTest {
 protected:
  // The order matters: the name can be opened only once the device is registered under it. Each
  // ASSERT ends the setup at the first failure, so later steps never work on a missing device.
  void SetUp() override {
    sim::sSimConfig c{"velmar", 21, 6, "SIM0000001"};
    device = sim::ScopeDevice::Create(c);
    ASSERT_TRUE(device);
    ASSERT_TRUE(dev::Register(kScopeDeviceName, device));
    file = dev::Open(kScopeDeviceName);
    ASSERT_TRUE(file);
  }
  // This also runs when SetUp stopped early, hence the check on the file. The file is closed
  // before its name is unregistered.
  void TearDown() override {
    if (file) dev::Close(file);
    dev::Unregister(kScopeDeviceName);
  }

  // A request: TRUE/FALSE, the error when it failed, and the bytes returned.
  struct sReply {
    bool ok;
    DWORD error;
    // Holds 0xFFFF if the request left the count unwritten.
    DWORD returned;
    std::vector<uint8_t> out;
  };
  // An empty input or a zero outSize is sent as a null pointer with length 0. The output is zeroed
  // first, so bytes the device didn't write read as 0. The reply keeps all outSize bytes even when
  // fewer were returned, so callers must look at returned to know how many count.
  sReply Send(DWORD code, std::vector<uint8_t> in, size_t outSize) {
    sReply r{};
    r.out.assign(outSize, 0);
    // A start value that no table row expects: a request that returns nothing must really write 0
    // here to pass.
    DWORD n = 0xFFFF;
    // Clears any error left by an earlier call, so the one read after a failure belongs to this
    // request.
    plat::SetLastError(0);
    r.ok = dev::Control(file, code, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()),
                        outSize ? r.out.data() : nullptr, static_cast<DWORD>(outSize), &n) != 0;
    r.error = r.ok ? 0 : plat::GetLastError();
    r.returned = n;
    return r;
  }
  // Packs the words one after the other in the machine's own byte order, 4 bytes each: Words({0,
  // 0x40, 7}) gives 12 bytes, with the 7 at offset 8.
  static std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> v(words.size() * 4);
    size_t i = 0;
    for (uint32_t w : words) std::memcpy(v.data() + 4 * i++, &w, 4);
    return v;
  }
  // The index counts words, not bytes: index 2 reads bytes 8 to 11. The vector must hold at least
  // 4 * (index + 1) bytes, as nothing is checked here. The copy avoids reading a word through a
  // pointer that may be misaligned.
  static uint32_t WordAt(const std::vector<uint8_t>& v, size_t index) {
    uint32_t w;
    std::memcpy(&w, v.data() + 4 * index, 4);
    return w;
  }
  // Passes the two events as handle values, timer first and key second, then starts the boards.
  // Tests call this before they inject keys, since no key word is taken without events. A failed
  // ASSERT here leaves only this helper; the calling test carries on.
  void HandOverEvents() {
    timerEvent = plat::Event::Create(false, false);
    keyEvent = plat::Event::Create(false, false);
    const auto handles = Words({dev::EventHandleValue(timerEvent), dev::EventHandleValue(keyEvent)});
    ASSERT_TRUE(Send(IOCTL_ACQ_SET_EVENTS, handles, 0).ok);
    ASSERT_TRUE(Send(IOCTL_SCOPE_START_ALL, {}, 0).ok);
  }

  std::shared_ptr<sim::ScopeDevice> device;
  dev::FileHandle file;
  // The fixture keeps its own references to both events, so a test can watch them and can also
  // tell when the device has let go of one.
  std::shared_ptr<plat::Event> timerEvent;
  std::shared_ptr<plat::Event> keyEvent;
};

// The pairs are written as plain numbers where possible, which anchors the mapping that
// kNoResources is computed with.
TEST(DriverStatus, EachStatusHasItsWindowsError) {
  EXPECT_EQ(sim::ErrorFromStatus(sim::STATUS_SUCCESS), ERROR_SUCCESS);
  EXPECT_EQ(sim::ErrorFromStatus(sim::STATUS_INVALID_PARAMETER), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(sim::ErrorFromStatus(0xC0000141), 487u);
  EXPECT_EQ(sim::ErrorFromStatus(0xC0000183), 1117u);
  EXPECT_EQ(sim::ErrorFromStatus(0xC0000001), ERROR_GEN_FAILURE);
}

// Every code with too short and with ample buffers, and the bad arguments that matter.
TEST_F(ScopeDeviceTest, ContractTable) {
  struct Case {
    const char* what;
    DWORD code;
    std::vector<uint8_t> in;
    size_t outSize;
    DWORD error;  // 0: succeeds
    // Compared only for rows that succeed.
    DWORD returned;
  };
  const std::vector<uint8_t> none;
  // All rows run in this order on one device, so a row sees what earlier rows left behind. The
  // sizes follow from the records: 28 bytes are 7 slots of one word, 36 are 3 buffers of three
  // words, and a "short" row is usually one byte less. In "poke past the space", a 4-byte write at
  // 253 would cover offsets 253 to 256. LED numbers are accepted as a single byte or as a whole
  // word.
  const Case cases[] = {
      {"version", IOCTL_SCOPE_GET_VERSION, none, 0, 0, 0},
      {"slots", IOCTL_SCOPE_GET_SLOT_ADDRESSES, none, 28, 0, 28},
      {"slots, long", IOCTL_SCOPE_GET_SLOT_ADDRESSES, none, 64, 0, 28},
      {"slots, short", IOCTL_SCOPE_GET_SLOT_ADDRESSES, none, 27, kInvalid, 0},
      {"slot mappings", IOCTL_SCOPE_GET_SLOT_MAPPINGS, none, 84, 0, 84},
      {"slot mappings, short", IOCTL_SCOPE_GET_SLOT_MAPPINGS, none, 83, kInvalid, 0},
      {"start", IOCTL_SCOPE_START_ALL, none, 0, 0, 0},
      {"channel 0", IOCTL_SCOPE_GET_CHANNEL_BUFFERS, Words({0}), 72, 0, 36},
      {"channel 3", IOCTL_SCOPE_GET_CHANNEL_BUFFERS, Words({3}), 36, 0, 36},
      {"channel 4 has no buffers", IOCTL_SCOPE_GET_CHANNEL_BUFFERS, Words({4}), 36, kInvalid, 0},
      {"channel 5", IOCTL_SCOPE_GET_CHANNEL_BUFFERS, Words({5}), 36, kInvalid, 0},
      {"channel -1", IOCTL_SCOPE_GET_CHANNEL_BUFFERS, Words({0xFFFFFFFF}), 36, kInvalid, 0},
      {"channel, short out", IOCTL_SCOPE_GET_CHANNEL_BUFFERS, Words({0}), 35, kInvalid, 0},
      {"channel, short in", IOCTL_SCOPE_GET_CHANNEL_BUFFERS, {0, 0, 0}, 36, kInvalid, 0},
      {"block 0", IOCTL_SCOPE_GET_BLOCK, Words({0}), 12, 0, 12},
      {"block past the end", IOCTL_SCOPE_GET_BLOCK, Words({1}), 12, kInvalid, 0},
      {"block, short out", IOCTL_SCOPE_GET_BLOCK, Words({0}), 11, kInvalid, 0},
      {"block, short in", IOCTL_SCOPE_GET_BLOCK, {0}, 12, kInvalid, 0},
      {"shared page", IOCTL_SCOPE_GET_DISPLAY_PAGE, none, 4, 0, 4},
      {"shared page, short", IOCTL_SCOPE_GET_DISPLAY_PAGE, none, 3, kBadAddress, 0},
      {"kind", IOCTL_SCOPE_GET_BOARD_KIND, none, 4, 0, 4},
      {"kind, short", IOCTL_SCOPE_GET_BOARD_KIND, none, 3, kBadAddress, 0},
      {"id word", IOCTL_SCOPE_GET_BOARD_FLAGS, none, 2, 0, 2},
      {"id word, long", IOCTL_SCOPE_GET_BOARD_FLAGS, none, 8, 0, 2},
      {"id word, short", IOCTL_SCOPE_GET_BOARD_FLAGS, none, 1, kBadAddress, 0},
      {"no interleave buffer", IOCTL_SCOPE_GET_INTERLEAVE_BUFFER, none, 12, kInvalid, 0},
      {"poke slot 0", IOCTL_SCOPE_WRITE_REG32, Words({0, 0x40, 7}), 0, 0, 0},
      {"poke, short", IOCTL_SCOPE_WRITE_REG8, Words({0, 0x40}), 0, kBadAddress, 0},
      {"poke slot 7", IOCTL_SCOPE_WRITE_REG16, Words({7, 0x40, 7}), 0, kBadAddress, 0},
      {"poke past the space", IOCTL_SCOPE_WRITE_REG32, Words({0, 253, 7}), 0, kBadAddress, 0},
      {"peek slot 1", IOCTL_SCOPE_READ_REG16, Words({1, 0x40}), 2, 0, 2},
      {"peek slot 7", IOCTL_SCOPE_READ_REG8, Words({7, 0}), 1, kBadAddress, 0},
      {"peek empty slot 6", IOCTL_SCOPE_READ_REG32, Words({6, 0}), 4, kBadAddress, 0},
      {"peek, short out", IOCTL_SCOPE_READ_REG32, Words({0, 0}), 3, kBadAddress, 0},
      {"peek, short in", IOCTL_SCOPE_READ_REG32, {0, 0, 0, 0}, 4, kBadAddress, 0},
      {"persistence 1", IOCTL_DISPLAY_PERSISTENCE, Words({1}), 0, 0, 0},
      {"persistence 3", IOCTL_DISPLAY_PERSISTENCE, Words({3, 0x10000, 1, 32}), 0, 0, 0},
      {"persistence 3, short", IOCTL_DISPLAY_PERSISTENCE, Words({3}), 0, kInvalid, 0},
      {"persistence 6", IOCTL_DISPLAY_PERSISTENCE, Words({6}), 0, kInvalid, 0},
      {"persistence, none", IOCTL_DISPLAY_PERSISTENCE, none, 0, kInvalid, 0},
      {"area", IOCTL_DISPLAY_AREA, Words({0, 400, 0, 1000}), 0, 0, 0},
      {"area, short", IOCTL_DISPLAY_AREA, Words({0, 400}), 0, kInvalid, 0},
      {"stopped", IOCTL_DISPLAY_STOPPED, none, 0, 0, 0},
      {"running", IOCTL_DISPLAY_RUNNING, none, 0, 0, 0},
      {"frame period", IOCTL_DISPLAY_READ_TICKS, none, 4, 0, 4},
      {"frame period, short", IOCTL_DISPLAY_READ_TICKS, none, 2, kInvalid, 0},
      {"colour 20", IOCTL_DISPLAY_COLOUR, Words({0x00FFFFFF, 0}), 0, 0, 0},
      {"colour 20, short", IOCTL_DISPLAY_COLOUR, Words({0}), 0, kInvalid, 0},
      {"display timer, empty", IOCTL_DISPLAY_READ_TIMER, none, 4, kInvalid, 0},
      {"LED 0", IOCTL_ACQ_SET_LED, {0}, 0, 0, 0},
      {"LED 42 as a bit number", IOCTL_ACQ_CLEAR_LED, Words({42}), 0, 0, 0},
      {"LED 43", IOCTL_ACQ_SET_LED, {43}, 0, kInvalid, 0},
      {"LED, no index", IOCTL_ACQ_SET_LED, none, 0, kInvalid, 0},
      {"pop timer, empty", IOCTL_ACQ_POP_TIMER, none, 4, kInvalid, 0},
      {"pop key, empty", IOCTL_ACQ_POP_KEY, none, 4, kInvalid, 0},
      {"pop key, short", IOCTL_ACQ_POP_KEY, none, 2, kInvalid, 0},
      {"events, short", IOCTL_ACQ_SET_EVENTS, Words({1}), 0, kInvalid, 0},
      {"events, not events", IOCTL_ACQ_SET_EVENTS, Words({0x1234, 0x5678}), 0, kInvalid, 0},
      {"display events, not events", IOCTL_DISPLAY_SET_EVENTS, Words({0, 0}), 0, kInvalid, 0},
      {"panel revision", IOCTL_ACQ_SEND_PANEL_REVISION, none, 0, 0, 0},
      {"panel init", IOCTL_ACQ_PANEL_INIT, none, 0, 0, 0},
      {"start keys", IOCTL_ACQ_START_KEYS, none, 0, 0, 0},
      {"keys off", IOCTL_ACQ_DISABLE_KEYS, none, 0, 0, 0},
      {"keys on", IOCTL_ACQ_ENABLE_KEYS, none, 0, 0, 0},
      {"backlight is not served", 0x222418, none, 0, kInvalid, 0},
      {"unknown code", 0x222FFC, Words({1, 2, 3}), 64, kInvalid, 0},
      {"alloc block", IOCTL_SCOPE_ALLOC_BLOCK, Words({0x1000}), 12, 0, 12},
      {"alloc block, short out", IOCTL_SCOPE_ALLOC_BLOCK, Words({0x1000}), 11, kInvalid, 0},
      {"alloc block of nothing", IOCTL_SCOPE_ALLOC_BLOCK, Words({0}), 12, kNoResources, 0},
      {"free an unknown block", IOCTL_SCOPE_FREE_BLOCK, Words({0x1234}), 0, 0, 0},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's text
  // names the one that failed.
  for (const Case& c : cases) {
    const sReply r = Send(c.code, c.in, c.outSize);
    EXPECT_EQ(r.ok, c.error == 0) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
    if (r.ok) {
      EXPECT_EQ(r.returned, c.returned) << c.what;
    }
  }
}

TEST_F(ScopeDeviceTest, RecordsDescribeTheBoards) {
  const sReply slots = Send(IOCTL_SCOPE_GET_SLOT_ADDRESSES, {}, 28);
  // Window size expected for each slot; 0 marks an empty slot, whose address must be 0 too.
  const size_t sizes[7] = {0x10000, 0x2000000, 0x1000, 0x1000, 0x1000, 0x1000, 0};
  for (size_t s = 0; s < 7; ++s) {
    const uint32_t a = WordAt(slots.out, s);
    if (sizes[s] == 0) {
      EXPECT_EQ(a, 0u) << s;
      continue;
    }
    EXPECT_GT(a, 0x400000u) << s;  // never taken for missing hardware
    // Together these two checks pin the exact size: the whole window resolves, and one byte more
    // does not.
    EXPECT_NE(dev::Resolve(a, sizes[s]), nullptr) << s;
    EXPECT_EQ(dev::Resolve(a, sizes[s] + 1), nullptr) << s;
  }
  EXPECT_EQ(dev::Resolve(WordAt(slots.out, 1), 1), device->DisplayWindow().data());

  // The reply is three records of three words: address, bus address and size. For buffer b they
  // are words 3b, 3b + 1 and 3b + 2, so the last buffer's size is word 8.
  const sReply channel = Send(IOCTL_SCOPE_GET_CHANNEL_BUFFERS, Words({2}), 72);
  const uint32_t expected[3] = {0x80000, 0x100000, 0x200004};
  for (size_t b = 0; b < 3; ++b) {
    EXPECT_EQ(WordAt(channel.out, 3 * b + 2), expected[b]) << b;
    // The board reaches the buffer by its bus address.
    EXPECT_EQ(dev::ResolvePhysical(WordAt(channel.out, 3 * b + 1), expected[b]),
              dev::Resolve(WordAt(channel.out, 3 * b), expected[b]))
        << b;
    // Needed besides the comparison above, which would also hold if both lookups gave null.
    EXPECT_NE(dev::Resolve(WordAt(channel.out, 3 * b), expected[b]), nullptr) << b;
  }
  // A block record has the same three words: address, bus address and size.
  const sReply block = Send(IOCTL_SCOPE_GET_BLOCK, Words({0}), 12);
  EXPECT_EQ(WordAt(block.out, 2), 0x8001000u);
  EXPECT_NE(dev::Resolve(WordAt(block.out, 0), 0x8001000), nullptr);
  EXPECT_EQ(dev::ResolvePhysical(WordAt(block.out, 1), 0x8001000),
            dev::Resolve(WordAt(block.out, 0), 0x8001000));

  const sReply page = Send(IOCTL_SCOPE_GET_DISPLAY_PAGE, {}, 4);
  // The reply holds only the page's address; its contents are read through that address. The
  // lookup asks for all 4096 bytes, so the read of the last byte below stays within what was
  // resolved.
  const auto* p = static_cast<const uint8_t*>(dev::Resolve(WordAt(page.out, 0), 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0xCD);
  uint32_t startWord;
  std::memcpy(&startWord, p + 32, 4);
  EXPECT_EQ(startWord, 1u);
  EXPECT_EQ(p[4095], 99);

  EXPECT_EQ(WordAt(Send(IOCTL_SCOPE_GET_BOARD_KIND, {}, 4).out, 0), 1u);
  const sReply id = Send(IOCTL_SCOPE_GET_BOARD_FLAGS, {}, 2);
  // The id comes back low byte first: 0x98 and 0x01 give 0x98 | 0x01 << 8 = 0x198.
  EXPECT_EQ(id.out[0] | id.out[1] << 8, 0x198);
  EXPECT_EQ(WordAt(Send(IOCTL_DISPLAY_READ_TICKS, {}, 4).out, 0), 33333u);
}

// The word is stored low byte first, so offset 0x11 holds 0xC3. The one-byte poke replaces just
// that byte: 0xA1B2C3D4 becomes 0xA1B255D4. Slot 3 still reads 0, which shows that the 3 in 0x302
// didn't pick the slot.
TEST_F(ScopeDeviceTest, PokedConfigurationBytesArePeekedBack) {
  ASSERT_TRUE(Send(IOCTL_SCOPE_WRITE_REG32, Words({2, 0x10, 0xA1B2C3D4}), 0).ok);
  ASSERT_TRUE(Send(IOCTL_SCOPE_WRITE_REG8, Words({0x302, 0x11, 0x55}), 0).ok);  // low byte: slot 2
  const sReply r = Send(IOCTL_SCOPE_READ_REG32, Words({2, 0x10}), 4);
  EXPECT_EQ(WordAt(r.out, 0), 0xA1B255D4u);
  EXPECT_EQ(WordAt(Send(IOCTL_SCOPE_READ_REG32, Words({3, 0x10}), 4).out, 0), 0u);
}

TEST_F(ScopeDeviceTest, LedsFollowSetAndClear) {
  ASSERT_TRUE(Send(IOCTL_ACQ_SET_LED, {39}, 0).ok);
  ASSERT_TRUE(Send(IOCTL_ACQ_SET_LED, Words({5}), 0).ok);
  EXPECT_TRUE(device->LedLit(39));
  EXPECT_TRUE(device->LedLit(5));
  EXPECT_FALSE(device->LedLit(4));
  ASSERT_TRUE(Send(IOCTL_ACQ_CLEAR_LED, {39}, 0).ok);
  EXPECT_FALSE(device->LedLit(39));
  EXPECT_TRUE(device->LedLit(5));
  // A refused index must not reach the panel either: the byte list checked next has three entries,
  // one for each accepted change.
  EXPECT_FALSE(Send(IOCTL_ACQ_SET_LED, {255}, 0).ok);
  // Each change reached the panel as its latch byte, sent from the board's transmit interrupt.
  EXPECT_EQ(device->PanelBytes(), (std::vector<uint8_t>{0x18, 0x1A, 0x12}));
  // The init turns the LEDs off and adds 14 bytes to the three already sent; the list is not
  // restarted. Index 3 is therefore the first byte of the init.
  ASSERT_TRUE(Send(IOCTL_ACQ_PANEL_INIT, {}, 0).ok);
  EXPECT_FALSE(device->LedLit(5));
  const std::vector<uint8_t> panel = device->PanelBytes();
  // An ASSERT, because the lines below index into the list.
  ASSERT_EQ(panel.size(), 3u + 14u);
  EXPECT_EQ(panel[3], 0xC2);
  EXPECT_EQ(panel[4], 0xE5);
  EXPECT_EQ(panel.back(), 0xB0);
}

// Every word has a different value, so a lost, repeated or swapped one shows at its position.
// Nothing is popped until the queue is full. After 200 pops the queue must be empty again, which
// shows that the refused word was not kept.
TEST_F(ScopeDeviceTest, KeyQueueHolds200WordsAndPopsThemInOrder) {
  HandOverEvents();
  for (uint32_t i = 0; i < 200; ++i) EXPECT_TRUE(device->InjectKey(0x100 + i)) << i;
  EXPECT_FALSE(device->InjectKey(0xDEAD));  // the 201st is lost, counted
  EXPECT_EQ(device->DroppedWords(), 1u);
  EXPECT_TRUE(keyEvent->IsSet());
  for (uint32_t i = 0; i < 200; ++i) {
    const sReply r = Send(IOCTL_ACQ_POP_KEY, {}, 4);
    ASSERT_TRUE(r.ok) << i;
    EXPECT_EQ(WordAt(r.out, 0), 0x100 + i);
  }
  EXPECT_EQ(Send(IOCTL_ACQ_POP_KEY, {}, 4).error, kInvalid);
}

TEST_F(ScopeDeviceTest, ABoardEventReachesTheKeyQueueThroughTheDriversInterruptRoutine) {
  HandOverEvents();
  using Regs = sim::cVelmarBoardRegs;
  // Returns a pointer into the board's window, not a value, since this test both reads and writes
  // registers.
  auto reg = [&](uint32_t offset) {
    return reinterpret_cast<volatile uint32_t*>(device->AcquisitionWindow().data() + offset);
  };
  // Set before the interrupt and compared after it: handling the event must leave these latch bits
  // as they were.
  const uint32_t latches = 0x200 | 0x10 | 0x40 | 0x80;
  plat::mmio::Store(reg(Regs::kRegLatches), latches);
  device->VelmarRegisters().board->RaiseBoardEvent(Regs::kStatusFanFailure);
  // The event is raised while its interrupt is still to be enabled. Clearing keyEvent here means
  // the wait below can only be met by a signal that comes after this point.
  keyEvent->Reset();
  // Ors the bit into the current value, so that interrupts already enabled stay on.
  plat::mmio::Store(reg(Regs::kRegInterruptEnable),
                    plat::mmio::Load(reg(Regs::kRegInterruptEnable)) | Regs::kIrqBoardEvent);
  constexpr DWORD kWatchdogMs = 10000;
  // Waits with a limit, so a word that is never delivered fails the test instead of hanging it.
  ASSERT_EQ(plat::WaitFor(keyEvent, kWatchdogMs), WAIT_OBJECT_0);
  const sReply r = Send(IOCTL_ACQ_POP_KEY, {}, 4);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(WordAt(r.out, 0), Regs::kEventWord);
  EXPECT_EQ(plat::mmio::Load(reg(Regs::kRegLatches)), latches);
  EXPECT_EQ(plat::mmio::Load(reg(Regs::kRegInterruptStatus)) & Regs::kIrqBoardEvent, 0u);
  EXPECT_EQ(plat::mmio::Load(reg(Regs::kRegInterruptEnable)) & Regs::kIrqBoardEvent, 0u)
      << "the event interrupt switched off until it is enabled again";
}

TEST_F(ScopeDeviceTest, AKeyIsTakenAndAcknowledgedByTheDriversInterruptRoutine) {
  HandOverEvents();
  using Board = sim::cAcquisitionBoard;
  // Reads the register at once and returns its value, unlike the pointer of the same name in the
  // test before.
  auto reg = [&](uint32_t offset) {
    return plat::mmio::Load(
        reinterpret_cast<volatile uint32_t*>(device->AcquisitionWindow().data() + offset));
  };
  // The registers are checked straight after this call with no wait, so the interrupt must have
  // been handled by the time it returns.
  ASSERT_TRUE(device->InjectKey(0x2A));
  EXPECT_EQ(reg(Board::kRegInterruptStatus) & Board::kIrqKey, 0u)
      << "acknowledged at the panel port";
  EXPECT_EQ(reg(Board::kRegInterruptEnable) & Board::kIrqKey, Board::kIrqKey) << "and on again";
  const sReply r = Send(IOCTL_ACQ_POP_KEY, {}, 4);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(WordAt(r.out, 0), 0x2Au);
}

// The instrument switches the timer's interrupt on and off through its mapping of the window (a
// read-modify-write of the enable register) on a thread of its own while keys come in: every key
// is taken. None finds the key interrupt left off by a read made while the driver's interrupt
// routine had switched it off for the while it works.
TEST_F(ScopeDeviceTest, KeysAreTakenWhileTheInstrumentSwitchesTheTimersInterrupt) {
  HandOverEvents();
  using Board = sim::cAcquisitionBoard;
  auto* enable = reinterpret_cast<volatile uint32_t*>(device->AcquisitionWindow().data() +
                                                      Board::kRegInterruptEnable);
  std::atomic<bool> stop{false};
  // Each line is a separate load and store, so the driver's routine can run between the two. That
  // gap is what this thread is here to provoke.
  std::thread timer([&] {
    while (!stop) {
      plat::mmio::Store(enable, plat::mmio::Load(enable) | Board::kIrqTimer);
      plat::mmio::Store(enable, plat::mmio::Load(enable) & ~Board::kIrqTimer);
    }
  });
  constexpr int kKeys = 20000;
  int taken = 0;
  // The loop ends at the first key not taken, leaving the count short of kKeys. Each key is popped
  // at once, so the 200-word queue never fills and can't be the reason for a refusal. The check
  // inside is an EXPECT because leaving the test here would destroy a thread that is still
  // joinable, which ends the program.
  while (taken < kKeys && device->InjectKey(0x2A)) {
    ++taken;
    EXPECT_TRUE(Send(IOCTL_ACQ_POP_KEY, {}, 4).ok);
  }
  stop = true;
  timer.join();
  EXPECT_EQ(taken, kKeys);
}

// A board event that becomes pending in the same interrupt as a key takes the driver's one
// deferred word: the key is lost, and the panel is told so rather than that it arrived. The next
// key, with the event's interrupt off, arrives.
TEST_F(ScopeDeviceTest, AKeyDisplacedByABoardEventInTheSameInterruptIsReportedLost) {
  HandOverEvents();
  using Regs = sim::cVelmarBoardRegs;
  auto* enable = reinterpret_cast<volatile uint32_t*>(device->AcquisitionWindow().data() +
                                                      Regs::kRegInterruptEnable);
  // The event's interrupt is enabled before the event is raised, so that the event can share the
  // interrupt that the key causes.
  plat::mmio::Store(enable, plat::mmio::Load(enable) | Regs::kIrqBoardEvent);
  // Pending on the board: it reaches the interrupt status at the interrupt routine's first read.
  device->VelmarRegisters().board->RaiseBoardEvent(Regs::kStatusFanFailure);
  EXPECT_FALSE(device->InjectKey(0x2A)) << "the event's word was delivered in the key's place";
  EXPECT_TRUE(device->InjectKey(0x2B));
  std::vector<uint32_t> words;
  // Pops until a request fails, which is how an empty queue shows. The expected list proves both
  // halves: the event's word came first, and 0x2A is nowhere in it.
  for (sReply r = Send(IOCTL_ACQ_POP_KEY, {}, 4); r.ok; r = Send(IOCTL_ACQ_POP_KEY, {}, 4))
    words.push_back(WordAt(r.out, 0));
  EXPECT_EQ(words, (std::vector<uint32_t>{Regs::kEventWord, 0x2B}));
}

// A key injected while keys are off is dropped, not held back: after they are on again, the first
// word popped is 2, not 1.
TEST_F(ScopeDeviceTest, KeysOffStopsKeyWords) {
  HandOverEvents();
  ASSERT_TRUE(Send(IOCTL_ACQ_DISABLE_KEYS, {}, 0).ok);
  EXPECT_FALSE(device->InjectKey(1));
  ASSERT_TRUE(Send(IOCTL_ACQ_ENABLE_KEYS, {}, 0).ok);
  EXPECT_TRUE(device->InjectKey(2));
  EXPECT_EQ(WordAt(Send(IOCTL_ACQ_POP_KEY, {}, 4).out, 0), 2u);
}

TEST_F(ScopeDeviceTest, RefusedEventsKeepThoseSetBefore) {
  HandOverEvents();
  // Neither value belongs to an event. The key injected next must still set the first keyEvent, so
  // the refusal left the earlier pair in use.
  EXPECT_FALSE(Send(IOCTL_ACQ_SET_EVENTS, Words({0xABCD, 0xABCE}), 0).ok);
  EXPECT_TRUE(device->InjectKey(7));
  EXPECT_TRUE(keyEvent->IsSet());
  // Events replaced: the earlier ones are released.
  std::weak_ptr<plat::Event> oldKey = keyEvent;
  auto t2 = plat::Event::Create(false, false);
  auto k2 = plat::Event::Create(false, false);
  ASSERT_TRUE(Send(IOCTL_ACQ_SET_EVENTS,
                   Words({dev::EventHandleValue(t2), dev::EventHandleValue(k2)}), 0).ok);
  // Drops the test's own reference. The weak pointer can only expire now if the device has also
  // released the replaced event.
  keyEvent.reset();
  EXPECT_TRUE(oldKey.expired());
}

// The boards are started here, so the missing events alone are the reason the key is refused. The
// failed pop shows that nothing was queued either.
TEST_F(ScopeDeviceTest, NoKeyWordsBeforeEventsAreHandedOver) {
  ASSERT_TRUE(Send(IOCTL_SCOPE_START_ALL, {}, 0).ok);
  EXPECT_FALSE(device->InjectKey(1));
  EXPECT_EQ(Send(IOCTL_ACQ_POP_KEY, {}, 4).error, kInvalid);
}

TEST_F(ScopeDeviceTest, RequestsOfAnyLengthAndContentNeverCrashIt) {
  std::vector<uint8_t> junk(300);
  // Steps by 37 modulo 256, so the first 256 bytes all differ: 11, 48, 85, 122 and so on.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 37 + 11);
  // In a Windows control code the lowest two bits are the transfer method, so a step of 4 goes to
  // the next function number with the method unchanged. That makes 533 codes with six lengths
  // each, 3198 requests to one device, served or not.
  for (DWORD code = 0x222000; code <= 0x222850; code += 4) {
    for (size_t len : {size_t{0}, size_t{1}, size_t{3}, size_t{7}, size_t{13}, size_t{300}}) {
      // The same length is used for input and output; 0 sends null for both. The reply is ignored,
      // since only surviving the request counts here.
      Send(code, std::vector<uint8_t>(junk.begin(), junk.begin() + len), len);
    }
  }
  SUCCEED();
}

// Separate from ScopeDeviceTest, whose setup would already have registered a device under the
// name.
class ScopeRegistrationTest : public TempRootTest {};

// Three outcomes are told apart: with no board set there is no device and no error text, a model
// that isn't accepted gives no device but an error text, and a valid setup gives a device that can
// be opened.
TEST_F(ScopeRegistrationTest, RegistersOnlyWhenTheBoardIsSet) {
  std::string error;
  EXPECT_FALSE(sim::RegisterScopeDevice(error));
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(dev::Open(kScopeDeviceName));

  root.WriteFile("platform.conf", "sim.board = velmar\nsim.model = 99\n");
  // The file is read again only on request, so each rewrite needs this before the next
  // registration.
  plat::config::Reload();
  EXPECT_FALSE(sim::RegisterScopeDevice(error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(dev::Open(kScopeDeviceName));

  root.WriteFile("platform.conf", "sim.board = velmar\nsim.model = 21\nsim.revision = 2\n");
  plat::config::Reload();
  auto device = sim::RegisterScopeDevice(error);
  ASSERT_TRUE(device) << error;
  // Revision 2 gives 0x98, where the other fixture's revision 6 gives 0x198, so the configured
  // revision does reach the device.
  EXPECT_EQ(device->IdWord(), 0x98);
  auto f = dev::Open("\\\\.\\SCOPE0");
  EXPECT_TRUE(f);
  // Closed before the device is unregistered, the same order as in the other fixture's TearDown.
  dev::Close(f);
  sim::UnregisterScopeDevice();
}

}  // namespace scope_device_test
