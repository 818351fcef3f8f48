// Language handle, parser object and evaluator: the component conventions.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/lang/pxl_semeval.h"
#include "remote/lang/testing/test_tree.h"

namespace {

using pxl_testing::TestCommonLanguage;
using pxl_testing::TestMainLanguage;

// Gives a test its own memory manager. Everything made from `mm` has to be destroyed before
// TearDown destroys the manager itself, so the test bodies end with their own destroy calls and a
// derived fixture calls this TearDown last.
class Components : public ::testing::Test {
 protected:
  void SetUp() override { mm = pxl_create_memmgr(0, 0, 0, 0); }
  void TearDown() override { mm->destroy(mm); }
  pxl_memmgr* mm;
};

// Works on a copy so the shared tree record keeps its version. The copy is shallow: its pointers
// still lead to the tables of `base`. The tests pass the address of the returned copy, so it is
// kept in a local that outlives the language handle.
sCmdLanguage WithVersion(const sCmdLanguage* base, uint32_t version) {
  sCmdLanguage l = *base;
  l.version_value = version;
  return l;
}

TEST_F(Components, LanguageRecordsAreVersionChecked) {
  // The nearest values outside the accepted range of 300 to 399. The altered record is refused as
  // main record and also as common record, so one good record does not make up for the other.
  for (uint32_t v : {299u, 400u}) {
    sCmdLanguage main = WithVersion(TestMainLanguage(), v);
    EXPECT_EQ(pxl_create_language(mm, &main, nullptr), nullptr) << v;
    EXPECT_EQ(pxl_create_language(mm, TestMainLanguage(), &main), nullptr) << v;
  }
  // The edges of the range. With 300 the handle reports 300, with 399 it reports 311.
  for (uint32_t v : {300u, 399u}) {
    sCmdLanguage main = WithVersion(TestMainLanguage(), v);
    sPxlLanguage* l = pxl_create_language(mm, &main, TestCommonLanguage());
    ASSERT_NE(l, nullptr) << v;
    EXPECT_EQ(l->version(l), static_cast<int32_t>(v < 311 ? v : 311));  // the lower of the two
    l->destroy(l);
  }
  // The main record and the memory manager are required; the common record may be null, as the
  // next creation shows.
  EXPECT_EQ(pxl_create_language(mm, nullptr, TestCommonLanguage()), nullptr);
  EXPECT_EQ(pxl_create_language(nullptr, TestMainLanguage(), nullptr), nullptr);
  sPxlLanguage* l = pxl_create_language(mm, TestMainLanguage(), nullptr);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->version(nullptr), -56);
  EXPECT_EQ(l->register_hook(l, 3, "anything", nullptr), -56);  // no hooks declared
  EXPECT_EQ(l->get_hook(l, 3, "anything"), nullptr);
  EXPECT_EQ(l->reserved8[0](l), -56);
  l->destroy(l);
}

