/*
 * Exercises the driver from both of its sides, the board's interrupts and the callers' requests.
 * For incoming words a test presets the status and enable registers, raises the line, flushes the
 * deferred work and pops the result with a control code; words are kept only once events have been
 * handed over. For outgoing bytes a request comes first, then the transmit interrupt is served and
 * the panel writes are read back from the log. Two derived fixtures repeat the incoming path with
 * other board layouts.
 */
#include <gtest/gtest.h>

#include <random>

#include "drivers/framework/nt_status.h"
#include "drivers/scope_ioctl.h"
#include "drivers/velmacq/tests/velmacq_fixture.h"
#include "platform/os/registry.h"

namespace velmacq::test {
namespace {

constexpr DWORD kInvalid = ERROR_INVALID_PARAMETER;

TEST_F(VelmacqTest, AKeyAndAnEventInOneInterruptDeliverOnlyTheFirstWord) {
  HandOverEvents();
  regs_->Set(kPanelIn, 0x55);
  // Both causes are enabled and pending before the line goes up, so a single run of the interrupt
  // routine sees them together.
  regs_->Set(kEnable, kIrqKey | kIrqBoardEvent);
  regs_->Set(kStatus, kIrqKey | kIrqBoardEvent);
  ASSERT_TRUE(line_->Raise());
  device_->FlushDeferred();

  const sReply first = Send(IOCTL_ACQ_POP_KEY, {}, 4);
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.Word(0), kEventWord);
  EXPECT_FALSE(Send(IOCTL_ACQ_POP_KEY, {}, 4).ok) << "the key byte came while the call was queued";
  EXPECT_EQ(device_->PanelWordsQueued(), 0u) << "the event's word is no key of the panel";
  // Set() is not logged, so this list holds only what the driver itself wrote to the status
  // register.
  EXPECT_EQ(regs_->WritesTo(kStatus), std::vector<uint32_t>{kIrqBoardEvent})
      << "the event is acknowledged where it is pending";
  EXPECT_TRUE(regs_->WritesTo(kRegBoardLatches).empty()) << "the board's latches stay";
  EXPECT_EQ(regs_->WritesTo(kPanelOut), (std::vector<uint32_t>{0x400, 0}));
  EXPECT_EQ(regs_->Word(kEnable), kIrqKey) << "the event interrupt is off, the key's on again";

  // The next interrupt delivers its word.
  regs_->Set(kStatus, kIrqKey);
  // The status had to be replaced first: in this plain register the acknowledge stays as a value
  // and clears nothing. With only the key cause pending, the key byte now gets the deferred call
  // to itself.
  ASSERT_TRUE(line_->Raise());
  device_->FlushDeferred();
  const sReply key = Send(IOCTL_ACQ_POP_KEY, {}, 4);
  ASSERT_TRUE(key.ok);
  EXPECT_EQ(key.Word(0), 0x55u);
  // Still 1 after the word was popped, so this counts the panel words put into the queue, not
  // those waiting in it.
  EXPECT_EQ(device_->PanelWordsQueued(), 1u);
}

TEST_F(VelmacqTest, TheTimerWordIsReadUntilItHoldsStill) {
  HandOverEvents();
  // The preset value never changes, so repeated reads agree at once. The latch log checked below
  // shows the layout's two values, 0 before the read and 1 after it.
  regs_->Set(kTimerValue, 0x1234);
  regs_->Set(kEnable, kIrqTimer | kIrqKey);
  regs_->Set(kStatus, kIrqTimer);
  ASSERT_TRUE(line_->Raise());
  device_->FlushDeferred();
  EXPECT_TRUE(timerEvent_->IsSet());
  const sReply r = Send(IOCTL_ACQ_POP_TIMER, {}, 4);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.Word(0), 0x1234u);
  EXPECT_EQ(regs_->WritesTo(kTimerLatch), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(regs_->Word(kEnable), kIrqKey) << "the timer interrupt waits to be enabled again";
  // The status still holds the timer bit, but the enable register is down to the key bit, so
  // status & enable is 0 and the routine must disclaim the interrupt. On a shared line it may
  // belong to another device.
  EXPECT_FALSE(line_->Raise()) << "status without its enable bit is not the board's";
}

TEST_F(VelmacqTest, OtherBoardBitsAreEventsAndSwitchThemselvesOff) {
  HandOverEvents();
  // Bits 3 and 17 are both enabled but only 17 is pending. The handler must clear the enable of
  // the cause that fired and leave bit 3 alone.
  regs_->Set(kEnable, (1u << 3) | (1u << 17));
  regs_->Set(kStatus, 1u << 17);
  ASSERT_TRUE(line_->Raise());
  device_->FlushDeferred();
  const sReply r = Send(IOCTL_ACQ_POP_KEY, {}, 4);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.Word(0), kEventWord);
  EXPECT_EQ(regs_->Word(kEnable), 1u << 3);
}

