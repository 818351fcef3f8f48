// The parse step of one program message unit, driven directly: the codes it returns, the
// end-of-message flag, what it leaves in the stream, and the parameter collectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/lang/pxl_stream.h"

namespace {

// Index of "gather" in kUnitStepHookNames. The descriptors without a hook hold -1 in this place.
constexpr int16_t kUnitStepGatherHook = 0;
constexpr uint8_t kUnitStepEomUnset = 7;  // neither 0 nor 1: shows that the step left the flag

// A collector that asks for every further value and keeps what it was given.
struct UnitStepGatherer : sPxlCollector {
  std::vector<int32_t> values;
  int begins = 0, ends = 0, aborts = 0;
  pxl_status last_abort = 0;
};

// The collector pointer is the one registered in SetUp, which points at a UnitStepGatherer, so the
// casts back to it in these callbacks are valid.
pxl_status gather_begin(sPxlCollector* c, sPxlOpInfo*, const sParamDesc*, void*) {
  ++static_cast<UnitStepGatherer*>(c)->begins;
  return 0;
}
pxl_status gather_add(sPxlCollector* c, sPxlOpInfo*, const sParamDesc*, void*, uint8_t* close,
                      const sPxlParam* value) {
  // Reading the integer member is right because only decimal numbers are routed here, and their
  // converter is pxl_dec_to_int32.
  static_cast<UnitStepGatherer*>(c)->values.push_back(value->number.value.i32);
  *close = 0;
  return 0;
}
pxl_status gather_end(sPxlCollector* c, sPxlOpInfo*, const sParamDesc*, void*) {
  ++static_cast<UnitStepGatherer*>(c)->ends;
  return 0;
}
// Takes the place of gather_end when the unit fails while values are being gathered; the status
// passed in is the one the step returns.
pxl_status gather_abort(sPxlCollector* c, sPxlOpInfo*, void*, pxl_status status) {
  auto* g = static_cast<UnitStepGatherer*>(c);
  ++g->aborts;
  g->last_abort = status;
  return 0;
}

// These tables are indexed by the kind of data: slot 0 is decimal numbers, slot 2 words. An empty
// slot has no converter for that kind.
const pxl_convert_fn kUnitStepIntConv[kPxlDataKinds] = {pxl_dec_to_int32};
const pxl_convert_fn kUnitStepIntOrWordConv[kPxlDataKinds] = {pxl_dec_to_int32, nullptr,
                                                              pxl_chr_to_text};
// Sends decimal numbers to the collector and nothing else. Together with kUnitStepIntOrWordConv it
// gives a parameter whose words are convertible but bypass the collector.
const uint8_t kUnitStepNumbersGathered[kPxlDataKinds] = {1};

constexpr uint16_t kUnitStepValueSize = 14;
const sParamDesc kUnitStepInt = {kUnitStepValueSize, 0, -1, 0, nullptr, nullptr, kUnitStepIntConv,
                                 nullptr};
const sParamDesc kUnitStepGathered = {kUnitStepValueSize,    0,
                                      kUnitStepGatherHook,   0,
                                      nullptr,               nullptr,
                                      kUnitStepIntOrWordConv, kUnitStepNumbersGathered};
// Routes numbers to a collector while its hook index is -1, so there is none to receive them.
const sParamDesc kUnitStepNoCollector = {
    kUnitStepValueSize, 0, -1, 0, nullptr, nullptr, kUnitStepIntConv, kUnitStepNumbersGathered};

// Each list of parameters ends with a null pointer; a parameter added to a list goes before it.
const sParamDesc* const kUnitStepOne[] = {&kUnitStepInt, nullptr};
const sParamDesc* const kUnitStepTwo[] = {&kUnitStepInt, &kUnitStepInt, nullptr};
const sParamDesc* const kUnitStepList[] = {&kUnitStepGathered, nullptr};
const sParamDesc* const kUnitStepOrphan[] = {&kUnitStepNoCollector, nullptr};

const sCmdSyntax kUnitStepOneSyntax = {1, kUnitStepOne, 1, nullptr, nullptr};
const sCmdSyntax kUnitStepTwoSyntax = {1, kUnitStepTwo, 0, nullptr, nullptr};
const sCmdSyntax kUnitStepListSyntax = {1, kUnitStepList, 0, nullptr, nullptr};
const sCmdSyntax kUnitStepOrphanSyntax = {1, kUnitStepOrphan, 0, nullptr, nullptr};

const sCmdNode kUnitStepOneNode = {nullptr, &kUnitStepOneSyntax, -1, nullptr, nullptr, -1};
const sCmdNode kUnitStepTwoNode = {nullptr, &kUnitStepTwoSyntax, -1, nullptr, nullptr, -1};
const sCmdNode kUnitStepListNode = {nullptr, &kUnitStepListSyntax, -1, nullptr, nullptr, -1};
const sCmdNode kUnitStepOrphanNode = {nullptr, &kUnitStepOrphanSyntax, -1, nullptr, nullptr, -1};

// The explicit zero comes on top of the one every literal has, so two zero bytes follow each name.
const sKeywordEntry kUnitStepSubEntries[] = {{&kUnitStepOneNode, "ONE\0"}};
const sKeywordTable kUnitStepSub = {1, 1, -1, -1, kUnitStepSubEntries};
// SUB has both a table for the next level and a syntax of its own, so it can lead on to ONE or
// stand as a command.
const sCmdNode kUnitStepSubNode = {&kUnitStepSub, &kUnitStepOneSyntax, -1, nullptr, nullptr, -1};

// Sorted: LIST, ONE, ORPH, SUB, TWO.
const sKeywordEntry kUnitStepRootEntries[] = {{&kUnitStepListNode, "LIST\0"},
                                              {&kUnitStepOneNode, "ONE\0"},
                                              {&kUnitStepOrphanNode, "ORPH\0"},
                                              {&kUnitStepSubNode, "SUB\0"},
                                              {&kUnitStepTwoNode, "TWO\0"}};
// The 5 is the number of entries above and has to change with them; the entries must also stay in
// sorted order.
const sKeywordTable kUnitStepRoot = {0, 5, -1, -1, kUnitStepRootEntries};
const char* const kUnitStepHookNames[] = {"gather"};

const sCmdLanguage kUnitStepMain = {pxl_language_version,
                                    pxl_static_destroy,
                                    {},
                                    &kUnitStepRoot,
                                    1,
                                    kUnitStepHookNames,
                                    nullptr,
                                    0,
                                    nullptr,
                                    2,
                                    311,
                                    402};

struct Outcome {
  pxl_status status;
  uint8_t eom;
  pxl_code next;  // the next input item after the step
};

// One language (without common commands) and one input stream; each Parse is one step.
class UnitStep : public ::testing::Test {
 protected:
  // The language must exist before the hook is registered under its name, and the stream before
  // op_ and unit_ refer to it. unit_ is set up once here, with the addresses of ctx_, op_ and
  // arena_, so later steps change these members in place.
  void SetUp() override {
    mm_ = pxl_create_memmgr(0, 0, 0, 0);
    lang_ = pxl_create_language(mm_, &kUnitStepMain, nullptr);
    ASSERT_NE(lang_, nullptr);
    gather_.begin = gather_begin;
    gather_.add = gather_add;
    gather_.end = gather_end;
    gather_.abort = gather_abort;
    ASSERT_EQ(lang_->register_hook(lang_, 1, "gather", &gather_), 0);
    reporter_ = pxl_create_reporter(mm_, pxl_standard_reporter_config());
    in_ = strdrv_open(mm_);
    op_.main_language = lang_->main;
    op_.language = lang_;
    op_.scpiHapreporter = reporter_;
    op_.arena = &arena_;
    op_.inStream = in_;
    pxl_arena_init(&arena_, buffer_, sizeof buffer_);
    ctx_ = sHeaderContext{&kUnitStepRoot, 0, {}, 0};
    pxl_init_unit_context(&unit_, in_, 0, &ctx_, &op_, &arena_, 0, &kUnitStepRoot, nullptr);
  }
  // The objects were made from the memory manager, so it goes last.
  void TearDown() override {
    in_->ops->close(in_);
    reporter_->destroy(reporter_);
    lang_->destroy(lang_);
    mm_->destroy(mm_);
  }
  // Codes instead of characters let a test put a GET between ordinary text. The copy in input_
  // keeps the units in place while the stream reads them.
  void Input(const std::vector<pxl_code>& codes) {
    input_ = codes;
    ctx_ = sHeaderContext{&kUnitStepRoot, 0, {}, 0};  // a new message starts at the root
    strdrv_set_input_buffer_w(in_, input_.data(), static_cast<int32_t>(input_.size()));
  }
  void Input(const std::string& text) {
    std::vector<pxl_code> codes(text.begin(), text.end());
    Input(codes);
  }
  // Restarting the arena gives each unit the whole buffer, but what the step before left there may
  // be overwritten. Read Value before the next Step.
  pxl_status Step(uint8_t* eom) {
    pxl_arena_init(&arena_, buffer_, sizeof buffer_);
    return pxl_parse_unit(&unit_, eom, nullptr, &collectors_);
  }
  // Reading the next item consumes it, so this suits tests of a single unit; those that parse
  // several in a row call Step.
  Outcome Parse() {
    uint8_t eom = kUnitStepEomUnset;
    pxl_status s = Step(&eom);
    return {s, eom, in_->getChar(in_)};
  }
  // Meant for use after a step that returned 0, on a parameter converted to an integer; i counts
  // from 0.
  int32_t Value(int i) const { return op_.command->params[i]->number.value.i32; }