TEST_F(Components, LanguageHooksByName) {
  // Both records share this array, and hook_count decides how much of it a record declares: main
  // has "post" and "units", common has only "post".
  const char* const names[] = {"post", "units"};
  sCmdLanguage main = *TestMainLanguage();
  main.hook_count = 2;
  main.hook_names = names;
  sCmdLanguage common = *TestCommonLanguage();
  common.hook_count = 1;
  common.hook_names = names;
  sPxlLanguage* l = pxl_create_language(mm, &main, &common);
  ASSERT_NE(l, nullptr);
  int a = 0, b = 0;
  // The second argument is a mask of records: 1 is main, 2 is common and 3 is both. Values outside
  // 1 to 3, here 0 and 4, are refused.
  EXPECT_EQ(l->register_hook(l, 1, "units", &a), 0);
  EXPECT_EQ(l->register_hook(l, 2, "units", &a), -56);  // the common record lacks it
  EXPECT_EQ(l->register_hook(l, 3, "units", &a), 0);    // either record is enough
  EXPECT_EQ(l->register_hook(l, 0, "units", &a), -56);
  EXPECT_EQ(l->register_hook(l, 4, "units", &a), -56);
  EXPECT_EQ(l->register_hook(l, 1, nullptr, &a), -56);
  EXPECT_EQ(l->register_hook(l, 1, "post", &a), 0);
  EXPECT_EQ(l->register_hook(l, 2, "post", &b), 0);
  EXPECT_EQ(l->get_hook(l, 3, "post"), &b);  // the common entry wins when it differs
  EXPECT_EQ(l->get_hook(l, 1, "post"), &a);
  // With mask 3 and no "units" hook in the common record, the lookup falls back to the main entry.
  EXPECT_EQ(l->get_hook(l, 3, "units"), &a);
  // The parser passes names it does not know to the language's hooks.
  sPxlParser* p = pxl_create_parser(mm, 256);
  EXPECT_EQ(p->register_component(p, "units", &b), -56);  // no language handle yet
  p->register_component(p, "languageHandle", l);
  // The same call that failed two steps earlier now succeeds, so the language handle has to be
  // registered before any hook that is set through the parser.
  EXPECT_EQ(p->register_component(p, "units", &b), 0);
  EXPECT_EQ(p->get_component(p, "units"), &b);
  EXPECT_EQ(p->register_component(p, "unknown", &b), -56);
  EXPECT_EQ(p->get_component(p, "unknown"), nullptr);
  // The parser still holds the language handle, so it is destroyed first.
  p->destroy(p);
  l->destroy(l);
}

TEST_F(Components, ParserObjectRegistration) {
  sPxlParser* p = pxl_create_parser(mm, 1024);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->version(p), 311);
  EXPECT_EQ(p->get_buffer_size(p), 1024u);
  // Only the address of `x` matters. Registration stores the pointer without looking at the object
  // behind it, which is why an int can take the place of a real component here.
  int x = 0;
  for (const char* name : {"semeval", "hapreporter", "scpiHapreporter", "scum", "inStream",
                           "outStream", "languageHandle", "scpiDebug"}) {
    EXPECT_EQ(p->get_component(p, name), nullptr) << name;
    EXPECT_EQ(p->register_component(p, name, &x), 0) << name;
    EXPECT_EQ(p->get_component(p, name), &x) << name;
    // Empties the slot again. Otherwise process() below would find all its components present and
    // use the address of an int as a stream or an evaluator.
    p->register_component(p, name, nullptr);
  }
  // One name extends "semeval" and the other cuts it short, so a prefix match in either direction
  // would be caught.
  EXPECT_EQ(p->register_component(p, "semevalX", &x), -56);  // names are compared in full
  EXPECT_EQ(p->register_component(p, "seme", &x), -56);
  EXPECT_EQ(p->get_component(p, "opInfo"), nullptr);
  EXPECT_EQ(p->allocate(p, 16), nullptr);  // no parse is running
  // The function is only stored and compared, not called. The value 7 is the user value that
  // get_notify hands back through its last argument.
  EXPECT_EQ(p->register_notify(p, "PMTNotify", reinterpret_cast<pxl_fn>(&abort), 7), 0);
  intptr_t user = 0;
  EXPECT_EQ(p->get_notify(p, "PMTNotify", &user), reinterpret_cast<pxl_fn>(&abort));
  EXPECT_EQ(user, 7);
  EXPECT_EQ(p->register_notify(p, "Other", nullptr, 0), -56);
  EXPECT_EQ(p->get_notify(p, "Other", &user), nullptr);
  // Preset to 5 to show that a refused run reports through the return value and leaves the status
  // output untouched.
  int32_t status = 5;
  EXPECT_EQ(p->process(p, &status), -56);  // components missing
  EXPECT_EQ(status, 5);
  EXPECT_EQ(p->reserved14[7](p), -56);
  p->destroy(p);
  EXPECT_EQ(pxl_create_parser(nullptr, 10), nullptr);
}

// A memory manager with a size limit. `m` has to stay the first member, because the allocate
// function receives a pxl_memmgr pointer and casts it back to Failing to reach `limit`.
struct Failing {
  pxl_memmgr m;
  size_t limit;
};