TEST_F(VelmacqTest, LedsSendTheirLatchByte) {
  struct sCase {
    const char* name;
    DWORD code;
    uint8_t index;
    std::vector<uint8_t> bytes;
  };
  // The cases build on each other, so their order matters. LED 39 is bit 8 of latch 1, giving
  // 0x18; LED 4 adds bit 1 for 0x19; darkening 39 leaves 0x11. LED 42 is bit 4 of latch 10, giving
  // 0xA4.
  const sCase cases[] = {
      {"39 alone in latch 1", IOCTL_ACQ_SET_LED, 39, {0x18}},
      {"4 beside 39", IOCTL_ACQ_SET_LED, 4, {0x19}},
      {"39 dark again", IOCTL_ACQ_CLEAR_LED, 39, {0x11}},
      {"the first", IOCTL_ACQ_SET_LED, 0, {0x01}},
      {"the last", IOCTL_ACQ_SET_LED, 42, {0xA4}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    regs_->ClearWrites();
    ASSERT_TRUE(Send(c.code, {c.index}, 0).ok);
    Service();
    EXPECT_EQ(PanelBytes(), c.bytes);
    // PanelBytes() skips writes that form no pair, so the number of writes is checked as well to
    // show that nothing else went out.
    EXPECT_EQ(regs_->WritesTo(kPanelOut).size(), 2 * c.bytes.size()) << "b | 0x100, then b";
    EXPECT_EQ(regs_->Word(kEnable) & kIrqTransmit, 0u) << "the transmit interrupt went off";
  }
  EXPECT_TRUE(device_->LedLit(4));
  EXPECT_FALSE(device_->LedLit(39));
}

TEST_F(VelmacqTest, LedIndicesPastTheTableAreRefused) {
  // 43 is the first index past the table. 128 and 255 would turn into -128 and -1 if the index
  // byte were read as signed.
  for (int index : {43, 44, 128, 255}) {
    SCOPED_TRACE(index);
    regs_->ClearWrites();
    EXPECT_EQ(Send(IOCTL_ACQ_SET_LED, {static_cast<uint8_t>(index)}, 0).error, kInvalid);
    EXPECT_EQ(Send(IOCTL_ACQ_CLEAR_LED, {static_cast<uint8_t>(index)}, 0).error, kInvalid);
    // Sending needs the transmit interrupt, so an untouched enable register shows that no byte was
    // queued.
    EXPECT_TRUE(regs_->WritesTo(kEnable).empty()) << "nothing is sent";
  }
  // An empty input carries no index and is refused the same way.
  EXPECT_EQ(Send(IOCTL_ACQ_SET_LED, {}, 0).error, kInvalid);
}

TEST_F(VelmacqTest, PanelCommandsSendTheirBytes) {
  std::vector<uint8_t> reset = {0xC2, 0xE5};
  // After the two command bytes, one dark byte follows for each latch, 0x00, 0x10 and so on up to
  // 0xB0, which makes 14 bytes in all.
  for (uint8_t latch = 0; latch < 12; ++latch) reset.push_back(static_cast<uint8_t>(latch << 4));
  struct sCase {
    const char* name;
    DWORD code;
    std::vector<uint8_t> bytes;
  };
  const sCase cases[] = {
      {"panel reset", IOCTL_ACQ_PANEL_INIT, reset},
      {"revision", IOCTL_ACQ_SEND_PANEL_REVISION, {0xE0}},
      {"identity", IOCTL_ACQ_SEND_PANEL_ID, {0xE9}},
      {"power state", IOCTL_ACQ_SEND_PANEL_POWER_STATE, {0xE8}},
      {"start keys", IOCTL_ACQ_START_KEYS, {0xE1}},
      {"panel debug", IOCTL_ACQ_PANEL_DEBUG, {0xE0, 0xE9, 0xE8}},
  };
  // Gives the panel reset a lit LED to darken. Its byte is sent off here so that it does not
  // appear in the first case's log.
  ASSERT_TRUE(Send(IOCTL_ACQ_SET_LED, {5}, 0).ok);
  Service();
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    regs_->ClearWrites();
    ASSERT_TRUE(Send(c.code, {}, 0).ok);
    Service();
    EXPECT_EQ(PanelBytes(), c.bytes);
  }
  EXPECT_FALSE(device_->LedLit(5)) << "the reset darkened every latch";
}

