/*
 * Builds a small instrument in memory for tests: constant tables describe its command tree, one
 * stub carries out its commands and queries against a TreeState, and a Session wires both to the
 * parser, evaluator and reporter. Input given to Session::Run goes through a string stream to the
 * parser, which walks the keyword tables to a node; the node's function-code record leads to the
 * stub, and the syntax record names the functions that format its answer. A wrapper around the
 * string stream adds the serial-poll status byte. The code enum, the name table, the records, the
 * syntax records and the stub's switch describe the same commands and have to be changed together.
 */
#include "remote/lang/testing/test_tree.h"

#include <cstdio>
#include <cstring>

#include "remote/lang/pxl_debug.h"
#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_numeric.h"
#include "remote/lang/pxl_output.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/lang/pxl_semeval.h"
#include "remote/lang/pxl_stream.h"

namespace pxl_testing {
namespace {

// The value of a code is its index in kNames and kRecords and is stored in its record, so all
// three keep one order. A new code needs a name, a RECORD line, a kRecords entry and a case in
// stub() at the matching place before C_COUNT.
enum Code : uint32_t {
  C_CLS,
  C_ESE,
  C_ESR,
  C_IDN,
  C_OPC,
  C_RST,
  C_SRE,
  C_STB,
  C_TRG,
  C_WAI,
  C_AVER,
  C_COUN,
  C_MODE,
  C_POIN,
  C_CDISP,
  C_SCAL,
  C_OFFS,
  C_TEXT,
  C_DATA,
  C_SLOTVAL,
  C_ERR,
  C_SET,
  C_HHEAD,
  C_HSYNT,
  C_RANG,
  C_STAT,
  C_REG,
  C_CALC,
  C_STR,
  C_DEEP,
  C_FREQ,
  C_SUM,
  C_COUNT
};

// The array has a fixed size, so a forgotten name does not stop the build: later names move up one
// place and the last entry becomes null.
const char* const kNames[C_COUNT] = {
    "*CLS",
    "*ESE",
    "*ESR",
    "*IDN",
    "*OPC",
    "*RST",
    "*SRE",
    "*STB",
    "*TRG",
    "*WAI",
    "ACQ:AVER",
    "ACQ:AVER:COUN",
    "ACQ:MODE",
    "ACQ:POIN",
    "CHAN:DISP",
    "CHAN:SCAL",
    "CHAN:OFFS",
    "DISP:TEXT",
    "DISP:DATA",
    "SLOT:VAL",
    "SYST:ERR",
    "SYST:SET",
    "SYST:HELP:HEAD",
    "SYST:HELP:SYNT",
    "TIM:RANG",
    "TEST:STAT",
    "REG",
    "CALC",
    "STR",
    "DEEP",
    "FREQ",
    "SUM",
};

// ---- handlers -------------------------------------------------------------------------------

std::string describe(const sPxlParam* p) {
  // Gives the text a parameter has in the log. A double 0.5 with suffix index 2 becomes "0.5/2", a
  // true boolean "B1", a block of 5 bytes "#5". Strings and expressions get their quotes or
  // parentheses here, so tests can tell them from character data, which is shown bare.
  char buf[64];
  switch (p->type) {
    case PXL_PARAM_NUMBER:
      // The member read has to be the one the conversion wrote; types without a case of their own
      // are read as a signed 32-bit integer.
      switch (p->number.numeric_type) {
        case PXL_NUM_FLOAT:
          std::snprintf(buf, sizeof buf, "%.9g", p->number.value.f);
          break;
        case PXL_NUM_DOUBLE:
          std::snprintf(buf, sizeof buf, "%.9g", p->number.value.d);
          break;
        case PXL_NUM_UINT16:
          std::snprintf(buf, sizeof buf, "%u", p->number.value.u16);
          break;
        case PXL_NUM_UINT32:
          std::snprintf(buf, sizeof buf, "%u", p->number.value.u32);
          break;
        default:
          std::snprintf(buf, sizeof buf, "%d", p->number.value.i32);
          break;
      }
      // Index 0 adds nothing to the text. A %.9g number is at most 16 characters long, so the 16
      // bytes allowed for the suffix stay inside buf.
      if (p->number.suffix_index)
        std::snprintf(buf + std::strlen(buf), 16, "/%u", p->number.suffix_index);
      return buf;
    case PXL_PARAM_ENUM:
      return "E" + std::to_string(p->choice);
    case PXL_PARAM_BOOL:
      return "B" + std::to_string(p->choice);
    case PXL_PARAM_STRING:
      return "\"" + std::string(p->text) + "\"";
    case PXL_PARAM_EXPRESSION:
      return "(" + std::string(p->text) + ")";
    case PXL_PARAM_CHARACTER:
      return p->text;
    case PXL_PARAM_BLOCK:
      return "#" + std::to_string(p->block.length);
    case PXL_PARAM_MIN:
      return "MIN";
    case PXL_PARAM_MAX:
      return "MAX";
    case PXL_PARAM_DEFAULT:
      return "DEF";
    case PXL_PARAM_STEP:
      return p->direction > 0 ? "UP" : "DOWN";
    default:
      return "?";
  }
}

// Scale, offset, range and frequency queries send text made here, which is why their syntax
// records use kTextReply and not a numeric output function.
std::string nr3(double v) {
  char t[48];
  pxl_format_nr3(v, t, 9, 3, -308, 15);
  return t;
}

// Serves every entry of the tree: cmd->fcode->code picks the case and cmd->query the direction.
// The result is the command's status, 0 for success. A query leaves its answer in outputs[0],
// whose type has to fit the output function named in the node's syntax record.
int32_t stub(void* istate, void** components, sPxlCommand* cmd, void** outputs) {
  auto* st = static_cast<TreeState*>(istate);
  auto* parser = static_cast<sPxlParser*>(components[kPxlComponentScpi]);
  // The cast relies on Session registering the full sPxlReporter pointer under this name;
  // "hapreporter" holds the base-class pointer instead.
  auto* rep = static_cast<sPxlReporter*>(parser->get_component(parser, "scpiHapreporter"));
  uint32_t code = cmd->fcode->code;
  bool q = cmd->query;
  // Header values go in brackets and parameters follow, each after a space: the query of
  // :CHAN2:SCAL is logged as "CHAN:SCAL?[1]", setting it to 0.5 as "CHAN:SCAL[1] 0.5".
  std::string entry = std::string(kNames[code]) + (q ? "?" : "") + "[";
  for (int i = 0; i < cmd->headerCount; ++i)
    entry += (i ? "," : "") + std::to_string(cmd->headerValues[i]);
  entry += "]";
  for (int i = 0; i < cmd->paramCount; ++i) entry += " " + describe(cmd->params[i]);
  // Logged before the switch, so a command the stub goes on to refuse is recorded too.
  st->log.push_back(entry);

  // May be null for a command; the cases use it on their query side alone.
  auto* out = outputs ? static_cast<sPxlParam*>(outputs[0]) : nullptr;
  // Copies the answer, with its NUL, into memory from the parser, because the string passed in is
  // gone once the stub returns. If the allocation fails, out->text stays as it was.
  auto reply = [&](const std::string& s) {
    auto* t = static_cast<char*>(parser->allocate(parser, static_cast<uint32_t>(s.size() + 1)));
    if (!t) return;
    std::memcpy(t, s.c_str(), s.size() + 1);
    out->text = t;
  };
  // Stands in for a missing parameter so that the cases can read p0 without testing for null.
  const sPxlParam* p0 = cmd->paramCount ? cmd->params[0] : &kPxlDefaultParam;
  // Index into the per-channel arrays of the state, taken from the first header value. The check
  // keeps it within 0 to 3; a value of 5 falls back to channel index 0.
  int n = cmd->headerCount ? cmd->headerValues[0] : 0;
  if (n < 0 || n > 3) n = 0;
  uint16_t v16 = 0;
  switch (code) {
    case C_CLS:
      return rep->clear_status(rep);
    case C_ESE:
      // The comma expression drops the status of get_enable, stores the register value as the
      // answer and returns 0.
      if (q) return rep->get_enable(rep, PXL_REG_ESR, &v16), out->number.value.i32 = v16, 0;
      return rep->set_enable(rep, PXL_REG_ESR, static_cast<uint16_t>(p0->number.value.i32));
    case C_ESR:
      rep->read_event(rep, PXL_REG_ESR, &v16);
      out->number.value.i32 = v16;
      return 0;
    case C_IDN:
      reply(st->idn);
      return 0;
    case C_OPC:
      if (q)
        reply("1");
      else
        rep->report(rep, 299);
      return 0;
    case C_SRE:
      if (q) return rep->get_enable(rep, PXL_REG_STB, &v16), out->number.value.i32 = v16, 0;
      return rep->set_enable(rep, PXL_REG_STB, static_cast<uint16_t>(p0->number.value.i32));
    case C_STB:
      rep->read_event(rep, PXL_REG_STB, &v16);
      out->number.value.i32 = v16;
      return 0;
    case C_RST:
    case C_TRG:
    case C_WAI:
      return 0;
    case C_AVER:
      if (q)
        reply(st->average ? "1" : "0");
      else
        st->average = p0->choice;
      return 0;
    case C_COUN:
      // MIN and MAX arrive as parameter types without a number, so they are handled before the
      // range check. The check accepts 1 to 65536 inclusive; 65537 is refused and the old count
      // stays.
      if (q) {
        out->number.value.i32 = st->count;
        return 0;
      }
      if (p0->type == PXL_PARAM_MIN)
        st->count = 1;
      else if (p0->type == PXL_PARAM_MAX)
        st->count = 65536;
      else if (p0->number.value.i32 < 1 || p0->number.value.i32 > 65536)
        return PXL_ERR_OUT_OF_RANGE;
      else
        st->count = p0->number.value.i32;
      return 0;
    case C_MODE:
      if (q)
        reply(st->mode ? "ETIM" : "RTIM");
      else
        st->mode = p0->choice;
      return 0;
    // A defaulted parameter sets 1000 points; a given number is stored without a range check.
    case C_POIN:
      if (q)
        out->number.value.i32 = st->points;
      else
        st->points = p0->type == PXL_PARAM_DEFAULT ? 1000 : p0->number.value.i32;
      return 0;
    case C_CDISP:
      if (q)
        reply(st->display[n] ? "1" : "0");
      else
        st->display[n] = p0->choice;
      return 0;
    // Reads value.f because kScaleParam converts to float, while C_OFFS reads value.d because
    // kOffsetParam converts to double. Changing a conversion table means changing the member read
    // here.
    case C_SCAL:
      if (q)
        reply(nr3(st->scale[n]));
      else
        st->scale[n] = p0->number.value.f;
      return 0;
    case C_OFFS:
      if (q)
        reply(nr3(st->offset[n]));
      else
        st->offset[n] = p0->number.value.d;
      return 0;
    // The answer points straight into the state instead of at a copy, so st->text must not change
    // before the response has been formatted.
    case C_TEXT:
      if (q)
        out->text = st->text.c_str();
      else
        st->text = p0->text;
      return 0;
    case C_DATA:
      if (q) {
        // Without stored data the first query makes up reply_block_size bytes that run through the
        // alphabet, so 28 bytes end in "yzab". They are kept, and later queries return the same
        // block until a command replaces it.
        if (st->data.empty()) {
          st->data.resize(st->reply_block_size);
          for (size_t i = 0; i < st->data.size(); ++i)
            st->data[i] = static_cast<char>('a' + i % 26);
        }
        out->block = {static_cast<uint32_t>(st->data.size()),
                      reinterpret_cast<const uint8_t*>(st->data.data())};
      } else {
        st->data.assign(reinterpret_cast<const char*>(p0->block.data), p0->block.length);
      }
      return 0;
    case C_SLOTVAL:
      // Tells the test which number the header carried, or -1 when it carried none.
      out->number.value.i32 = cmd->headerCount ? cmd->headerValues[0] : -1;
      return 0;
    // Builds the whole answer as number, comma and quoted text, so the node can use the plain text
    // reply. The local buffer may go out of scope because reply() copies it.
    case C_ERR: {
      char text[256];
      int16_t number = 0;
      rep->read_error(rep, sizeof text, &number, text);
      reply(std::to_string(number) + ",\"" + text + "\"");
      return 0;
    }
    case C_SET:
      if (q) {
        // Here outputs[0] is an sPxlAppBlockReply and not an sPxlParam, to suit pxl_out_app_block
        // in kSetupSyntax. The two help queries switch to sPxlHelpReply for the same reason.
        auto* r = static_cast<sPxlAppBlockReply*>(outputs[0]);
        r->has_data = 1;
        r->data = reinterpret_cast<const uint8_t*>(st->setup.data());
        r->data_length = static_cast<uint32_t>(st->setup.size());
      } else {
        st->setup.assign(reinterpret_cast<const char*>(p0->block.data), p0->block.length);
      }
      return 0;
    case C_HHEAD: {
      auto* r = static_cast<sPxlHelpReply*>(outputs[0]);
      r->family = kPxlHelpFamily;
      r->text = st->help_exclusions.c_str();
      return 0;
    }
    case C_HSYNT: {
      auto* r = static_cast<sPxlHelpReply*>(outputs[0]);
      r->family = kPxlHelpFamily;
      r->text = p0->text;
      return 0;
    }
    case C_RANG:
      if (q)
        reply(nr3(st->range));
      else
        st->range = p0->number.value.d;
      return 0;
    case C_FREQ:
      if (q)
        reply(nr3(st->frequency));
      else
        st->frequency = p0->number.value.d;
      return 0;
    // Returns its parameter as the status, so a test can make a command end with a status of its
    // choice: :TEST:STAT -5 ends with -5.
    case C_STAT:
      return p0->number.value.i32;
    // Nothing to store: the collector has already put the total into the parameter, and the log
    // entry shows it.
    case C_SUM:
      return 0;
    // value.u16 fits both entries of kConvReg, which convert decimal and nondecimal input to
    // uint16.
    case C_REG:
      if (q)
        out->number.value.i32 = static_cast<int32_t>(st->reg);
      else
        st->reg = p0->number.value.u16;
      return 0;
    case C_CALC:
      if (q)
        reply(st->expression);
      else
        st->expression = p0->text;
      return 0;
    case C_STR: {
      // Static, because the answer keeps a pointer to it after the return; the length 3 leaves out
      // the closing NUL.
      static const char kData[] = "abc";
      out->block = {3, reinterpret_cast<const uint8_t*>(kData)};
      return 0;
    }
    // Answers with the header values of the levels passed on the way, so :DEEP:L1:L2? gives
    // "0,1,2".
    case C_DEEP: {
      std::string s;
      for (int i = 0; i < cmd->headerCount; ++i)
        s += (i ? "," : "") + std::to_string(cmd->headerValues[i]);
      reply(s);
      return 0;
    }
    // Reached by a code that was added to the enum without a case above.
    default:
      return PXL_ERR_BAD_CALL;
  }
}

// ---- records --------------------------------------------------------------------------------

#define ENTRY(name) const sFcodeEntry name = {PXL_ENTRY_STUB, stub, nullptr, nullptr, 0}
// One entry is enough for the whole tree, since the stub finds code and direction in the command
// it is given.
ENTRY(kEntry);
#undef ENTRY

// Makes a record and a cell that points to it, because a node refers to its record through a cell.
// A 0 leaves that form's entry null, as in RECORD(C_ESR, 0, 1), which has a query and no command.
// The flags have to agree with command_present and query_present in the node's syntax record.
#define RECORD(code, cmd, query)                                                             \
  const sFcodeRecord kR_##code = {cmd ? &kEntry : nullptr, query ? &kEntry : nullptr, code}; \
  const sFcodeRecord* const kCell_##code = &kR_##code;
RECORD(C_CLS, 1, 0)
RECORD(C_ESE, 1, 1)
RECORD(C_ESR, 0, 1)
RECORD(C_IDN, 0, 1)
RECORD(C_OPC, 1, 1)
RECORD(C_RST, 1, 0)
RECORD(C_SRE, 1, 1)
RECORD(C_STB, 0, 1)
RECORD(C_TRG, 1, 0)
RECORD(C_WAI, 1, 0)
RECORD(C_AVER, 1, 1)
RECORD(C_COUN, 1, 1)
RECORD(C_MODE, 1, 1)
RECORD(C_POIN, 1, 1)
RECORD(C_CDISP, 1, 1)
RECORD(C_SCAL, 1, 1)
RECORD(C_OFFS, 1, 1)
RECORD(C_TEXT, 1, 1)
RECORD(C_DATA, 1, 1)
RECORD(C_SLOTVAL, 0, 1)
RECORD(C_ERR, 0, 1)
RECORD(C_SET, 1, 1)
RECORD(C_HHEAD, 0, 1)
RECORD(C_HSYNT, 0, 1)
RECORD(C_RANG, 1, 1)
RECORD(C_STAT, 1, 0)
RECORD(C_REG, 1, 1)
RECORD(C_CALC, 1, 1)
RECORD(C_STR, 0, 1)
RECORD(C_DEEP, 0, 1)
RECORD(C_FREQ, 1, 1)
RECORD(C_SUM, 1, 0)
#undef RECORD

const sFcodeRecord* const kRecords[C_COUNT] = {
    &kR_C_CLS,   &kR_C_ESE,   &kR_C_ESR,   &kR_C_IDN,  &kR_C_OPC,  &kR_C_RST,     &kR_C_SRE,
    &kR_C_STB,   &kR_C_TRG,   &kR_C_WAI,   &kR_C_AVER, &kR_C_COUN, &kR_C_MODE,    &kR_C_POIN,
    &kR_C_CDISP, &kR_C_SCAL,  &kR_C_OFFS,  &kR_C_TEXT, &kR_C_DATA, &kR_C_SLOTVAL, &kR_C_ERR,
    &kR_C_SET,   &kR_C_HHEAD, &kR_C_HSYNT, &kR_C_RANG, &kR_C_STAT, &kR_C_REG,     &kR_C_CALC,
    &kR_C_STR,   &kR_C_DEEP,  &kR_C_FREQ, &kR_C_SUM,
};

// ---- responses ------------------------------------------------------------------------------

#define REPLY(name, fn, size) \
  const sResponseDesc name[] = {{fn, size, 0, 0, -1, 0, 0}, {nullptr, 0, 0, 0, 0, 0, 0}}
// Each list holds one item and the entry with a null function that ends it. The output function
// decides what the stub must fill in: out->text for the text replies, number.value.i32 for
// kIntReply, out->block for kBlockReply and kIndefiniteReply.
REPLY(kTextReply, pxl_out_text, 10);
REPLY(kIntReply, pxl_out_int32, 14);
REPLY(kQuotedReply, pxl_out_quoted, 10);
REPLY(kBlockReply, pxl_out_block, 12);
REPLY(kAppBlockReply, pxl_out_app_block, 30);
REPLY(kIndefiniteReply, pxl_out_indefinite, 12);
REPLY(kHeaderListReply, pxl_out_header_list, 30);
REPLY(kSyntaxReply, pxl_out_syntax, 30);
#undef REPLY

// ---- parameters -----------------------------------------------------------------------------

const pxl_convert_fn kConvBool[kPxlDataKinds] = {pxl_dec_to_bool, nullptr, pxl_chr_to_bool};
// The position in a conversion table is the PXL_DATA_ kind. Places not listed are null, and a null
// place refuses that kind: kConvInt takes decimal numbers and nothing else.
const pxl_convert_fn kConvInt[kPxlDataKinds] = {pxl_dec_to_int32};
const pxl_convert_fn kConvIntKeyword[kPxlDataKinds] = {pxl_dec_to_int32, nullptr,
                                                       pxl_chr_to_int_keyword};
const pxl_convert_fn kConvEnum[kPxlDataKinds] = {nullptr, nullptr, pxl_chr_to_enum};
const pxl_convert_fn kConvFloat[kPxlDataKinds] = {pxl_dec_to_float};
const pxl_convert_fn kConvDouble[kPxlDataKinds] = {pxl_dec_to_double};
const pxl_convert_fn kConvString[kPxlDataKinds] = {nullptr, pxl_str_to_text};
const pxl_convert_fn kConvBlock[kPxlDataKinds] = {nullptr, nullptr, nullptr, pxl_blk_to_data};
// Positions 0 and 4 are filled, so a register value can be given in decimal or in a nondecimal
// notation.
const pxl_convert_fn kConvReg[kPxlDataKinds] = {pxl_dec_to_uint16, nullptr, nullptr, nullptr,
                                                pxl_nondec_to_uint16};
const pxl_convert_fn kConvExpr[kPxlDataKinds] = {nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, pxl_expr_to_text};

// In these literals \0 takes in octal digits that follow it, so the rest of a long form must not
// begin with 0 to 7 directly after the escape.
const char* const kMinMaxWords[] = {"MIN\0IMUM", "MAX\0IMUM", nullptr};
// Parallel to the words: MINimum has the value 1 and MAXimum the value 2.
const int16_t kMinMaxValues[] = {1, 2};
const sKeywordList kMinMax = {kMinMaxWords, kMinMaxValues};
const char* const kModeWords[] = {"RTIM\0E", "ETIM\0E", nullptr};
// These values reach the stub as p0->choice and are stored as the mode, where 0 is answered as
// RTIM and a nonzero mode as ETIM.
const int16_t kModeValues[] = {0, 1};
const sKeywordList kModes = {kModeWords, kModeValues};

// The first entry is the header and the last one ends the list. Texts are reversed, so "VM" is the
// suffix MV with exponent -3, and 50 MV stands for 50 * 10^-3 = 0.05.
const sSuffixEntry kVolts[] = {{nullptr, nullptr, 0},
                               {"V", nullptr, 0},
                               {"VM", nullptr, -3},
                               {"VU", nullptr, -6},
                               {nullptr, nullptr, 0}};
const sSuffixEntry kSeconds[] = {{nullptr, nullptr, 0}, {"S", nullptr, 0},   {"SM", nullptr, -3},
                                 {"SU", nullptr, -6},   {"SN", nullptr, -9}, {"A", nullptr, -18},
                                 {"M", nullptr, -3},    {"AM", nullptr, 6},  {nullptr, nullptr, 0}};
// The exponent -128 lets one entry take HZ with any multiplier prefix, so KHZ needs no entry of
// its own.
const sSuffixEntry kHertz[] = {{nullptr, nullptr, 0}, {"ZH", nullptr, -128}, {nullptr, nullptr, 0}};

// For parameters without a hook: the hook index is -1 and the hook flags are null. kSumParam,
// which has a hook, is written out by hand.
#define PARAM(name, size, optional, suffixes, keywords, conv) \
  const sParamDesc name = {size, optional, -1, 0, suffixes, keywords, conv, nullptr}
PARAM(kBoolParam, 6, 0, nullptr, nullptr, kConvBool);
PARAM(kIntParam, 14, 0, nullptr, nullptr, kConvInt);
PARAM(kCountParam, 14, 0, nullptr, &kMinMax, kConvIntKeyword);
PARAM(kModeParam, 8, 0, nullptr, &kModes, kConvEnum);
// The one parameter declared optional here, so :ACQ:POIN may come without a number.
PARAM(kPointsParam, 14, 1, nullptr, nullptr, kConvInt);
PARAM(kScaleParam, 14, 0, kVolts, nullptr, kConvFloat);
PARAM(kOffsetParam, 18, 0, kVolts, nullptr, kConvDouble);
PARAM(kStringParam, 10, 0, nullptr, nullptr, kConvString);
PARAM(kBlockParam, 12, 0, nullptr, nullptr, kConvBlock);
PARAM(kRangeParam, 18, 0, kSeconds, nullptr, kConvDouble);
PARAM(kFreqParam, 18, 0, kHertz, nullptr, kConvDouble);
PARAM(kRegParam, 14, 0, nullptr, nullptr, kConvReg);
PARAM(kExprParam, 10, 0, nullptr, nullptr, kConvExpr);
#undef PARAM
// :SUM's one parameter takes any number of comma-separated integers through the "sum"
// collector; MINimum and MAXimum are plain values it refuses among them.
constexpr int16_t kSumHook = 0;
// The position of a name is the hook index used in a descriptor, so "sum" has to stay at kSumHook.
// Session registers the collector under the same name.
const char* const kMainHookNames[] = {"sum"};
// Indexed by data kind: the flag for decimal numbers is set, the one for character data is 0, so
// the keyword conversions do not feed sum_add.
const uint8_t kNumbersToCollector[kPxlDataKinds] = {1};
const sParamDesc kSumParam = {14,      0,        kSumHook,        0, nullptr,
                              &kMinMax, kConvIntKeyword, kNumbersToCollector};

// Adds the null pointer that ends a parameter list; without it a walk over the list would run past
// the array.
#define PARAMS(name, ...) const sParamDesc* const name[] = {__VA_ARGS__, nullptr}
PARAMS(kBoolParams, &kBoolParam);
PARAMS(kIntParams, &kIntParam);
PARAMS(kCountParams, &kCountParam);
PARAMS(kModeParams, &kModeParam);
PARAMS(kPointsParams, &kPointsParam);
PARAMS(kScaleParams, &kScaleParam);
PARAMS(kOffsetParams, &kOffsetParam);
PARAMS(kStringParams, &kStringParam);
PARAMS(kBlockParams, &kBlockParam);
PARAMS(kRangeParams, &kRangeParam);
PARAMS(kFreqParams, &kFreqParam);
PARAMS(kRegParams, &kRegParam);
PARAMS(kExprParams, &kExprParam);
PARAMS(kSumParams, &kSumParam);
#undef PARAMS

// ---- syntax records -------------------------------------------------------------------------

const sCmdSyntax kNoForms = {0, nullptr, 0, nullptr, nullptr};
// Says which forms a header has, what they take and what they answer. Nodes with the same shape
// share a record, so a change to one of these affects each node that names it; kIntQuery, for
// example, serves *ESR, *STB and :SLOT:VALue.
const sCmdSyntax kCommandOnly = {1, nullptr, 0, nullptr, nullptr};
const sCmdSyntax kTextQuery = {0, nullptr, 1, nullptr, kTextReply};
const sCmdSyntax kIntQuery = {0, nullptr, 1, nullptr, kIntReply};
const sCmdSyntax kIntCommandQuery = {1, kIntParams, 1, nullptr, kIntReply};
const sCmdSyntax kOpc = {1, nullptr, 1, nullptr, kTextReply};
const sCmdSyntax kBoolSyntax = {1, kBoolParams, 1, nullptr, kTextReply};
const sCmdSyntax kCountSyntax = {1, kCountParams, 1, nullptr, kIntReply};
const sCmdSyntax kModeSyntax = {1, kModeParams, 1, nullptr, kTextReply};
const sCmdSyntax kPointsSyntax = {1, kPointsParams, 1, nullptr, kIntReply};
const sCmdSyntax kScaleSyntax = {1, kScaleParams, 1, nullptr, kTextReply};
const sCmdSyntax kOffsetSyntax = {1, kOffsetParams, 1, nullptr, kTextReply};
const sCmdSyntax kTextSyntax = {1, kStringParams, 1, nullptr, kQuotedReply};
const sCmdSyntax kDataSyntax = {1, kBlockParams, 1, nullptr, kBlockReply};
const sCmdSyntax kSetupSyntax = {1, kBlockParams, 1, nullptr, kAppBlockReply};
const sCmdSyntax kHeadersSyntax = {0, nullptr, 1, nullptr, kHeaderListReply};
// The one record with parameters on the query side: :SYST:HELP:SYNT? takes the header to explain
// as a string.
const sCmdSyntax kSyntaxSyntax = {0, nullptr, 1, kStringParams, kSyntaxReply};
const sCmdSyntax kRangeSyntax = {1, kRangeParams, 1, nullptr, kTextReply};
const sCmdSyntax kFreqSyntax = {1, kFreqParams, 1, nullptr, kTextReply};
const sCmdSyntax kSumSyntax = {1, kSumParams, 0, nullptr, nullptr};
const sCmdSyntax kStatSyntax = {1, kIntParams, 0, nullptr, nullptr};
const sCmdSyntax kRegSyntax = {1, kRegParams, 1, nullptr, kIntReply};
const sCmdSyntax kCalcSyntax = {1, kExprParams, 1, nullptr, kTextReply};
const sCmdSyntax kStreamSyntax = {0, nullptr, 1, nullptr, kIndefiniteReply};

// ---- nodes and tables -----------------------------------------------------------------------

#define LEAF(name, syntax, word, code) \
  const sCmdNode name = {nullptr, &syntax, word, &kCell_##code, nullptr, 0}
// Takes the cell itself and not a code, because an inner node without a function of its own passes
// nullptr. LEAF builds the cell name from its code.
#define INNER(name, children, syntax, word, cell) \
  const sCmdNode name = {&children, &syntax, word, cell, nullptr, 0}
// The count is worked out from the entries, but their order is up to the author of the table: they
// have to be sorted under pxl_keyword_compare for the binary search in pxl_find_keyword. The
// number must be unique and below the table_number_end of its language; def is the entry for a
// level left out of a header, or -1.
#define TABLE(name, number, def, ...)                                                            \
  const sKeywordEntry name##_entries[] = {__VA_ARGS__};                                          \
  const sKeywordTable name = {number, sizeof name##_entries / sizeof name##_entries[0], def, -1, \
                              name##_entries}

// common tree
LEAF(kCls, kCommandOnly, -1, C_CLS);
LEAF(kEse, kIntCommandQuery, -1, C_ESE);
LEAF(kEsr, kIntQuery, -1, C_ESR);
LEAF(kIdn, kTextQuery, -1, C_IDN);
LEAF(kOpcNode, kOpc, -1, C_OPC);
LEAF(kRst, kCommandOnly, -1, C_RST);
LEAF(kSre, kIntCommandQuery, -1, C_SRE);
LEAF(kStb, kIntQuery, -1, C_STB);
LEAF(kTrg, kCommandOnly, -1, C_TRG);
LEAF(kWai, kCommandOnly, -1, C_WAI);
// The asterisk is not part of the keyword. The written \0 gives each literal two NULs: for "CLSX",
// pxl_keyword_compare steps over the first one and has to find the second, where it stops with -1.
// Without it the comparison would read past the literal.
TABLE(kCommonRoot, 100, -1, {&kCls, "CLS\0"}, {&kEse, "ESE\0"}, {&kEsr, "ESR\0"}, {&kIdn, "IDN\0"},
      {&kOpcNode, "OPC\0"}, {&kRst, "RST\0"}, {&kSre, "SRE\0"}, {&kStb, "STB\0"}, {&kTrg, "TRG\0"},
      {&kWai, "WAI\0"});

// :ACQuire
LEAF(kCount, kCountSyntax, -1, C_COUN);
// Accepts COUN and COUNT. The shorter COU fails because N is still to come when the mnemonic ends.
TABLE(kAverChildren, 1, -1, {&kCount, "COUN\0T"});
// Has a function and children at once, so both :ACQ:AVER ON and :ACQ:AVER:COUN 8 are valid. kAcq
// below is a step on the path and has no form of its own.
INNER(kAver, kAverChildren, kBoolSyntax, -1, &kCell_C_AVER);
LEAF(kMode, kModeSyntax, -1, C_MODE);
LEAF(kPoints, kPointsSyntax, -1, C_POIN);
TABLE(kAcqChildren, 2, -1, {&kAver, "AVER\0AGE"}, {&kMode, "MODE\0"}, {&kPoints, "POIN\0TS"});
INNER(kAcq, kAcqChildren, kNoForms, -1, nullptr);

// :CHANnel<n>
LEAF(kChanDisp, kBoolSyntax, -1, C_CDISP);
LEAF(kChanOffs, kOffsetSyntax, -1, C_OFFS);
LEAF(kChanScal, kScaleSyntax, -1, C_SCAL);
// The only table here with a default entry: a header that stops at the channel means entry 0, so
// :CHAN1 ON works like :CHAN1:DISP ON.
TABLE(kChanChildren, 3, 0, {&kChanDisp, "DISP\0LAY"}, {&kChanOffs, "OFFS\0ET"},
      {&kChanScal, "SCAL\0E"});
// The four channel nodes share one table of children and differ in the header value alone. It
// counts from 0, so :CHAN3:SCAL reaches the stub with headerValues[0] = 2.
INNER(kChan1, kChanChildren, kNoForms, 0, nullptr);
INNER(kChan2, kChanChildren, kNoForms, 1, nullptr);
INNER(kChan3, kChanChildren, kNoForms, 2, nullptr);
INNER(kChan4, kChanChildren, kNoForms, 3, nullptr);

// :DISPlay
LEAF(kDispData, kDataSyntax, -1, C_DATA);
LEAF(kDispText, kTextSyntax, -1, C_TEXT);
TABLE(kDispChildren, 4, -1, {&kDispData, "DATA\0"}, {&kDispText, "TEXT\0"});
INNER(kDisp, kDispChildren, kNoForms, -1, nullptr);

// :SLOT<n>
LEAF(kSlotVal, kIntQuery, -1, C_SLOTVAL);
TABLE(kSlotChildren, 5, -1, {&kSlotVal, "VAL\0UE"});
// Neither this node nor its child has a header value of its own; the number the stub answers
// belongs to the SLOT* entry in the root table.
INNER(kSlot, kSlotChildren, kNoForms, -1, nullptr);

// :SYSTem
LEAF(kHelpHead, kHeadersSyntax, -1, C_HHEAD);
LEAF(kHelpSynt, kSyntaxSyntax, -1, C_HSYNT);
TABLE(kHelpChildren, 6, -1, {&kHelpHead, "HEAD\0ERS"}, {&kHelpSynt, "SYNT\0AX"});
INNER(kHelp, kHelpChildren, kNoForms, -1, nullptr);
LEAF(kSystErr, kTextQuery, -1, C_ERR);
LEAF(kSystSet, kSetupSyntax, -1, C_SET);
// kHelp is a branch with its own table, between two leaves, and has to be defined before this
// line.
TABLE(kSystChildren, 7, -1, {&kSystErr, "ERR\0OR"}, {&kHelp, "HELP\0"}, {&kSystSet, "SET\0UP"});
INNER(kSyst, kSystChildren, kNoForms, -1, nullptr);

// :TIMebase, :TEST
LEAF(kTimRang, kRangeSyntax, -1, C_RANG);
TABLE(kTimChildren, 8, -1, {&kTimRang, "RANG\0E"});
INNER(kTim, kTimChildren, kNoForms, -1, nullptr);
LEAF(kTestStat, kStatSyntax, -1, C_STAT);
TABLE(kTestChildren, 9, -1, {&kTestStat, "STAT\0US"});
INNER(kTest, kTestChildren, kNoForms, -1, nullptr);

// :DEEP:L1:...:L8, every level answering its header values
LEAF(kL8, kTextQuery, 8, C_DEEP);
// Written from the innermost level outwards, because each table needs the address of the node
// below it. The table numbers therefore fall from 17 to 10.
TABLE(kL7Children, 17, -1, {&kL8, "L8\0"});
INNER(kL7, kL7Children, kTextQuery, 7, &kCell_C_DEEP);
TABLE(kL6Children, 16, -1, {&kL7, "L7\0"});
INNER(kL6, kL6Children, kTextQuery, 6, &kCell_C_DEEP);
TABLE(kL5Children, 15, -1, {&kL6, "L6\0"});
INNER(kL5, kL5Children, kTextQuery, 5, &kCell_C_DEEP);
TABLE(kL4Children, 14, -1, {&kL5, "L5\0"});
INNER(kL4, kL4Children, kTextQuery, 4, &kCell_C_DEEP);
TABLE(kL3Children, 13, -1, {&kL4, "L4\0"});
INNER(kL3, kL3Children, kTextQuery, 3, &kCell_C_DEEP);
TABLE(kL2Children, 12, -1, {&kL3, "L3\0"});
INNER(kL2, kL2Children, kTextQuery, 2, &kCell_C_DEEP);
TABLE(kL1Children, 11, -1, {&kL2, "L2\0"});
INNER(kL1, kL1Children, kTextQuery, 1, &kCell_C_DEEP);
TABLE(kDeepChildren, 10, -1, {&kL1, "L1\0"});
// Adds the header value 0 but has no form itself, so :DEEP? is not a query. The full path down to
// L8 delivers nine values, 0 to 8.
INNER(kDeep, kDeepChildren, kNoForms, 0, nullptr);

// root leaves
LEAF(kCalc, kCalcSyntax, -1, C_CALC);
LEAF(kFreq, kFreqSyntax, -1, C_FREQ);
LEAF(kSum, kSumSyntax, -1, C_SUM);
LEAF(kReg, kRegSyntax, -1, C_REG);
LEAF(kStream, kStreamSyntax, -1, C_STR);

// Channels need one entry for CHAN1 and one for CHANNEL1. A single "CHAN\0NEL1" would miss CHAN1:
// after the short form the comparison goes on in the long form and meets N where the mnemonic has
// 1. Digits sort before letters, so CHAN1 to CHAN4 come before CHANNEL1.
TABLE(kMainRoot, 0, -1, {&kAcq, "ACQ\0UIRE"}, {&kCalc, "CALC\0ULATE"}, {&kChan1, "CHAN1\0"},
      {&kChan2, "CHAN2\0"}, {&kChan3, "CHAN3\0"}, {&kChan4, "CHAN4\0"}, {&kChan1, "CHANNEL1\0"},
      {&kChan2, "CHANNEL2\0"}, {&kChan3, "CHANNEL3\0"}, {&kChan4, "CHANNEL4\0"}, {&kDeep, "DEEP\0"},
      {&kDisp, "DISP\0LAY"}, {&kFreq, "FREQ\0UENCY"}, {&kReg, "REG\0ISTER"}, {&kSlot, "SLOT*\0"},
      {&kStream, "STR\0EAM"}, {&kSum, "SUM\0"}, {&kSyst, "SYST\0EM"}, {&kTest, "TEST\0"}, {&kTim, "TIM\0EBASE"});
#undef LEAF
#undef INNER
#undef TABLE

// The table numbers run from 0 to 17, hence the end value 18; a new table has to raise it. One
// hook name is declared, and the version value 311 means 3.11.
const sCmdLanguage kMain = {pxl_language_version,
                            pxl_static_destroy,
                            {},
                            &kMainRoot,
                            1,
                            kMainHookNames,
                            nullptr,
                            0,
                            nullptr,
                            18,
                            311,
                            402};
// Holds the single table 100, so its end value is 101, and it has no hooks.
const sCmdLanguage kCommon = {pxl_language_version,
                              pxl_static_destroy,
                              {},
                              &kCommonRoot,
                              0,
                              nullptr,
                              nullptr,
                              0,
                              nullptr,
                              101,
                              311,
                              402};

// Joins names and records, both indexed by Code, with C_COUNT as their common length.
const sFcodeTableNode kFcodes = {0, C_COUNT, kNames, kRecords, nullptr};

int32_t semeval_config_version(const sSemevalConfig* c) { return c->version_value; }
// Refuses, because the record is a static constant and there is nothing to free.
pxl_status semeval_config_destroy(const sSemevalConfig*) { return PXL_ERR_INVALID_ARGUMENT; }

const sSemevalConfig kSemevalConfig = {semeval_config_version,
                                       semeval_config_destroy,
                                       nullptr,
                                       &kFcodes,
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

// ---- serial-poll stream ---------------------------------------------------------------------

SpollStream* self(pxl_stream* s) { return static_cast<SpollStream*>(s); }
// The forwarding functions below pass this pointer on as the stream argument and not their own:
// the string stream's functions cast it to strdrv_stream, and an SpollStream would be misread.
pxl_stream* inner(pxl_stream* s) { return self(s)->inner; }

pxl_code sp_get(pxl_stream* s) { return inner(s)->getChar(inner(s)); }
int32_t sp_unget(pxl_stream* s) { return inner(s)->ops->ungetChar(inner(s)); }
int32_t sp_get_block(pxl_stream* s, uint8_t* d, int32_t n) {
  return inner(s)->ops->getBlock(inner(s), d, n);
}
int32_t sp_put(pxl_stream* s, pxl_code c) { return inner(s)->ops->putChar(inner(s), c); }
int32_t sp_put_block(pxl_stream* s, const uint8_t* p, int32_t n) {
  return inner(s)->ops->putBlock(inner(s), p, n);
}
int32_t sp_put_call(pxl_stream* s, pxl_put_call_fn f, intptr_t u) {
  return inner(s)->ops->putCall(inner(s), f, u);
}
int32_t sp_nothing(pxl_stream*) { return 0; }
int32_t sp_control(pxl_stream*, pxl_io_request*) { return 0; }
intptr_t sp_status(pxl_stream*, pxl_io_request*) { return 0; }
// Bit 0x40 is never stored. It is a summary that sp_read works out, so setting it from outside has
// no effect.
int32_t sp_set(pxl_stream* s, uint8_t b) {
  self(s)->status_byte |= b & ~0x40;
  return 0;
}
int32_t sp_clear(pxl_stream* s, uint8_t b) {
  self(s)->status_byte &= ~b;
  return 0;
}
// Adds 0x40 when a set status bit is also enabled: status 0x10 with enable 0x10 reads 0x50, with
// enable 0x20 it stays 0x10.
int32_t sp_read(pxl_stream* s) {
  SpollStream* p = self(s);
  return p->status_byte | ((p->status_byte & p->enable) ? 0x40 : 0);
}
// Replaces the whole mask instead of adding to it, and drops 0x40 so that the summary bit cannot
// enable itself.
int32_t sp_en_set(pxl_stream* s, uint8_t m) {
  self(s)->enable = m & ~0x40;
  return 0;
}
int32_t sp_en_read(pxl_stream* s) { return self(s)->enable; }
// Deletes the wrapper as well as the inner stream, so the pointer is dead after the call.
int32_t sp_close(pxl_stream* s) {
  DestroySpollStream(self(s));
  return 0;
}

// ---- session callbacks ----------------------------------------------------------------------

pxl_status on_pmt(sPxlOpInfo*, pxl_status, intptr_t user) {
  // The user value is the address of the Session that registered the callback; the other two
  // callbacks use it the same way.
  ++reinterpret_cast<Session*>(user)->pmt_calls;
  return 0;
}
void on_dcas(sPxlOpInfo*, intptr_t user) { ++reinterpret_cast<Session*>(user)->dcas_calls; }
void on_formatted(const char* const* lines, int32_t count, intptr_t user) {
  auto* s = reinterpret_cast<Session*>(user);
  for (int i = 0; i < count; ++i) s->formatted_trace.push_back(lines[i]);
}

}  // namespace

const sCmdLanguage* TestMainLanguage() { return &kMain; }
const sCmdLanguage* TestCommonLanguage() { return &kCommon; }
const sSemevalConfig* TestSemevalConfig() { return &kSemevalConfig; }

// The wrapper comes from new and the string stream inside it from memmgr, so DestroySpollStream
// must run while that manager still exists. If the inner stream cannot be opened, the wrapper is
// deleted and the result is null.
SpollStream* CreateSpollStream(pxl_memmgr* memmgr) {
  auto* s = new SpollStream{};
  s->inner = strdrv_open(memmgr);
  if (!s->inner) {
    delete s;
    return nullptr;
  }
  pxl_stream_ops& t = s->table;
  // Cleared first so that a function not assigned below is null; open is one of them.
  t = pxl_stream_ops{};
  t.close = sp_close;
  t.getChar = sp_get;
  t.ungetChar = sp_unget;
  t.getBlock = sp_get_block;
  t.putChar = sp_put;
  t.putBlock = sp_put_block;
  t.putBlockUnbuff = sp_put_block;
  t.putCall = sp_put_call;
  t.putWait = sp_nothing;
  t.control = sp_control;
  t.status = sp_status;
  t.spollSet = sp_set;
  t.spollClear = sp_clear;
  t.spollRead = sp_read;
  t.spollEnSet = sp_en_set;
  t.spollEnRead = sp_en_read;
  // getChar stands in the stream itself as well as in the table, and both have to name the same
  // function.
  s->getChar = sp_get;
  s->ops = &s->table;
  s->driver = 0;
  return s;
}

// Accepts null, which is what a Session working on a foreign stream passes. The inner stream is
// closed first, since its pointer is lost with the wrapper.
void DestroySpollStream(SpollStream* s) {
  if (!s) return;
  s->inner->ops->close(s->inner);
  delete s;
}

namespace {

// The "sum" collector: the parameter's value is the sum of every integer given to it.
pxl_status sum_begin(sPxlCollector*, sPxlOpInfo*, const sParamDesc*, void* storage) {
  // The running total lives in the parameter's own storage and has to start at 0: for 1,2,3 it
  // goes 0, 1, 3, 6, and the stub sees one parameter with the value 6.
  auto* total = static_cast<sPxlParam*>(storage);
  total->type = PXL_PARAM_NUMBER;
  total->number.value.i32 = 0;
  return 0;
}
pxl_status sum_add(sPxlCollector*, sPxlOpInfo*, const sParamDesc*, void* storage, uint8_t* close,
                   const sPxlParam* value) {
  static_cast<sPxlParam*>(storage)->number.value.i32 += value->number.value.i32;
  *close = 0;  // the next comma brings another term
  return 0;
}
// Nothing is left to do at the end, because each term was added to the storage as it came.
pxl_status sum_end(sPxlCollector*, sPxlOpInfo*, const sParamDesc*, void*) { return 0; }
pxl_status sum_abort(sPxlCollector*, sPxlOpInfo*, void*, pxl_status) { return 0; }
// Keeps no state of its own, so several sessions can register this one object.
sPxlCollector kSumCollector = {sum_begin, sum_add, sum_end, sum_abort};

}  // namespace

// Creates the parts first and then introduces them to each other by name. Without a stream from
// the caller the session makes its own, and Run and RunCodes work in that case alone.
Session::Session(pxl_stream* io, bool with_debug) {
  memmgr = pxl_create_memmgr(0, 0, 0, 0);
  if (!io) {
    own = CreateSpollStream(memmgr);
    io = own;
  }
  stream = io;
  // The debug reporter is put in front of the stream: the parser reads and writes through it,
  // while `io` stays the stream underneath.
  if (with_debug) {
    debug = pxl_create_debug_reporter(memmgr, io, 1, 1024, 10);
    stream = debug;
  }
  parser = pxl_create_parser(memmgr, 32768);
  language = pxl_create_language(memmgr, TestMainLanguage(), TestCommonLanguage());
  // The name has to match the one in kMainHookNames, or :SUM has no collector to send its numbers
  // to.
  language->register_hook(language, 1, "sum", &kSumCollector);
  semeval = se_create(memmgr, TestSemevalConfig());
  reporter = pxl_create_reporter(memmgr, pxl_standard_reporter_config());
  // Gets `io` and not `stream`, so the reporter works on the underlying stream directly, with or
  // without debugging.
  reporter->set_component(reporter, "stream", io);
  semeval->set_component(semeval, "istate", &state);
  semeval->set_component(semeval, "hapreporter", reporter);
  semeval->set_component(semeval, "scpi", parser);
  if (debug) {
    semeval->set_component(semeval, "scpiDebug", debug);
    sPxlDebugState* d = pxl_debug_state(debug);
    d->register_component(debug, "hapreporter", reporter);
    d->register_function(debug, "FormattedSCPIData", reinterpret_cast<pxl_fn>(on_formatted),
                         reinterpret_cast<intptr_t>(this));
    parser->register_component(parser, "scpiDebug", debug);
  }
  parser->register_component(parser, "semeval", semeval);
  // The same object goes in twice, as a base-class pointer here and as the full reporter on the
  // next line. The names are not interchangeable, since a reader casts back to the type that was
  // registered.
  parser->register_component(parser, "hapreporter", static_cast<sPxlReporterBase*>(reporter));
  parser->register_component(parser, "scpiHapreporter", reporter);
  parser->register_component(parser, "inStream", stream);
  parser->register_component(parser, "outStream", stream);
  parser->register_component(parser, "languageHandle", language);
  // The callbacks keep the address of this session, so the object must stay where it is while the
  // parser exists.
  parser->register_notify(parser, "PMTNotify", reinterpret_cast<pxl_fn>(on_pmt),
                          reinterpret_cast<intptr_t>(this));
  parser->register_notify(parser, "DCASNotify", reinterpret_cast<pxl_fn>(on_dcas),
                          reinterpret_cast<intptr_t>(this));
}

// The debug reporter, which sits on top of the stream, goes first. The memory manager goes last,
// because the other parts were created from it. A stream passed in by the caller is not closed
// here.
Session::~Session() {
  if (debug) debug->ops->close(debug);
  reporter->destroy(reporter);
  semeval->destroy(semeval);
  language->destroy(language);
  parser->destroy(parser);
  DestroySpollStream(own);
  memmgr->destroy(memmgr);
}

// Feeds one input to the parser and returns what it wrote. The buffers are set anew for each call
// because they live no longer than the call. The status is not returned; errors are fetched with
// Errors().
std::string Session::Run(const std::string& input) {
  if (!own) return {};
  std::vector<char> out(65536);
  strdrv_stream* s = own->inner;
  s->set_output_buffer(s, out.data(), static_cast<int32_t>(out.size()));
  s->set_input_buffer(s, input.data(), static_cast<int32_t>(input.size()));
  Process();
  // Takes the length from the stream and not from a NUL, so block data containing zero bytes comes
  // back whole.
  return std::string(out.data(), static_cast<size_t>(s->output_count(s)));
}

// Like Run, but with 16-bit units, so the input can contain bus codes above 255 that do not fit
// into a char. Output codes from 256 up come back as a newline: 65, 300 gives "A\n".
std::string Session::RunCodes(const std::vector<uint16_t>& input) {
  if (!own) return {};
  std::vector<uint16_t> out(65536);
  strdrv_stream* s = own->inner;
  s->set_output_buffer_w(s, out.data(), static_cast<int32_t>(out.size()));
  s->set_input_buffer_w(s, input.data(), static_cast<int32_t>(input.size()));
  Process();
  std::string text;
  for (int32_t i = 0; i < s->output_count(s); ++i)
    text += out[i] >= 256 ? '\n' : static_cast<char>(out[i]);
  return text;
}

// Returns the status the parser writes through the pointer, or 0 if it writes none.
int32_t Session::Process() {
  int32_t status = 0;
  parser->process(parser, &status);
  return status;
}

// Reads until the reporter delivers number 0, which ends the list and is not part of it. The limit
// of 64 ends the loop even if errors keep coming.
std::vector<std::pair<int, std::string>> Session::Errors() {
  std::vector<std::pair<int, std::string>> errors;
  for (int i = 0; i < 64; ++i) {
    char text[256];
    // Reset before each read, so a read that writes no number also ends the loop.
    int16_t number = 0;
    reporter->read_error(reporter, sizeof text, &number, text);
    if (number == 0) break;
    errors.emplace_back(number, text);
  }
  return errors;
}

}  // namespace pxl_testing