TEST_F(Components, BufferThatCannotBeSuppliedLeavesTheParserRefusing) {
  // Copies the function table of `mm`, so operations other than allocate stay as they were. With a
  // limit of 4096 a request for 8192 bytes fails, while one for 2048 succeeds.
  Failing f{*mm, 4096};
  // The lambda captures nothing, since it must convert to a plain function pointer; the limit
  // therefore travels in the object itself. calloc returns the memory zeroed.
  f.m.allocate = [](pxl_memmgr* m, size_t size) -> void* {
    return size > reinterpret_cast<Failing*>(m)->limit ? nullptr : calloc(1, size);
  };
  // When the buffer cannot be had at creation, the caller gets no parser at all. The rest of the
  // test covers the other case, a live parser that fails to get a new buffer.
  EXPECT_EQ(pxl_create_parser(&f.m, 8192), nullptr);
  pxl_testing::Session s;
  sPxlParser* p = s.parser;
  pxl_memmgr* own = p->memmgr;
  p->memmgr = &f.m;
  pxl_free(own, p->buffer);  // hand the buffer over to the failing manager's bookkeeping
  p->buffer = nullptr;
  // A failed resize returns -5 and leaves the buffer null. process() then refuses with -56 until a
  // later resize succeeds, so the failure is not permanent.
  EXPECT_EQ(p->set_buffer_size(p, 8192), -5);
  EXPECT_EQ(p->buffer, nullptr);
  int32_t status = 0;
  EXPECT_EQ(p->process(p, &status), -56);
  EXPECT_EQ(p->set_buffer_size(p, 2048), 0);
  EXPECT_EQ(p->get_buffer_size(p), 2048u);
  // The session's own manager goes back in before the full run, which shows that the parser works
  // normally after the failed resize.
  p->memmgr = own;
  EXPECT_EQ(s.Run("*IDN?\n"), "VANTOR,TEST-TREE,0,1.00\n");
}

// The op-info record is published while a run is in progress and withdrawn after it.
pxl_status SeeOpInfo(sPxlOpInfo* op, uint8_t eom) {
  // The parser's user value carries the address of the test's vector, as the step function has no
  // other argument for it. Two observations are stored, then the unit is dispatched as usual so
  // that the command still runs.
  auto* seen = static_cast<std::vector<bool>*>(reinterpret_cast<void*>(op->parser->pmt_user));
  seen->push_back(op->parser->get_component(op->parser, "opInfo") == op);
  // Allocation works here because a parse is running; the same call on an idle parser returns
  // null.
  seen->push_back(op->parser->allocate(op->parser, 100) != nullptr);
  return DispatchParsedUnit(op, eom);
}

TEST_F(Components, OpInfoOnlyDuringProcess) {
  pxl_testing::Session s;
  std::vector<bool> seen;
  s.parser->pmt_user = reinterpret_cast<intptr_t>(&seen);
  // The user value now holds a vector address, so the callback that goes with it is removed and
  // cannot be called with a value it does not expect.
  s.parser->PMTNotify = nullptr;
  pxl_set_execute_step(s.parser, SeeOpInfo);
  EXPECT_EQ(s.Run("*RST\n"), "");
  // One unit was executed, which gives exactly one pair of observations.
  EXPECT_EQ(seen, (std::vector<bool>{true, true}));
  EXPECT_EQ(s.parser->get_component(s.parser, "opInfo"), nullptr);
}