TEST_F(VelmacqTest, TheQueuesHoldTwoHundredWords) {
  HandOverEvents();
  // The words are numbered so that order and loss both show: 0x100 to 0x1C7 must come out, and the
  // last one, 0x1C8, is dropped. A full queue thus loses the newest word and keeps the older ones.
  for (uint32_t i = 0; i < 201; ++i) device_->KeyMessage(0x100 + i);
  EXPECT_EQ(device_->DroppedWords(), 1u);
  for (uint32_t i = 0; i < 200; ++i) {
    const sReply r = Send(IOCTL_ACQ_POP_KEY, {}, 4);
    ASSERT_TRUE(r.ok) << i;
    EXPECT_EQ(r.Word(0), 0x100 + i);
  }
  // Discards earlier output, so the search below sees only what this one failed pop prints.
  ClearTrace();
  EXPECT_EQ(Send(IOCTL_ACQ_POP_KEY, {}, 4).error, kInvalid) << "the 201st was lost";
  EXPECT_EQ(TraceText().find("empty"), std::string::npos) << "an empty key queue is silent";
  EXPECT_EQ(Send(IOCTL_ACQ_POP_TIMER, {}, 4).error, kInvalid);
  EXPECT_NE(TraceText().find("Attempt to access empty timer queue"), std::string::npos);
  device_->TimerMessage(9);
  // A refused pop must leave the word in the queue. Only one timer word was put in, so the
  // full-size pop that follows can succeed only if it is still there.
  EXPECT_EQ(Send(IOCTL_ACQ_POP_TIMER, {}, 3).error, kInvalid) << "no room for the word";
  EXPECT_TRUE(Send(IOCTL_ACQ_POP_TIMER, {}, 4).ok);
}

TEST_F(VelmacqTest, WordsWithoutEventsAreDropped) {
  // The words are handed straight to the message functions, without an interrupt, and no events
  // have been given to the driver yet. They must not turn up in a later pop.
  device_->KeyMessage(1);
  device_->TimerMessage(2);
  EXPECT_FALSE(Send(IOCTL_ACQ_POP_KEY, {}, 4).ok);
  EXPECT_FALSE(Send(IOCTL_ACQ_POP_TIMER, {}, 4).ok);
}

TEST_F(VelmacqTest, OnlyEventsAreTakenAndTheEarlierOnesStay) {
  HandOverEvents();
  const auto other = plat::Event::Create(false, false);
  struct sCase {
    const char* name;
    std::vector<uint8_t> in;
  };
  // The last case pairs a real event with a value that is none: one bad half must refuse the whole
  // request.
  const sCase cases[] = {
      {"short", {1, 2, 3, 4}},
      {"no events", Words({0, 0})},
      {"a value that is no event", Words({dev::EventHandleValue(other), 0x7777})},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Send(IOCTL_ACQ_SET_EVENTS, c.in, 0).error, kInvalid);
  }
  device_->KeyMessage(3);
  EXPECT_TRUE(keyEvent_->IsSet()) << "the events handed over first still serve";
  EXPECT_FALSE(other->IsSet());
}

