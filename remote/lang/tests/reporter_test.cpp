/*
 * Checks the reporter, which queues errors with optional texts and carries status events up to a
 * status byte, and the tee, which passes reports on to several reporters. A report takes a code
 * and, depending on it, queues a number, sets an event bit whose enabled summary reaches the
 * stream's status byte, and calls the error hook. Reads and status clearing take this state away
 * again, so the order of calls in a test decides what it expects.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/lang/testing/test_tree.h"

namespace {

class Reporter : public ::testing::Test {
 protected:
  void SetUp() override {
    mm = pxl_create_memmgr(0, 0, 0, 0);
    stream = pxl_testing::CreateSpollStream(mm);
    r = pxl_create_reporter(mm, pxl_standard_reporter_config());
    ASSERT_NE(r, nullptr);
    // The stream holds the status byte, so the tests can look at it directly once it is attached
    // as a component. The hook's user value carries the address of the vector that collects the
    // reported numbers.
    r->set_component(r, "stream", stream);
    r->set_notify(r, "errorNotify", reinterpret_cast<pxl_fn>(OnError),
                  reinterpret_cast<intptr_t>(&notified));
  }
  void TearDown() override {
    r->destroy(r);
    pxl_testing::DestroySpollStream(stream);
    mm->destroy(mm);
  }
  static void OnError(sPxlReporter*, int16_t number, intptr_t user) {
    reinterpret_cast<std::vector<int>*>(user)->push_back(number);
  }
  std::pair<int, std::string> Read(int size = 256) {
    // The filler characters and the number 99 make a missing write show up. The size includes the
    // terminator, so Read(4) gives three characters and the NUL.
    std::vector<char> text(static_cast<size_t>(size) + 1, '#');
    int16_t number = 99;
    r->read_error(r, size, &number, text.data());
    return {number, text.data()};
  }
  uint16_t Event(pxl_register reg) {
    uint16_t v = 0;
    EXPECT_EQ(r->read_event(r, reg, &v), 0);
    return v;
  }

  pxl_memmgr* mm;
  pxl_testing::SpollStream* stream;
  sPxlReporter* r;
  std::vector<int> notified;
};

TEST_F(Reporter, EmptyQueueReadsNoError) {
  EXPECT_EQ(Read(), (std::pair<int, std::string>{0, "No error"}));
  EXPECT_EQ(Read(4), (std::pair<int, std::string>{0, "No "}));
  EXPECT_TRUE(notified.empty());
}

TEST_F(Reporter, ThirtyOneErrorsKeepTwentyNineAndTheOverflow) {
  // Even rounds report -11, read back as -222, and odd ones -32, read back as -113. The queue
  // holds 30 entries and the last is given up for the overflow mark, so errors 0 to 28 survive.
  for (int i = 0; i < 31; ++i) r->report(r, i % 2 ? -32 : -11);
  int16_t count = 0;
  r->error_count(r, &count);
  EXPECT_EQ(count, 30);
  for (int i = 0; i < 29; ++i) EXPECT_EQ(Read().first, i % 2 ? -113 : -222) << i;
  EXPECT_EQ(Read(), (std::pair<int, std::string>{-350, "Queue overflow"}));
  EXPECT_EQ(Read().first, 0);
  // The standard-event register has the bits of all 31 errors; every error was notified.
  EXPECT_EQ(Event(PXL_REG_ESR), (1 << 5) | (1 << 4));
  ASSERT_EQ(notified.size(), 32u);  // 31 errors, then 0 when reading emptied the queue
  EXPECT_EQ(notified.back(), 0);
}

TEST_F(Reporter, ExplanatoryTextsReadBackWithTheirErrors) {
  r->reportf(r, -32, "%s", ":FOO<Err>");
  r->report(r, -11);
  r->reportf(r, -11, "value %d", 7);
  EXPECT_EQ(Read(), (std::pair<int, std::string>{-113, "Undefined header;:FOO<Err>"}));
  EXPECT_EQ(Read(), (std::pair<int, std::string>{-222, "Data out of range"}));
  // Size 20 leaves room for 19 characters: 17 of the message, the semicolon and the first letter
  // of the text "value 7".
  EXPECT_EQ(Read(20), (std::pair<int, std::string>{-222, "Data out of range;v"}));
  // A text longer than 80 characters is not kept; the texts already queued lose theirs.
  r->reportf(r, -32, "%s", "first");
  EXPECT_EQ(r->reportf(r, -11, "%s", std::string(81, 'x').c_str()), 1);
  EXPECT_EQ(Read(), (std::pair<int, std::string>{-113, "Undefined header"}));
  EXPECT_EQ(Read(), (std::pair<int, std::string>{-222, "Data out of range"}));
  // Both calls return 1, but the one with the long text still queued its error, while a null
  // format queues nothing.
  EXPECT_EQ(r->reportf(r, -11, nullptr), 1);
  EXPECT_EQ(Read().first, 0);
}

TEST_F(Reporter, TextRingWrapsAndReportsWhatDidNotFit) {
  // 80-character texts: six fit the 511-byte ring, later ones wrap around its end.
  for (int round = 0; round < 3; ++round) {
    // A text is 79 letters for its place and a digit for its round, so one left over from an
    // earlier round would be noticed. Six texts take 480 of the 511 bytes; a seventh would bring
    // them to 560.
    for (int i = 0; i < 8; ++i) {
      std::string text(79, static_cast<char>('a' + i));
      text += static_cast<char>('0' + round);
      r->reportf(r, -32, "%s", text.c_str());
    }
    for (int i = 0; i < 8; ++i) {
      auto e = Read();
      std::string want(79, static_cast<char>('a' + i));
      want += static_cast<char>('0' + round);
      // The last two errors of a round are still queued, with a fixed note in place of the text
      // that found no room.
      if (i < 6) {
        EXPECT_EQ(e.second, "Undefined header;" + want) << round << " " << i;
      } else {
        EXPECT_EQ(e.second, "Undefined header;(Not enough room for explanatory text)") << i;
      }
    }
  }
}

TEST_F(Reporter, InstrumentMessagesAndEvents) {
  // 137 is queued under the standard number -221, 6 keeps its own number and 500 leaves no entry,
  // so the third read finds the queue empty.
  r->report(r, 137);
  r->report(r, 6);
  r->report(r, 500);  // no table entry: ignored
  EXPECT_EQ(Read(), (std::pair<int, std::string>{-221, "Settings conflict"}));
  EXPECT_EQ(Read(), (std::pair<int, std::string>{6, "M6.Message"}));
  EXPECT_EQ(Read().first, 0);
  EXPECT_STREQ(r->text_of(r, 0), "No error");
  EXPECT_STREQ(r->text_of(r, -16), "Program mnemonic too long");
  EXPECT_EQ(r->text_of(r, 299), nullptr);
  EXPECT_EQ(r->standard_number(r, -52), -223);
  EXPECT_EQ(r->standard_number(r, -104), 0);
  EXPECT_TRUE(r->is_command_error(r, -43));
  EXPECT_FALSE(r->is_command_error(r, -11));
  EXPECT_FALSE(r->is_command_error(r, 137));
  EXPECT_TRUE(r->is_control_code(r, -96));
  EXPECT_TRUE(r->is_control_code(r, -105));
  EXPECT_FALSE(r->is_control_code(r, -106));
  EXPECT_EQ(pxl_reporter_code_of_number(pxl_standard_reporter_config(), -221), 137);
  EXPECT_EQ(pxl_reporter_code_of_number(pxl_standard_reporter_config(), -999), -78);
}

TEST_F(Reporter, EventsClimbToTheStatusByte) {
  r->report(r, 299);  // OPC: ESR bit 0
  EXPECT_EQ(stream->status_byte, 0x20);
  EXPECT_EQ(Event(PXL_REG_ESR), 1);
  EXPECT_EQ(stream->status_byte, 0);
  // With the enable cleared, the event is still latched in ESR but not summarised. That is why
  // setting the enable again brings 0x20 back without a new report.
  r->set_enable(r, PXL_REG_ESR, 0);
  r->report(r, 299);
  EXPECT_EQ(stream->status_byte, 0);  // not enabled: no summary
  r->set_enable(r, PXL_REG_ESR, 1);
  EXPECT_EQ(stream->status_byte, 0x20);  // enabling propagates at once
  for (int code = 319; code <= 322; ++code) r->report(r, code);
  EXPECT_EQ(stream->status_byte, 0x20 | 0x80);
  EXPECT_EQ(Event(PXL_REG_OVLR), 0xF);
  // 0xFF without bit 6 (0x40) is 0xBF. Although that bit cannot be enabled, it appears when the
  // status byte is read below, because enabled bits are set.
  r->set_enable(r, PXL_REG_STB, 0xFF);
  EXPECT_EQ(stream->enable, 0xBF);  // the service request bit belongs to the stream
  uint16_t v = 0;
  r->get_enable(r, PXL_REG_STB, &v);
  EXPECT_EQ(v, 0xBF);
  EXPECT_EQ(Event(PXL_REG_STB), 0x20 | 0x80 | 0x40);
  r->clear_status(r);
  EXPECT_EQ(stream->status_byte, 0);
  EXPECT_EQ(Event(PXL_REG_OPER), 0);
}

TEST_F(Reporter, ErrorAvailableBitFollowsTheQueue) {
  r->report(r, -32);
  EXPECT_EQ(stream->status_byte & 0x04, 0x04);
  Read();
  EXPECT_EQ(stream->status_byte & 0x04, 0);
  r->report(r, -32);
  r->clear_status(r);
  EXPECT_EQ(stream->status_byte, 0);
  // Emptying the queue, whether by a read or by clearing status, sends the hook a 0 after the
  // error's number.
  EXPECT_EQ(notified, (std::vector<int>{-113, 0, -113, 0}));
}

TEST_F(Reporter, RegistersWithoutFilterLatchNothing) {
  uint16_t v = 0;
  r->get_ptr(r, PXL_REG_9, &v);
  EXPECT_EQ(v, 0);
  r->set_ptr(r, PXL_REG_MTER, 0x3F);
  r->report(r, 312);  // mask error: MTER bit 1
  EXPECT_EQ(stream->status_byte, 0x80);
  EXPECT_EQ(Event(PXL_REG_MTER), 2);
  // Transition filters decide which condition changes become events.
  sPxlReporter* rr = r;
  EXPECT_EQ(rr->set_ntr(rr, PXL_REG_TER, 1), 0);
  rr->get_ntr(rr, PXL_REG_TER, &v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(rr->get_condition(rr, PXL_REG_TER, &v), 0);
  EXPECT_EQ(v, 0);
}

TEST_F(Reporter, RefusesForeignRegistersAndNames) {
  // The two definitions made in this test differ in one field, 3 against 99, and both are refused
  // with -78, so a small number there is not enough to be accepted.
  sPxlRegisterDef foreign = {0, 0, nullptr, 0, 3, 0};
  uint16_t v;
  EXPECT_EQ(r->set_enable(r, &foreign, 1), -78);
  EXPECT_EQ(r->read_event(r, &foreign, &v), -78);
  sPxlRegisterDef out_of_range = {0, 0, nullptr, 0, 99, 0};
  EXPECT_EQ(r->get_condition(r, &out_of_range, &v), -78);
  EXPECT_EQ(r->set_component(r, "other", nullptr), -78);
  EXPECT_EQ(r->get_component(r, "stream"), stream);
  EXPECT_EQ(r->set_notify(r, "other", nullptr, 0), -78);
  EXPECT_EQ(r->get_notify(r, "other", nullptr), nullptr);
  EXPECT_EQ(r->reserved2[0](r), -56);
  EXPECT_EQ(r->version(r), 312);
}

// The error hook may take locks another thread holds while it waits for this reporter: the hook
// is called once the reporter's lock is free, so another thread reaches the reporter meanwhile.
struct sReachability {
  std::vector<int> numbers;
  int unreachable = 0;
  // Joined after the action: a reach that waits for a lock the hook's caller holds ends then.
  std::vector<std::future<void>> reaches;
};

// Acts as a hook whose work depends on another thread. That thread asks for the error count; if
// the hook's caller still held the lock, the call could not return, and the timed wait counts it
// as unreachable instead of hanging the test.
void ReachFromAnotherThread(sPxlReporter* r, int16_t number, intptr_t user) {
  auto* seen = reinterpret_cast<sReachability*>(user);
  seen->numbers.push_back(number);
  // The future is stored because one from std::async waits for its thread when destroyed; a local
  // one would block inside the hook.
  seen->reaches.push_back(std::async(std::launch::async, [r] {
    int16_t count = 0;
    r->error_count(r, &count);
  }));
  if (seen->reaches.back().wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    ++seen->unreachable;
}

TEST_F(Reporter, TheErrorHookRunsWithTheReporterFree) {
  struct Case {
    const char* what;
    void (*act)(sPxlReporter*);
    std::vector<int> numbers;
  } cases[] = {
      {"an error", [](sPxlReporter* q) { q->report(q, -11); }, {-222}},
      {"an error with its text", [](sPxlReporter* q) { q->reportf(q, -32, "%s", ":X"); }, {-113}},
      {"the read that empties the queue",
       [](sPxlReporter* q) {
         q->report(q, -11);
         int16_t n;
         char text[64];
         q->read_error(q, sizeof text, &n, text);
       },
       {-222, 0}},
      {"clear status",
       [](sPxlReporter* q) {
         q->report(q, -11);
         q->clear_status(q);
       },
       {-222, 0}},
  };
  for (const Case& c : cases) {
    sReachability seen;
    // Old errors are cleared before the new hook is set, so a 0 for emptying the queue is not
    // recorded in seen.
    r->clear_status(r);
    r->set_notify(r, "errorNotify", reinterpret_cast<pxl_fn>(ReachFromAnotherThread),
                  reinterpret_cast<intptr_t>(&seen));
    c.act(r);
    // Destroying the futures waits for their threads, which can finish now that the action has
    // returned.
    seen.reaches.clear();
    EXPECT_EQ(seen.numbers, c.numbers) << c.what;
    EXPECT_EQ(seen.unreachable, 0) << c.what;
    // The user value points at seen, which ends with this round, so the hook has to be removed
    // first.
    r->set_notify(r, "errorNotify", nullptr, 0);
  }
}

TEST(ReporterCreation, VersionChecksAndFailedAllocations) {
  pxl_memmgr* mm = pxl_create_memmgr(0, 0, 0, 0);
  sPxlReporterConfig other = *pxl_standard_reporter_config();
  // The outcomes fit a comparison of the hundreds: the reporter's version is 312, 399 shares its 3
  // and is accepted, 412 does not and is refused.
  other.version_value = 412;
  EXPECT_EQ(pxl_create_reporter(mm, &other), nullptr);
  other.version_value = 399;
  sPxlReporter* r = pxl_create_reporter(mm, &other);
  ASSERT_NE(r, nullptr);
  r->destroy(r);
  EXPECT_EQ(pxl_create_reporter(nullptr, &other), nullptr);
  EXPECT_EQ(pxl_create_reporter(mm, nullptr), nullptr);

  // Every allocation that can fail leaves nothing behind (the sanitizer checks for leaks).
  struct Failing {
    // The manager must stay the first member: the allocators receive a pointer to it and cast that
    // back to the whole Failing.
    pxl_memmgr m;
    int left;
  };
  // The counter is the number of allocations that succeed, so the loop moves the failure from the
  // first allocation onwards. Once the count suffices, a reporter is made and destroyed.
  for (int allow = 0; allow < 20; ++allow) {
    Failing f{*mm, allow};
    f.m.allocate = [](pxl_memmgr* m, size_t size) -> void* {
      auto* fm = reinterpret_cast<Failing*>(m);
      if (fm->left-- <= 0) return nullptr;
      return calloc(1, size);
    };
    f.m.allocate_zeroed = [](pxl_memmgr* m, size_t n, size_t size) -> void* {
      auto* fm = reinterpret_cast<Failing*>(m);
      if (fm->left-- <= 0) return nullptr;
      return calloc(n, size);
    };
    sPxlReporter* p = pxl_create_reporter(&f.m, pxl_standard_reporter_config());
    if (p) p->destroy(p);
  }
  mm->destroy(mm);
}

// ---- tee ------------------------------------------------------------------------------------

TEST(TeeReporter, FansReportsOutToItsSlots) {
  pxl_memmgr* mm = pxl_create_memmgr(0, 0, 0, 0);
  sPxlReporter* a = pxl_create_reporter(mm, pxl_standard_reporter_config());
  sPxlReporter* c = pxl_create_reporter(mm, pxl_standard_reporter_config());
  sPxlTeeReporter* tee = pxl_create_tee_reporter(mm, 3);
  ASSERT_NE(tee, nullptr);
  EXPECT_EQ(tee->version(tee), 310);
  EXPECT_EQ(tee->set_slot(tee, 0, a), 0);
  // Slot 1 stays empty, so a report has to pass over it.
  EXPECT_EQ(tee->set_slot(tee, 2, c), 0);
  EXPECT_EQ(tee->set_slot(tee, 3, a), 1);  // outside the slots: refused
  EXPECT_EQ(tee->set_slot(tee, -1, a), 1);
  tee->report(tee, -32);
  EXPECT_EQ(tee->reportf(tee, -11, "x=%d", 5), 0);
  for (sPxlReporter* r : {a, c}) {
    char text[128];
    int16_t n;
    r->read_error(r, sizeof text, &n, text);
    EXPECT_EQ(n, -113);
    r->read_error(r, sizeof text, &n, text);
    EXPECT_STREQ(text, "Data out of range;x=5");
  }
  // One slot's "too long" is the tee's answer.
  EXPECT_EQ(tee->reportf(tee, -11, "%s", std::string(90, 'y').c_str()), 1);
  EXPECT_EQ(tee->reserved2[0](tee), -56);
  EXPECT_EQ(tee->reserved12[7](tee), -56);
  // Destroying the tee leaves the reporters in its slots alive; the test destroys a and c itself
  // further down.
  tee->destroy(tee);

  // A tee without slots is valid and its reports return 0, while a negative count yields null.
  sPxlTeeReporter* none = pxl_create_tee_reporter(mm, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->report(none, -32), 0);
  EXPECT_EQ(none->reportCatalogf(none, -32, 5), 0);
  none->destroy(none);
  EXPECT_EQ(pxl_create_tee_reporter(mm, -1), nullptr);
  EXPECT_EQ(pxl_create_tee_reporter(nullptr, 1), nullptr);
  a->destroy(a);
  c->destroy(c);
  mm->destroy(mm);
}

}  // namespace