// A unit whose execution runs another message through the same parser (as the whole-subsystem
// setup queries do) keeps its own parameters: the nested run works beyond the outer's arena.
std::string g_nested_reply;
// Set while the inner message runs. That message contains a :DISP:TEXT command of its own, which
// would otherwise start another nested run, and so on without end.
bool g_nesting;
pxl_status NestedStep(sPxlOpInfo* op, uint8_t eom) {
  sPxlParser* p = op->parser;
  // Picks the outer :DISP:TEXT 'hello', a unit with a single parameter of type 1. The TEXT? query
  // after it has no parameter and goes straight to the dispatch.
  if (!g_nesting && op->command && op->command->paramCount == 1 &&
      op->command->params[0]->type == 1) {
    g_nesting = true;
    pxl_memmgr* mm = pxl_create_memmgr(0, 0, 0, 0);
    strdrv_stream* s = strdrv_open(mm);
    char out[256] = {};
    s->set_output_buffer(s, out, sizeof out);
    s->set_input_text(s, ":ACQ:MODE ETIM;MODE?;:DISP:TEXT 'overwritten!'\n");
    // The inner run borrows the parser, so both streams are saved and put back afterwards. Without
    // that, the outer reply would go to a stream that is closed below and whose output buffer is a
    // local array.
    pxl_stream* in = p->inStream;
    pxl_stream* outs = p->outStream;
    p->inStream = p->outStream = s;
    int32_t status = 0;
    p->process(p, &status);
    p->inStream = in;
    p->outStream = outs;
    // The end of the inner run must bring back the outer op-info record rather than clear it,
    // because the outer unit has not been dispatched yet.
    EXPECT_EQ(p->get_component(p, "opInfo"), op);
    // Copied while `out` still exists. The array starts zeroed, so a short reply ends in a null
    // byte.
    g_nested_reply = out;
    s->ops->close(s);
    mm->destroy(mm);
    g_nesting = false;
  }
  // Dispatch comes after the inner run on purpose: the outer parameters are read only now, when
  // the inner run has had its chance to overwrite them.
  return DispatchParsedUnit(op, eom);
}

TEST_F(Components, NestedRunLeavesTheOuterUnitIntact) {
  pxl_testing::Session s;
  pxl_set_execute_step(s.parser, NestedStep);
  // The inner text has 12 characters and the outer one 5, so shared parameter storage would spoil
  // "hello". The log lists the three inner units before the two outer ones, since the nested run
  // happens before the outer dispatch.
  EXPECT_EQ(s.Run(":DISP:TEXT 'hello';TEXT?\n"), "\"hello\"\n");
  EXPECT_EQ(g_nested_reply, "ETIM\n");
  EXPECT_EQ(s.state.log, (std::vector<std::string>{"ACQ:MODE[] E1", "ACQ:MODE?[]",
                                                   "DISP:TEXT[] \"overwritten!\"",
                                                   "DISP:TEXT[] \"hello\"", "DISP:TEXT?[]"}));
}

// ---- evaluator ------------------------------------------------------------------------------

int g_stub_calls;
int32_t g_stub_result;
// Returns whatever the test put in g_stub_result, so one stub can act as a finished, pending or
// failed command. The counter tells whether it was reached at all.
int32_t CountingStub(void*, void**, sPxlCommand*, void**) {
  ++g_stub_calls;
  return g_stub_result;
}
int32_t g_group_calls;
int32_t Group(void*, void**, void*, void*) {
  ++g_group_calls;
  return 0;
}

// Records lock traffic in order: "+7" is an acquire of id 7 and "-7" its release. The callbacks
// cast the base pointer back to Lock, so they may only be installed in an object of this type.
struct Lock : sPxlResourceLock {
  std::vector<std::string> calls;
};
pxl_status Acquire(sPxlResourceLock* l, uint32_t id) {
  static_cast<Lock*>(l)->calls.push_back("+" + std::to_string(id));
  return 0;
}
pxl_status Release(sPxlResourceLock* l, uint32_t id) {
  static_cast<Lock*>(l)->calls.push_back("-" + std::to_string(id));
  return 0;
}