TEST_F(VelmacqTest, TraceKeyboardComesFromTheRegistry) {
  HandOverEvents();
  // The driver reads TraceKeyboard when it is started, so the start is sent once before the value
  // is written and again after it. A changed value has no effect until the next start.
  ASSERT_TRUE(Send(IOCTL_LOWER_START, {}, 0).ok);
  ClearTrace();
  device_->KeyMessage(0x2A);
  EXPECT_EQ(TraceText().find("Key Msg"), std::string::npos);

  plat::reg::Key k;
  ASSERT_EQ(plat::reg::Key::Create(plat::reg::Hive::LocalMachine,
                                   "System\\CurrentControlSet\\Services\\Velmacq\\Parameters",
                                   KEY_ALL_ACCESS, &k),
            ERROR_SUCCESS);
  k.SetDword("TraceKeyboard", 1);
  ASSERT_TRUE(Send(IOCTL_LOWER_START, {}, 0).ok);
  // The same word as before, with no pop in between, which also brings out the duplicate message
  // checked below.
  device_->KeyMessage(0x2A);
  EXPECT_NE(TraceText().find("Key Msg 0x2A"), std::string::npos);
  EXPECT_NE(TraceText().find("Duplicate Key Event"), std::string::npos);
}

TEST_F(VelmacqTest, StartResetsThePanelAndTurnsKeysOn) {
  ASSERT_TRUE(Send(IOCTL_LOWER_START, {}, 0).ok);
  EXPECT_NE(regs_->Word(kEnable) & kIrqKey, 0u);
  Service();
  // The panel reset alone: two command bytes and twelve latch bytes.
  EXPECT_EQ(PanelBytes().size(), 14u);
  ASSERT_TRUE(Send(IOCTL_ACQ_DISABLE_KEYS, {}, 0).ok);
  EXPECT_EQ(regs_->Word(kEnable) & kIrqKey, 0u);
  regs_->ClearWrites();
  ASSERT_TRUE(Send(IOCTL_ACQ_ENABLE_KEYS, {}, 0).ok);
  EXPECT_NE(regs_->Word(kEnable) & kIrqKey, 0u);
  // Turning the keys on writes the same pair to the panel register as the driver writes after an
  // interrupt with a key in it.
  EXPECT_EQ(regs_->WritesTo(kPanelOut), (std::vector<uint32_t>{0x400, 0}));
}