  pxl_memmgr* mm_ = nullptr;
  sPxlLanguage* lang_ = nullptr;
  sPxlReporter* reporter_ = nullptr;
  strdrv_stream* in_ = nullptr;
  UnitStepGatherer gather_;
  sPxlOpInfo op_{};
  sPxlArena arena_{};
  uint8_t buffer_[4096];
  sHeaderContext ctx_{};
  sPxlUnitContext unit_{};
  void* const* collectors_ = nullptr;
  std::vector<pxl_code> input_;
};

// The step has three results that vary independently, so every row fixes all of them: the status,
// the flag and the first item left unread.
TEST_F(UnitStep, CodesFlagAndWhatIsLeftInTheStream) {
  const pxl_code kEof = PXL_CODE_EOF;
  struct Case {
    const char* what;
    std::vector<pxl_code> input;
    Outcome want;
  };
  auto text = [](const std::string& s) { return std::vector<pxl_code>(s.begin(), s.end()); };
  // Among the rows with a literal negative status only -37 writes the flag: 0 after ";" and 1 at
  // the newline. In the others it keeps the 7, so it says nothing about where the message stands.
  // A GET is consumed when it comes first, but after white space it gives -54 and stays in the
  // stream. A comma with nothing after it is accepted if no required parameter is missing: "ONE
  // 1,;X" succeeds, "TWO 1,;X" does not.
  std::vector<Case> cases = {
      {"separator alone", text(";"), {PXL_CTL_EMPTY_UNIT, 0, kEof}},
      {"bare newline", text("\n"), {PXL_CTL_EMPTY_UNIT, 1, kEof}},
      {"a GET first", {PXL_CODE_GET}, {PXL_CTL_GET, kUnitStepEomUnset, kEof}},
      {"white space, then a GET", {' ', PXL_CODE_GET}, {-54, kUnitStepEomUnset, PXL_CODE_GET}},
      {"common query, no common commands", text("*IDN?\n"), {-32, kUnitStepEomUnset, '\n'}},
      {"leading colon, then ;", text(":;X"), {-6, kUnitStepEomUnset, 'X'}},
      {"header ends with a colon", text("SUB:\n"), {-6, kUnitStepEomUnset, '\n'}},
      {"parameters separated by white space", text("TWO 1 2\n"), {-43, kUnitStepEomUnset, '\n'}},
      {"comma right after the header", text("ONE,1\n"), {-43, kUnitStepEomUnset, '1'}},
      {"macro placeholder", text("ONE $1\n"), {-30, kUnitStepEomUnset, '\n'}},
      {"comma then ;", text("ONE 1,;X"), {0, 0, 'X'}},
      {"comma then the terminator", text("ONE 1,\n"), {0, 1, kEof}},
      {"a required parameter missing", text("TWO 1,;X"), {-37, 0, 'X'}},
      {"a required parameter missing at the end", text("TWO 1\n"), {-37, 1, '\n'}},
      {"one value too many", text("ONE 1,2\n"), {-38, kUnitStepEomUnset, '\n'}},
      {"a number first", text("5;"), {-43, kUnitStepEomUnset, ';'}},
      {"a command one level down", text("SUB:ONE 4;X"), {0, 0, 'X'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces both the stream contents and the header context, so a case that failed halfway or
    // went down into SUB does not affect the next one.
    Input(c.input);
    Outcome got = Parse();
    EXPECT_EQ(got.status, c.want.status);
    EXPECT_EQ(got.eom, c.want.eom);
    EXPECT_EQ(got.next, c.want.next);
  }
}

TEST_F(UnitStep, AnErrorInTheSecondOfThreeUnitsSkipsToItsSeparator) {
  // A value the parameter refuses is an execution error: only its own unit is skipped.
  Input("ONE 1;LIST 4,WORD junk, more;ONE 3\n");
  uint8_t eom = kUnitStepEomUnset;
  ASSERT_EQ(Step(&eom), 0);
  EXPECT_EQ(Value(0), 1);
  EXPECT_EQ(eom, 0);
  // The 4 opens the collector and WORD is then refused. " junk, more" is passed over unparsed up
  // to and including the ";", so the third unit starts at its own header.
  pxl_status s = Step(&eom);
  EXPECT_EQ(s, PXL_ERR_COLLECTOR_BUSY);
  // The class of the error decides how much is lost: this one is no command error, so the flag is
  // valid and parsing can go on with the next unit.
  EXPECT_FALSE(reporter_->is_command_error(reporter_, s));
  EXPECT_EQ(eom, 0);
  ASSERT_EQ(Step(&eom), 0);
  EXPECT_EQ(Value(0), 3);
  EXPECT_EQ(eom, 1);
}

TEST_F(UnitStep, ACollectorGathersTheValuesOfOneParameter) {
  // White space on either side of a comma is allowed. All three values belong to the single
  // parameter of LIST, hence one begin, three adds and one end.
  Input("LIST 4, 5 ,6\n");
  uint8_t eom = kUnitStepEomUnset;
  ASSERT_EQ(Step(&eom), 0);
  EXPECT_EQ(eom, 1);
  EXPECT_EQ(gather_.values, (std::vector<int32_t>{4, 5, 6}));
  EXPECT_EQ(gather_.begins, 1);
  EXPECT_EQ(gather_.ends, 1);
  EXPECT_EQ(gather_.aborts, 0);
  // The step hands out the hook table of the language that owns the command, here the main one.
  EXPECT_EQ(collectors_, lang_->main_hooks);
}

TEST_F(UnitStep, ATrailingCommaClosesAnOpenCollector) {
  // No value follows the comma, so the collector that asked for more is closed by the end of the
  // unit: it gets its end call, and the unit succeeds.
  Input("LIST 4,;X");
  uint8_t eom = kUnitStepEomUnset;
  ASSERT_EQ(Step(&eom), 0);
  EXPECT_EQ(eom, 0);
  EXPECT_EQ(gather_.values, (std::vector<int32_t>{4}));
  EXPECT_EQ(gather_.ends, 1);
}

TEST_F(UnitStep, APlainValueWhileACollectorGathersIsRefused) {
  // The word goes to the same parameter but not through its collector.
  Input("LIST 4,WORD;ONE 2\n");
  uint8_t eom = kUnitStepEomUnset;
  EXPECT_EQ(Step(&eom), PXL_ERR_COLLECTOR_BUSY);
  EXPECT_EQ(eom, 0);  // an execution error: the rest of the unit only
  // A collector that was begun gets either an abort or an end, not both.
  EXPECT_EQ(gather_.aborts, 1);
  EXPECT_EQ(gather_.last_abort, PXL_ERR_COLLECTOR_BUSY);
  EXPECT_EQ(gather_.ends, 0);
  // The next unit works again, so no collector is left open by the failed one.
  ASSERT_EQ(Step(&eom), 0);
  EXPECT_EQ(Value(0), 2);
}

TEST_F(UnitStep, AParameterRoutedToNoCollectorIsASystemError) {
  Input("ORPH 1;ONE 2\n");
  uint8_t eom = kUnitStepEomUnset;
  // The fault lies in the command tables, not in the message, and shows once a number arrives. The
  // unit is skipped like after an execution error, so ONE 2 still runs.
  EXPECT_EQ(Step(&eom), PXL_ERR_NO_COLLECTOR);
  EXPECT_EQ(eom, 0);
  ASSERT_EQ(Step(&eom), 0);
  EXPECT_EQ(Value(0), 2);
}

}  // namespace