// The final 7 is the resource id that the evaluator passes to the lock.
const sFcodeEntry kStubEntry = {PXL_ENTRY_STUB, CountingStub, nullptr, nullptr, 7};
const sFcodeRecord kStubRecord = {&kStubEntry, &kStubEntry, 0};
// The list of group functions ends with a null pointer.
const pxl_group_fn kGroups[] = {Group, nullptr};
const sSemanticDesc kCoupled = {kGroups, nullptr, 0, nullptr};
const sFcodeEntry kSemanticEntry = {PXL_ENTRY_SEMANTIC, nullptr, nullptr, &kCoupled, 0};
const sFcodeRecord kSemanticRecord = {&kSemanticEntry, nullptr, 1};
// Kind 9 is not one the evaluator handles. The record is in the table, so the lookup succeeds and
// the refusal comes from the kind, with -56.
const sFcodeEntry kBadEntry = {9, nullptr, nullptr, nullptr, 0};
const sFcodeRecord kBadRecord = {&kBadEntry, nullptr, 2};
// Has a valid entry but is left out of kRecords, which holds numbers 0 to 2. It is refused with
// -78 because membership in the table counts, not the content of the record.
const sFcodeRecord kUnknownRecord = {&kStubEntry, nullptr, 3};
const sFcodeRecord* const kRecords[] = {&kStubRecord, &kSemanticRecord, &kBadRecord};
const sFcodeTableNode kTable = {0, 3, nullptr, kRecords, nullptr};
int32_t ConfigVersion(const sSemevalConfig* c) { return c->version_value; }
const sSemevalConfig kConfig = {ConfigVersion,
                                nullptr,
                                nullptr,
                                &kTable,
                                0,
                                1,
                                2,
                                3,
                                4,
                                5,
                                nullptr,
                                kPxlSemevalComponentNames,
                                7,
                                320};

// Adds an evaluator and a reporter, both made from `mm`, so the base SetUp runs first and the base
// TearDown last. The reporter is not registered here; a test does that itself, which lets one of
// them check the evaluator without it. The counters are globals and have to be reset for each
// test.
class Evaluator : public Components {
 protected:
  void SetUp() override {
    Components::SetUp();
    e = se_create(mm, &kConfig);
    ASSERT_NE(e, nullptr);
    rep = pxl_create_reporter(mm, pxl_standard_reporter_config());
    g_stub_calls = 0;
    g_stub_result = 0;
    g_group_calls = 0;
  }
  void TearDown() override {
    e->destroy(e);
    rep->destroy(rep);
    Components::TearDown();
  }
  // Everything but the record and the query flag is zero, so the command has no parameters and no
  // header values.
  sPxlCommand Command(const sFcodeRecord* r, bool query = false) {
    sPxlCommand c{};
    c.fcode = r;
    c.query = query;
    return c;
  }
  sPxlSemeval* e;
  sPxlReporter* rep;
};

TEST_F(Evaluator, NeedsAReporterAndAKnownRecord) {
  sPxlCommand c = Command(&kStubRecord);
  // Without a reporter the evaluator refuses before it reaches the stub.
  EXPECT_EQ(e->evaluateAll(e, &c, nullptr, 0, 0), -78);
  EXPECT_EQ(g_stub_calls, 0);
  e->set_component(e, "hapreporter", rep);
  EXPECT_EQ(e->evaluateAll(e, &c, nullptr, 0, 0), 0);
  EXPECT_EQ(g_stub_calls, 1);
  sPxlCommand unknown = Command(&kUnknownRecord);
  EXPECT_EQ(e->evaluateAll(e, &unknown, nullptr, 0, 0), -78);
  sPxlCommand bad = Command(&kBadRecord);
  EXPECT_EQ(e->evaluateAll(e, &bad, nullptr, 0, 0), -56);
  // Null record with end of message: only the end-of-message processing.
  sPxlCommand end = Command(nullptr);
  EXPECT_EQ(e->evaluateAll(e, &end, nullptr, 0, 1), 0);
  EXPECT_EQ(g_stub_calls, 1);
  EXPECT_TRUE(e->is_known(e, nullptr));
  EXPECT_FALSE(e->is_known(e, &kUnknownRecord));
  EXPECT_EQ(e->fcode_of(e, &kSemanticRecord), 1u);
  EXPECT_STREQ(e->name_of(e, nullptr), "null");
  EXPECT_STREQ(e->name_of(e, &kStubRecord), "");
  EXPECT_EQ(e->record_of(e, "x"), nullptr);
}