// The interrupt routine changes the enable register too: a request changes it only with the
// routine held off (at the interrupt's level). A routine run on another processor between a
// request's read and its write would see its change undone: a key interrupt it had switched off
// and on again stayed off, and the front panel's keys with it.
TEST_F(VelmacqTest, RequestsChangeTheInterruptEnablesWithTheRoutineHeldOff) {
  struct sCase {
    const char* name;
    DWORD code;
    std::vector<uint8_t> in;
  };
  const sCase cases[] = {
      {"start", IOCTL_LOWER_START, {}},
      {"LED on", IOCTL_ACQ_SET_LED, {5}},
      {"LED off", IOCTL_ACQ_CLEAR_LED, {5}},
      {"panel reset", IOCTL_ACQ_PANEL_INIT, {}},
      {"identity", IOCTL_ACQ_SEND_PANEL_ID, {}},
      {"keys off", IOCTL_ACQ_DISABLE_KEYS, {}},
      {"keys on", IOCTL_ACQ_ENABLE_KEYS, {}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    regs_->ClearWrites();
    ASSERT_TRUE(Send(c.code, c.in, 0).ok);
    // The log covers reads as well as writes, so both halves of a read-modify-write of the enable
    // register are checked.
    const std::vector<kfw::KIRQL> levels = regs_->LevelsAt(kEnable);
    EXPECT_FALSE(levels.empty()) << "the request changes an enable";
    // Device interrupts run above DISPATCH_LEVEL, so at that level the routine could still cut in
    // between the read and the write.
    for (const kfw::KIRQL level : levels) EXPECT_GT(level, kfw::DISPATCH_LEVEL);
    // Sends the queued panel bytes so that the transmit interrupt is off again and the next
    // request has an enable to change. The levels were copied before this, so the accesses made
    // here are not judged.
    Service();
  }
}

TEST_F(VelmacqTest, TheMemoryControllersCodesAreNotServed) {
  // The last two values are the first and last configuration codes of the other boards. 0x22300C
  // and 0x223404 are not in the list because this board answers them with requests of its own.
  for (DWORD code : {IOCTL_LOWER_ALLOC_DMA, IOCTL_LOWER_FREE_USER_DMA, 0x22340Cu, 0x223420u}) {
    EXPECT_EQ(Send(code, Words({0x1000, 0}), 16).error, kInvalid) << std::hex << code;
  }
}

TEST_F(VelmacqTest, AfterStopRequestsTouchNoWindow) {
  dev::Close(file_);
  // Cleared so that TearDown() does not close the handle a second time if an assertion below ends
  // the test early.
  file_.reset();
  ASSERT_EQ(manager_.QueryStop(0), kfw::STATUS_SUCCESS);
  ASSERT_EQ(manager_.Stop(0), kfw::STATUS_SUCCESS);
  ASSERT_EQ(manager_.Start(0), kfw::STATUS_SUCCESS);
  // Started again, the window is back.
  file_ = dev::Open(kfw::SeamNameForLink("Velmacq" + std::to_string(0)));
  // The name is built with unit 0, which need not be this device's, so a failed open skips the
  // rest instead of failing.
  if (!file_) GTEST_SKIP() << "another stack holds the first name";
  EXPECT_TRUE(Send(IOCTL_ACQ_SET_LED, {1}, 0).ok);
  EXPECT_TRUE(device_->Window().Present());
}

TEST_F(VelmacqTest, RandomRequestsGetDefinedAnswers) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(104);
  std::vector<DWORD> codes;
  // The three ranges hold 18, 9 and 9 codes, including values that have no name in scope_ioctl.h.
  for (DWORD c = 0x222800; c <= 0x222844; c += 4) codes.push_back(c);
  for (DWORD c = 0x223000; c <= 0x223020; c += 4) codes.push_back(c);
  for (DWORD c = 0x223400; c <= 0x223420; c += 4) codes.push_back(c);
  for (DWORD code : codes) {
    // Steps of 9 and 11 give 15 input and 12 output sizes, 180 requests for each code and 6480 in
    // all. They include empty buffers and many lengths that are no multiple of four.
    for (size_t in = 0; in <= 128; in += 9) {
      for (size_t out = 0; out <= 128; out += 11) {
        std::vector<uint8_t> bytes(in);
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        const sReply r = Send(code, bytes, out);
        // Whatever the answer, the driver must not report more bytes than the caller gave room
        // for.
        EXPECT_LE(r.returned, out);
        if (!r.ok) {
          EXPECT_TRUE(r.error == kInvalid || r.error == kfw::kErrorInvalidAddress);
        }
      }
    }
    // Lets the panel bytes queued by these requests go out before the next code starts.
    Service();
  }
}

// A board that gates its events by their causes' own enables (the TolviAcq board): its event is
// delivered whatever bit 9 of the enable register holds, and that bit is left as it is.
constexpr sBoardLayout GatedByBoard() {
  // Only this one flag differs from the Velmacq layout, so a different outcome can come from
  // nothing else.
  sBoardLayout l = kVelmacqLayout;
  l.eventsGatedByBoard = true;
  return l;
}
// Layout() returns a reference, so the layout has to be an object that outlives the call.
constexpr sBoardLayout kGatedLayout = GatedByBoard();

class EventsGatedByBoardTest : public VelmacqTest {
 protected:
  const sBoardLayout& Layout() const override { return kGatedLayout; }
};

