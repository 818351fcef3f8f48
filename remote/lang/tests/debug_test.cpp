/*
 * Runs short programs through a session whose stream is wrapped by the debug reporter, then
 * compares the collected trace lines with exact text. Lines beginning with ">" show input, "<"
 * output, "!" bus events and "?" errors. Later tests go below the session: they switch the trace
 * mode, register a raw callback through the state table, and wrap a bare string stream by hand to
 * check that closing restores it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/lang/pxl_debug.h"
#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/lang/testing/test_tree.h"

namespace {

using Lines = std::vector<std::string>;

// Goes through uint8_t so that a char with its top bit set can't sign-extend into a large code.
// Values above 255 stay free for the events the tests append, such as 257 and 259.
std::vector<uint16_t> Codes(const std::string& text) {
  std::vector<uint16_t> v;
  for (char c : text) v.push_back(static_cast<uint8_t>(c));
  return v;
}

TEST(DebugReporter, FormatsEachProgramMessage) {
  pxl_testing::Session s(nullptr, true);
  std::vector<uint16_t> in = Codes("*IDN?;:ACQ:MODE ETIM");
  in.push_back(257);
  EXPECT_EQ(s.RunCodes(in), "VANTOR,TEST-TREE,0,1.00\n");
  EXPECT_EQ(s.formatted_trace,
            (Lines{"> *IDN?;:ACQ:MODE ETIM<NL+END>", "< VANTOR,TEST-TREE,0,1.00$"}));
}

TEST(DebugReporter, PointsAtTheErrorAndNamesIt) {
  pxl_testing::Session s(nullptr, true);
  s.Run(":ACQ:MODE ETIM;:FOO 1;*IDN?\n");
  // The input and error lines both begin with a two-character prefix, so the caret can be matched
  // to a column of the input. It points to the end of :FOO, where parsing stopped, and not to the
  // end of the message.
  EXPECT_EQ(s.formatted_trace, (Lines{"> :ACQ:MODE ETIM;:FOO 1;*IDN?<NL>", "?                   ^",
                                      "? -113, Undefined header"}));
  // The error's explanatory text is the unit's input with the error position marked.
  EXPECT_EQ(
      s.Errors(),
      (std::vector<std::pair<int, std::string>>{{-113, "Undefined header;:FOO<Err> 1;*IDN?<NL>"}}));
}

TEST(DebugReporter, BusEventsGetLinesOfTheirOwn) {
  pxl_testing::Session s(nullptr, true);
  std::vector<uint16_t> in = Codes(":ACQ:MODE ETIM;:ACQ:AVER ON");
  // Code 259 arrives before any terminator, so the input gathered so far is printed without <NL>,
  // and the event comes between it and the next message.
  in.push_back(259);
  for (uint16_t c : Codes("*IDN?")) in.push_back(c);
  in.push_back(257);
  s.RunCodes(in);
  EXPECT_EQ(s.formatted_trace, (Lines{"> :ACQ:MODE ETIM;:ACQ:AVER ON", "! <DCAS>",
                                      "> *IDN?<NL+END>", "< VANTOR,TEST-TREE,0,1.00$"}));
}

TEST(DebugReporter, BlocksShowTheirLength) {
  pxl_testing::Session s(nullptr, true);
  // "#41000" means four length digits followed by the length 1000. The trace keeps this header but
  // replaces the 1000 data bytes with a note of their count.
  s.Run(":DISP:DATA #41000" + std::string(1000, 'x') + ";*IDN?\n");
  ASSERT_FALSE(s.formatted_trace.empty());
  EXPECT_EQ(s.formatted_trace[0], "> :DISP:DATA #41000<block, len = 1000 >;*IDN?<NL>");
}

TEST(DebugReporter, LongMessagesKeepTheLastLine) {
  pxl_testing::Session s(nullptr, true);
  std::string msg;
  for (int i = 0; i < 30; ++i) msg += "*RST;";
  s.Run(msg + "\n");
  ASSERT_EQ(s.formatted_trace.size(), 1u);
  EXPECT_LE(s.formatted_trace[0].size(), 1023u);
  EXPECT_EQ(s.formatted_trace[0].substr(0, 7), "> *RST;");
}

TEST(DebugReporter, ModeOffOnlyForwards) {
  pxl_testing::Session s(nullptr, true);
  sPxlDebugState* d = pxl_debug_state(s.debug);
  d->set_mode(s.debug, PXL_TRACE_OFF);
  EXPECT_EQ(s.Run(":FOO\n*IDN?\n"), "VANTOR,TEST-TREE,0,1.00\n");
  EXPECT_TRUE(s.formatted_trace.empty());
  EXPECT_EQ(s.Errors(), (std::vector<std::pair<int, std::string>>{{-113, "Undefined header"}}));
  char text[64];
  // With tracing off no input line is kept, so there is nothing to render. That is also why the
  // error text above has no marked input after it.
  EXPECT_EQ(d->render_input(s.debug, text, sizeof text), 0);
  // Raw mode keeps the lines for error texts without handing out any trace.
  d->set_mode(s.debug, PXL_TRACE_RAW);
  s.Run(":FOO\n");
  EXPECT_TRUE(s.formatted_trace.empty());
  // Index 0 is the new error only because the Errors() call above has already taken the earlier
  // one.
  EXPECT_EQ(s.Errors()[0].second, "Undefined header;:FOO<Err><NL>");
}

struct RawCapture {
  std::vector<std::string> inputs, outputs;
};
void OnRaw(pxl_stream*, sPxlLinePair* lines, intptr_t user) {
  auto* c = reinterpret_cast<RawCapture*>(user);
  // Both lines are read as null-terminated text and copied into strings, so the capture doesn't
  // depend on the reporter's buffers after the callback returns.
  c->inputs.push_back(lines->input.start);
  c->outputs.push_back(lines->output.start);
}

TEST(DebugReporter, RawLinesEscapeControlCodesAndStayShort) {
  pxl_testing::Session s(nullptr, true);
  sPxlDebugState* d = pxl_debug_state(s.debug);
  RawCapture cap;
  EXPECT_EQ(d->register_function(s.debug, "RawSCPIData", reinterpret_cast<pxl_fn>(OnRaw),
                                 reinterpret_cast<intptr_t>(&cap)),
            0);
  intptr_t user = 0;
  EXPECT_EQ(d->get_function(s.debug, "RawSCPIData", &user), reinterpret_cast<pxl_fn>(OnRaw));
  EXPECT_EQ(d->register_function(s.debug, "Other", nullptr, 0), -78);
  EXPECT_EQ(d->register_component(s.debug, "other", nullptr), -78);
  EXPECT_EQ(d->get_component(s.debug, "hapreporter"), s.reporter);
  s.Run(":DISP:TEXT 'a~b\t" + std::string(100, 'c') + "'\n*IDN?\n");
  ASSERT_GE(cap.inputs.size(), 2u);
  // The tilde is doubled and the tab becomes "$". The command is well over 100 characters long,
  // but the raw line stops at 79.
  EXPECT_EQ(cap.inputs[0].substr(0, 18), ":DISP:TEXT 'a~~b$c");
  EXPECT_EQ(cap.inputs[0].size(), 79u);
  EXPECT_EQ(cap.inputs[1], "*IDN?~l");
  EXPECT_EQ(cap.outputs[1], "VANTOR,TEST-TREE,0,1.00$");
}

TEST(DebugReporter, InPlaceWrappingGivesTheStreamBackOnClose) {
  pxl_memmgr* mm = pxl_create_memmgr(0, 0, 0, 0);
  strdrv_stream* s = strdrv_open(mm);
  const pxl_stream_ops* own = s->ops;
  pxl_stream* d = pxl_create_debug_reporter(mm, s, 0, 0, 0);
  // No second stream object is made: the reporter replaces the operations table of the stream it
  // was given, so s and d are the same pointer.
  ASSERT_EQ(d, s);
  EXPECT_NE(s->ops, own);
  s->set_input_text(s, "AB");
  EXPECT_EQ(pxl_get_char(d), 'A');
  pxl_debug_state(d)->close(d);
  EXPECT_EQ(s->ops, own);
  EXPECT_EQ(s->driver, 0u);
  // The wrapper consumed only 'A', so the restored stream carries on at 'B'. The stream is closed
  // through its own table after this, and the memory manager goes last.
  EXPECT_EQ(pxl_get_char(s), 'B');
  s->ops->close(s);
  EXPECT_EQ(pxl_create_debug_reporter(mm, nullptr, 1, 10, 10), nullptr);
  mm->destroy(mm);
}

}  // namespace