TEST_F(Evaluator, ModeSomeCallsNoStubAndRefusesQueries) {
  e->set_component(e, "hapreporter", rep);
  sPxlCommand c = Command(&kStubRecord);
  EXPECT_EQ(e->evaluateSome(e, &c), 0);
  EXPECT_EQ(g_stub_calls, 0);
  sPxlCommand q = Command(&kStubRecord, true);
  EXPECT_EQ(e->evaluateSome(e, &q), -78);
}

TEST_F(Evaluator, PendingStubKeepsItsLock) {
  Lock lock;
  for (auto& s : lock.reserved) s = pxl_reserved_op;
  lock.acquire = Acquire;
  lock.release = Release;
  e->set_component(e, "hapreporter", rep);
  e->set_component(e, "rlock", &lock);
  sPxlCommand c = Command(&kStubRecord);
  // A pending result leaves the lock held: only "+7" is logged. The second call acquires again and
  // fails with -11, and the failure does release, which gives "+7", "+7", "-7" in total.
  g_stub_result = PXL_CTL_PENDING;
  EXPECT_EQ(e->evaluateAll(e, &c, nullptr, 0, 0), PXL_CTL_PENDING);
  g_stub_result = -11;
  EXPECT_EQ(e->evaluateAll(e, &c, nullptr, 0, 0), -11);
  EXPECT_EQ(lock.calls, (std::vector<std::string>{"+7", "+7", "-7"}));
}

TEST_F(Evaluator, CouplingOverflowAndBumpFlags) {
  e->set_component(e, "hapreporter", rep);
  // Bump flags: clearing one never set creates none; querying it reads false.
  pxl_status st = 1;
  // `st` starts at 1 so that the 0 written by the query can be told from an untouched value.
  EXPECT_EQ(e->clear_bump(e, &kStubRecord), 0);
  EXPECT_EQ(e->query_bump(e, &kStubRecord, &st), 0);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(e->set_bump(e, &kStubRecord), 0);
  EXPECT_EQ(e->query_bump(e, &kStubRecord, &st), 1);
  // For a record outside the table the error arrives through `st`.
  e->query_bump(e, &kUnknownRecord, &st);
  EXPECT_EQ(st, -78);
  // Twenty entries fill one coupling queue; the twenty-first overflows it (no istate: the
  // semantic evaluation itself then refuses, but the coupling happens first).
  sPxlCommand c = Command(&kSemanticRecord);
  // The end-of-message flag is 0, so nothing empties the queue between calls. The same group is
  // queued each time and still takes a new place, so duplicates count towards the limit of twenty.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(e->evaluateAll(e, &c, nullptr, 0, 0), -56) << i;
  EXPECT_EQ(e->evaluateAll(e, &c, nullptr, 0, 0), -78);
  EXPECT_EQ(e->set_bump(e, &kStubRecord), -78);  // overflowed until the message ends
  sPxlCommand end = Command(nullptr);
  // After an overflow the end of the message drops the queued groups instead of running some of
  // them, which is why the group counter stays at 0.
  EXPECT_EQ(e->evaluateAll(e, &end, nullptr, 0, 1), -104);  // -310 reported, not run
  EXPECT_EQ(g_group_calls, 0);
  char text[64];
  int16_t n;
  rep->read_error(rep, sizeof text, &n, text);
  EXPECT_EQ(n, -310);
  // The next message starts clean and runs its group at its end.
  EXPECT_EQ(e->evaluateAll(e, &c, nullptr, 0, 1), -56);
  EXPECT_EQ(g_group_calls, 1);
}

TEST_F(Evaluator, NamedComponentsAndHooks) {
  int x;
  EXPECT_EQ(e->set_component(e, "nothing", &x), -78);
  void* got = nullptr;
  EXPECT_EQ(e->get_component(e, "memmgr", &got), 0);
  EXPECT_EQ(got, mm);
  EXPECT_EQ(e->get_component(e, "", &got), 0);
  EXPECT_EQ(got, e);
  EXPECT_EQ(e->set_hook(e, "other", nullptr, nullptr), -56);
  EXPECT_EQ(e->get_hook(e, "other", nullptr), nullptr);
  EXPECT_EQ(e->version(e), 320);
  EXPECT_EQ(e->reserved20[0](e), -56);
  // Only the version differs from the configuration that the fixture creates an evaluator with, so
  // 420 alone causes the refusal.
  sSemevalConfig wrong = kConfig;
  wrong.version_value = 420;
  EXPECT_EQ(se_create(mm, &wrong), nullptr);
  EXPECT_EQ(se_create(nullptr, &kConfig), nullptr);
}