TEST_F(EventsGatedByBoardTest, EveryEventIsDeliveredAndNoEnableIsCleared) {
  HandOverEvents();
  // Runs with the event's enable bit off and then on. Two events follow each other in both cases,
  // so an enable lost in handling the first would show up at the second.
  for (const uint32_t enable : {kIrqKey, kIrqKey | kIrqBoardEvent}) {
    for (int event = 0; event < 2; ++event) {
      regs_->Set(kEnable, enable);
      regs_->Set(kStatus, kIrqBoardEvent);
      ASSERT_TRUE(line_->Raise()) << "enable " << enable << " event " << event;
      device_->FlushDeferred();
      const sReply r = Send(IOCTL_ACQ_POP_KEY, {}, 4);
      ASSERT_TRUE(r.ok);
      EXPECT_EQ(r.Word(0), kEventWord);
      EXPECT_EQ(regs_->Word(kEnable), enable) << "the board's own enable stays";
    }
  }
}

// The Terrazo build: byte registers of its own, no event acknowledge, its own timer latch values.
class TerrazoTest : public VelmacqTest {
 protected:
  // These offsets repeat those in kTerrazoLayout, where panel input and output share one register.
  static constexpr uint32_t kTerrazoEnable = 0xA50000, kTerrazoStatus = 0xA50004,
                            kTerrazoPanel = 0xA58010, kTerrazoTimer = 0xA58000,
                            kTerrazoLatch = 0xA58008;
  const sBoardLayout& Layout() const override { return kTerrazoLayout; }
  // The highest register used is at 0xA58010, so the window has to reach beyond it.
  size_t WindowSize() const override { return 0xA60000; }
};

TEST_F(TerrazoTest, ItsOwnRegistersCarryTheSameInterrupts) {
  EXPECT_EQ(std::u16string(device_->LinkName().View()).find(u"Terrazo"), 12u);
  HandOverEvents();
  regs_->Set(kTerrazoPanel, 0x66);
  regs_->Set(kTerrazoTimer, 0x4321);
  regs_->Set(kTerrazoEnable, kIrqKey | kIrqTimer | (1u << 4));
  // Bit 4 stands for a board event here. The key is enabled but not pending, so its enable must
  // survive this interrupt.
  regs_->Set(kTerrazoStatus, kIrqTimer | (1u << 4));
  ASSERT_TRUE(line_->Raise());
  device_->FlushDeferred();
  EXPECT_EQ(regs_->WritesTo(kTerrazoLatch), (std::vector<uint32_t>{0, 0x10000}));
  EXPECT_EQ(regs_->Word(kTerrazoEnable), kIrqKey) << "the timer and the event switched off";
  EXPECT_TRUE(regs_->WritesTo(kRegBoardLatches).empty());
  // Unlike a key and an event, a timer and an event from one interrupt both arrive, because they
  // are popped from separate queues.
  sReply r = Send(IOCTL_ACQ_POP_KEY, {}, 4);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.Word(0), kEventWord);
  r = Send(IOCTL_ACQ_POP_TIMER, {}, 4);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.Word(0), 0x4321u);

  // The enable register still holds the key bit from the first interrupt, so only the status needs
  // setting. The byte comes from the panel register preset above.
  regs_->Set(kTerrazoStatus, kIrqKey);
  ASSERT_TRUE(line_->Raise());
  device_->FlushDeferred();
  r = Send(IOCTL_ACQ_POP_KEY, {}, 4);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.Word(0), 0x66u);

  regs_->ClearWrites();
  ASSERT_TRUE(Send(IOCTL_ACQ_SET_LED, {39}, 0).ok);
  regs_->Set(kTerrazoStatus, kIrqTransmit);
  // Service() works on the Velmacq register offsets, so the transmit interrupt is served by hand
  // here. The loop ends once the driver switches the enable off, or after ten tries.
  for (int i = 0; i < 10 && (regs_->Word(kTerrazoEnable) & kIrqTransmit) != 0; ++i) line_->Raise();
  // This board takes the byte in a single write, without the 0x100 pair that PanelBytes() looks
  // for, so the raw log is compared. LED 39 alone in latch 1 gives (1 << 4) | 8 = 0x18.
  EXPECT_EQ(regs_->WritesTo(kTerrazoPanel), std::vector<uint32_t>{0x18}) << "one byte, as it is";
}

}  // namespace
}  // namespace velmacq::test