// Direct entries (kind 4), semantic entries (kind 0 through the instrument state) and the
// verbose trace.
int32_t g_direct_value;
// Writes -1 when no header values arrive, which keeps a missing array apart from a real suffix.
int32_t Direct(const int16_t* values, void*, void*) {
  g_direct_value = values ? values[0] : -1;
  return 0;
}
std::string g_trace;
// Formats in the manner of printf and appends to g_trace. A piece of 256 characters or more is cut
// to 255 by vsnprintf.
void Verbose(void*, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_trace += text;
}
// `answer` is what Element returns for a header suffix: 0 accepts it and -1 refuses it.
struct State : sPxlInstrumentState {
  int32_t answer = 0;
};
int32_t Element(sPxlInstrumentState* s, const void*, const int16_t*) {
  return static_cast<State*>(s)->answer;
}
std::vector<std::string> g_semantic;
// Logs the parameter type and the two flags it was called with, then fails with -11 for
// PXL_PARAM_MAX only. This lets a test see both the call and how its error is passed on.
pxl_status TypeFn(sSemanticCall* c) {
  g_semantic.push_back("type " + std::to_string(static_cast<const sPxlParam*>(c->param)->type) +
                       (c->flag0 ? " f0" : "") + (c->flag2 ? " f2" : ""));
  return static_cast<const sPxlParam*>(c->param)->type == PXL_PARAM_MAX ? -11 : 0;
}
int32_t Apply(void*, void**, sPxlCommand*, void*) {
  g_semantic.push_back("apply");
  return 0;
}
// 5 is binary 101, so bits 0 and 2 are set and a number is logged as "type 11 f0 f2". The general
// type has no flag word and is logged with f0 alone.
const uint32_t kFlags = 5;
const sSemanticTypeRecord kNumberType = {TypeFn, 0, &kFlags, 0};
const sSemanticTypeRecord kGeneralType = {TypeFn, 0, nullptr, 0};
// The array is indexed by parameter type. Slot 11 serves PXL_PARAM_NUMBER and slot 7
// PXL_PARAM_MAX; a type whose slot is null is refused with -78.
const sSemanticParamDesc kSemParam = {
    nullptr,
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &kGeneralType, &kGeneralType, nullptr,
     nullptr, nullptr, &kNumberType, nullptr, nullptr},
    nullptr};
const sSemanticParamDesc* const kSemParams[] = {&kSemParam};
const sSemanticDesc kSemDesc = {nullptr, Apply, 1, kSemParams};
const sFcodeEntry kDirectEntry = {PXL_ENTRY_DIRECT, nullptr, Direct, nullptr, 0};
const sFcodeEntry kSemEntry = {PXL_ENTRY_SEMANTIC, nullptr, nullptr, &kSemDesc, 0};
const sFcodeRecord kDirectRecord = {&kDirectEntry, nullptr, 0};
const sFcodeRecord kSemRecord = {&kSemEntry, nullptr, 1};
const sFcodeRecord* const kMoreRecords[] = {&kDirectRecord, &kSemRecord};
// Runs parallel to kMoreRecords, so the order of both arrays must match for lookups by name and by
// record to agree.
const char* const kMoreNames[] = {"DIRECT", "SEM"};
const sFcodeTableNode kMoreTable = {0, 2, kMoreNames, kMoreRecords, nullptr};
const sSemevalConfig kMoreConfig = {ConfigVersion,
                                    nullptr,
                                    nullptr,
                                    &kMoreTable,
                                    0,
                                    1,
                                    2,
                                    3,
                                    4,
                                    5,
                                    nullptr,
                                    kPxlSemevalComponentNames,
                                    7,
                                    320};

TEST_F(Components, DirectAndSemanticEntries) {
  sPxlSemeval* e = se_create(mm, &kMoreConfig);
  sPxlReporter* rep = pxl_create_reporter(mm, pxl_standard_reporter_config());
  e->set_component(e, "hapreporter", rep);
  // The cast only fits the hook's general function type. The evaluator has to call it with
  // Verbose's real signature.
  e->set_hook(e, "verbose", reinterpret_cast<pxl_fn>(Verbose), nullptr);
  int16_t values[] = {3};
  sPxlCommand c{};
  c.fcode = &kDirectRecord;
  c.headerValues = values;
  g_trace.clear();
  EXPECT_EQ(e->evaluateAll(e, &c, nullptr, 0, 0), 0);
  EXPECT_EQ(g_direct_value, 3);
  // The trace joins "FCOD_" with the name from kMoreNames, and FALSE reflects the final 0 of the
  // call.
  EXPECT_EQ(g_trace, "se_evaluateSomeOrAll(SE_COMMAND,FCOD_DIRECT,eomFlag=FALSE)\n");
  EXPECT_EQ(e->record_of(e, "SEM"), &kSemRecord);
  EXPECT_STREQ(e->name_of(e, &kSemRecord), "SEM");

  sPxlParam number{};
  number.type = PXL_PARAM_NUMBER;
  sPxlParam* params[] = {&number};
  c.fcode = &kSemRecord;
  c.paramCount = 1;
  c.params = params;
  EXPECT_EQ(e->evaluateAll(e, &c, nullptr, 0, 0), -56);  // no instrument state registered
  State state;
  // Fills the reserved slots so that none of them holds a null function pointer.
  for (auto& r : state.reserved) r = pxl_reserved_op;
  state.element = Element;
  e->set_component(e, "istate", &state);
  g_semantic.clear();
  EXPECT_EQ(e->evaluateAll(e, &c, nullptr, 0, 0), 0);
  EXPECT_EQ(g_semantic, (std::vector<std::string>{"type 11 f0 f2", "apply"}));
  number.type = PXL_PARAM_MAX;  // the type function fails; apply still runs, the error is kept
  g_semantic.clear();
  EXPECT_EQ(e->evaluateAll(e, &c, nullptr, 0, 0), -11);
  EXPECT_EQ(g_semantic, (std::vector<std::string>{"type 7 f0", "apply"}));
  g_semantic.clear();
  // The type function runs and its error is returned, but "apply" is missing from the log.
  EXPECT_EQ(e->evaluateSome(e, &c), -11);  // evaluated without applying
  EXPECT_EQ(g_semantic, (std::vector<std::string>{"type 7 f0"}));
  number.type = PXL_PARAM_ENUM;  // no record for this class
  EXPECT_EQ(e->evaluateAll(e, &c, nullptr, 0, 0), -78);
  // The parameter is still of the refused ENUM type, yet the result changes from -78 to -59, so
  // the suffix is checked before the parameter's type.
  state.answer = -1;  // the state refuses the header suffix
  EXPECT_EQ(e->evaluateAll(e, &c, nullptr, 0, 0), -59);
  // The descriptor asks for one parameter. The suffix is still being refused, but -37 is returned,
  // so the count is checked even earlier.
  c.paramCount = 0;
  EXPECT_EQ(e->evaluateAll(e, &c, nullptr, 0, 0), -37);
  // A null pointer ends the list. Entries are applied in order: the semantic one has already run
  // when the direct one fails, and it is not undone.
  const sFcodeRecord* list[] = {&kSemRecord, &kDirectRecord, nullptr};
  g_semantic.clear();
  EXPECT_EQ(e->apply_list(e, list), -78);  // the direct entry cannot be applied
  EXPECT_EQ(g_semantic, (std::vector<std::string>{"apply"}));
  // The evaluator still refers to the reporter, so it is destroyed first.
  e->destroy(e);
  rep->destroy(rep);
}

}  // namespace
