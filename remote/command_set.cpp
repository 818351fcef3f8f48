#include "remote/command_set.h"

#include "remote/command_handlers.h"
#include "remote/lang/pxl_output.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_semeval.h"
#include "remote/lang/pxl_tables.h"

namespace {

struct sHandlers {
  RemoteHandler command;
  RemoteHandler query;
};

// By function code.
const sHandlers kHandlers[kFcCount] = {
    {HandleCls, nullptr},         {HandleEse, QueryEse},
    {nullptr, QueryEsr},          {nullptr, QueryIdn},
    {nullptr, QueryLrn},          {HandleOpc, QueryOpc},
    {nullptr, QueryOpt},          {HandlePsc, QueryPsc},
    {HandleRcl, nullptr},         {HandleRst, nullptr},
    {HandleSav, nullptr},         {HandleSre, QuerySre},
    {nullptr, QueryStb},          {HandleTrg, nullptr},
    {nullptr, QueryTst},          {HandleWai, nullptr},
    {HandleBeep, nullptr},        {nullptr, QueryStatusEvent},
    {HandleStatusEnable, QueryStatusEnable}, {nullptr, QueryStatusEvent},
    {HandleStatusEnable, QueryStatusEnable}, {nullptr, QueryStatusEvent},
    {HandleStatusEnable, QueryStatusEnable}, {nullptr, QueryStatusEvent},
    {HandleStatusEnable, QueryStatusEnable}, {nullptr, QueryStatusEvent},
    {HandleStatusEnable, QueryStatusEnable}, {nullptr, QueryStatusEvent},
    {HandleStatusEnable, QueryStatusEnable}, {nullptr, QueryStatusEvent},
    {nullptr, QueryStatusEvent},  {nullptr, QuerySourceStatus},
    {nullptr, QuerySystemError},  {HandleSystemHeader, QuerySystemHeader},
    {HandleSystemLongForm, QuerySystemLongForm},
};

const char* const kNames[kFcCount] = {
    "*CLS", "*ESE", "*ESR", "*IDN", "*LRN", "*OPC", "*OPT", "*PSC", "*RCL", "*RST", "*SAV",
    "*SRE", "*STB", "*TRG", "*TST", "*WAI", "BEEP", "OPER", "OPEE", "UER",  "UEE",  "OVLR",
    "OVLE", "MTER", "MTEE", "ATER", "ATEE", "TER",  "TEER", "ADER", "AER",  "STAT", "SYST:ERR",
    "SYST:HEAD", "SYST:LONG",
};

// The stub of every function code: unpacks the context and the reply slot and runs the handler.
int32_t Stub(void*, void** components, sPxlCommand* cmd, void** outputs) {
  auto* parser = static_cast<sPxlParser*>(components[kPxlComponentScpi]);
  const uint32_t code = cmd->fcode->code;
  if (code >= kFcCount) return PXL_ERR_UNDEFINED_HEADER;
  const sHandlers& h = kHandlers[code];
  RemoteHandler handler = cmd->query ? h.query : h.command;
  if (!handler) return PXL_ERR_UNDEFINED_HEADER;
  if (code == kFcLrn && cmd->query) {
    // The learn string goes out as a definite-length block.
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    pxl_status status = LearnString(&data, &length);
    if (status == 0 && outputs && outputs[0])
      static_cast<sPxlParam*>(outputs[0])->block = {length, data};
    return status;
  }
  const char* reply = nullptr;
  pxl_status status = handler(parser, cmd, cmd->query ? &reply : nullptr);
  if (cmd->query && outputs && outputs[0])
    static_cast<sPxlParam*>(outputs[0])->text = reply ? reply : "";
  return status;
}

const sFcodeEntry kEntry = {PXL_ENTRY_STUB, Stub, nullptr, nullptr, 0};

#define RECORD(code)                                                                       \
  const sFcodeRecord kR_##code = {kHandlers[code].command ? &kEntry : nullptr,             \
                                  kHandlers[code].query ? &kEntry : nullptr, code};        \
  const sFcodeRecord* const kCell_##code = &kR_##code;
RECORD(kFcCls)
RECORD(kFcEse)
RECORD(kFcEsr)
RECORD(kFcIdn)
RECORD(kFcLrn)
RECORD(kFcOpc)
RECORD(kFcOpt)
RECORD(kFcPsc)
RECORD(kFcRcl)
RECORD(kFcRst)
RECORD(kFcSav)
RECORD(kFcSre)
RECORD(kFcStb)
RECORD(kFcTrg)
RECORD(kFcTst)
RECORD(kFcWai)
RECORD(kFcBeep)
RECORD(kFcOper)
RECORD(kFcOpee)
RECORD(kFcUer)
RECORD(kFcUee)
RECORD(kFcOvlr)
RECORD(kFcOvle)
RECORD(kFcMter)
RECORD(kFcMtee)
RECORD(kFcAter)
RECORD(kFcAtee)
RECORD(kFcTer)
RECORD(kFcTeer)
RECORD(kFcAder)
RECORD(kFcAer)
RECORD(kFcStatus)
RECORD(kFcSystError)
RECORD(kFcSystHeader)
RECORD(kFcSystLongForm)
#undef RECORD

const sFcodeRecord* const kRecords[kFcCount] = {
    &kR_kFcCls,  &kR_kFcEse,  &kR_kFcEsr,  &kR_kFcIdn,    &kR_kFcLrn,       &kR_kFcOpc,
    &kR_kFcOpt,  &kR_kFcPsc,  &kR_kFcRcl,  &kR_kFcRst,    &kR_kFcSav,       &kR_kFcSre,
    &kR_kFcStb,  &kR_kFcTrg,  &kR_kFcTst,  &kR_kFcWai,    &kR_kFcBeep,      &kR_kFcOper,
    &kR_kFcOpee, &kR_kFcUer,  &kR_kFcUee,  &kR_kFcOvlr,   &kR_kFcOvle,      &kR_kFcMter,
    &kR_kFcMtee, &kR_kFcAter, &kR_kFcAtee, &kR_kFcTer,    &kR_kFcTeer,      &kR_kFcAder,
    &kR_kFcAer,  &kR_kFcStatus, &kR_kFcSystError, &kR_kFcSystHeader, &kR_kFcSystLongForm,
};

// ---- replies and parameters -----------------------------------------------------------------

const sResponseDesc kTextReply[] = {{pxl_out_text, 10, 0, 0, -1, 0, 0},
                                    {nullptr, 0, 0, 0, 0, 0, 0}};
const sResponseDesc kBlockReply[] = {{pxl_out_block, 12, 0, 0, -1, 0, 0},
                                     {nullptr, 0, 0, 0, 0, 0, 0}};

constexpr uint16_t kIntStorage = 14;
constexpr uint16_t kBoolStorage = 6;
constexpr uint16_t kEnumStorage = 8;

const pxl_convert_fn kConvInt[kPxlDataKinds] = {pxl_dec_to_int32};
const pxl_convert_fn kConvBool[kPxlDataKinds] = {pxl_dec_to_bool, nullptr, pxl_chr_to_bool};
const pxl_convert_fn kConvEnum[kPxlDataKinds] = {nullptr, nullptr, pxl_chr_to_enum};

const char* const kSourceWords[] = {
    "CHAN1\0", "CHANNEL1\0", "CHAN2\0", "CHANNEL2\0", "CHAN3\0", "CHANNEL3\0",
    "CHAN4\0", "CHANNEL4\0", "DIG0\0", "DIGITAL0\0", "DIG1\0", "DIGITAL1\0",
    "DIG2\0", "DIGITAL2\0", "DIG3\0", "DIGITAL3\0", "DIG4\0", "DIGITAL4\0",
    "DIG5\0", "DIGITAL5\0", "DIG6\0", "DIGITAL6\0", "DIG7\0", "DIGITAL7\0",
    "DIG8\0", "DIGITAL8\0", "DIG9\0", "DIGITAL9\0", "DIG10\0", "DIGITAL10\0",
    "DIG11\0", "DIGITAL11\0", "DIG12\0", "DIGITAL12\0", "DIG13\0", "DIGITAL13\0",
    "DIG14\0", "DIGITAL14\0", "DIG15\0", "DIGITAL15\0", "BUS1\0", "BUS2\0",
    "POD1\0", "POD2\0", "DIG\0ITAL", "WMEM1\0", "WMEMORY1\0", "WMEM2\0",
    "WMEMORY2\0", "WMEM3\0", "WMEMORY3\0", "WMEM4\0", "WMEMORY4\0", "CLOC\0K",
    "NOTUSED\0", "MTR\0END", "MSP\0ECTRUM", "FUNC1\0", "FUNCTION1\0", "FUNC2\0",
    "FUNCTION2\0", "FUNC3\0", "FUNCTION3\0", "FUNC4\0", "FUNCTION4\0", "HIST\0OGRAM",
    nullptr};
const int16_t kSourceValues[] = {
    0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7,
    8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15,
    16, 16, 17, 17, 18, 18, 19, 19, 20, 21, 22, 23, 24, 40, 40, 41,
    41, 42, 42, 43, 43, 44, 45, 46, 47, 48, 48, 49, 49, 50, 50, 51,
    51, 52};
const sKeywordList kSources = {kSourceWords, kSourceValues};
const char* const kStringWords[] = {"STR\0ING", nullptr};
const int16_t kStringValues[] = {1};
const sKeywordList kStringWord = {kStringWords, kStringValues};

const sParamDesc kIntParam = {kIntStorage, 0, -1, 0, nullptr, nullptr, kConvInt, nullptr};
const sParamDesc kBoolParam = {kBoolStorage, 0, -1, 0, nullptr, nullptr, kConvBool, nullptr};
const sParamDesc kSourceParam = {kEnumStorage, 0, -1, 0, nullptr, &kSources, kConvEnum, nullptr};
const sParamDesc kStringParam = {kEnumStorage, 1, -1, 0, nullptr, &kStringWord, kConvEnum,
                                 nullptr};
const sParamDesc* const kIntParams[] = {&kIntParam, nullptr};
const sParamDesc* const kTwoIntParams[] = {&kIntParam, &kIntParam, nullptr};
const sParamDesc* const kBoolParams[] = {&kBoolParam, nullptr};
const sParamDesc* const kSourceParams[] = {&kSourceParam, nullptr};
const sParamDesc* const kStringParams[] = {&kStringParam, nullptr};

const sCmdSyntax kNoForms = {0, nullptr, 0, nullptr, nullptr};
const sCmdSyntax kCommand = {1, nullptr, 0, nullptr, nullptr};
const sCmdSyntax kQuery = {0, nullptr, 1, nullptr, kTextReply};
const sCmdSyntax kBlockQuery = {0, nullptr, 1, nullptr, kBlockReply};
const sCmdSyntax kCommandQuery = {1, nullptr, 1, nullptr, kTextReply};
const sCmdSyntax kIntCommand = {1, kIntParams, 0, nullptr, nullptr};
const sCmdSyntax kIntCommandQuery = {1, kIntParams, 1, nullptr, kTextReply};
const sCmdSyntax kBoolCommandQuery = {1, kBoolParams, 1, nullptr, kTextReply};
const sCmdSyntax kBeep = {1, kTwoIntParams, 0, nullptr, nullptr};
const sCmdSyntax kSourceQuery = {0, nullptr, 1, kSourceParams, kTextReply};
const sCmdSyntax kErrorQuery = {0, nullptr, 1, kStringParams, kTextReply};

// ---- nodes and tables -----------------------------------------------------------------------

#define LEAF(name, syntax, code) const sCmdNode name = {nullptr, &syntax, -1, &kCell_##code, nullptr, 0}
#define TABLE(name, number, ...)                                                                \
  const sKeywordEntry name##_entries[] = {__VA_ARGS__};                                         \
  const sKeywordTable name = {number, sizeof name##_entries / sizeof name##_entries[0], -1, -1, \
                              name##_entries}

LEAF(kCls, kCommand, kFcCls);
LEAF(kEse, kIntCommandQuery, kFcEse);
LEAF(kEsr, kQuery, kFcEsr);
LEAF(kIdn, kQuery, kFcIdn);
LEAF(kLrn, kBlockQuery, kFcLrn);
LEAF(kOpc, kCommandQuery, kFcOpc);
LEAF(kOpt, kQuery, kFcOpt);
LEAF(kPsc, kBoolCommandQuery, kFcPsc);
LEAF(kRcl, kIntCommand, kFcRcl);
LEAF(kRst, kCommand, kFcRst);
LEAF(kSav, kIntCommand, kFcSav);
LEAF(kSre, kIntCommandQuery, kFcSre);
LEAF(kStb, kQuery, kFcStb);
LEAF(kTrg, kCommand, kFcTrg);
LEAF(kTst, kQuery, kFcTst);
LEAF(kWai, kCommand, kFcWai);
TABLE(kCommonRoot, 100, {&kCls, "CLS\0"}, {&kEse, "ESE\0"}, {&kEsr, "ESR\0"}, {&kIdn, "IDN\0"},
      {&kLrn, "LRN\0"}, {&kOpc, "OPC\0"}, {&kOpt, "OPT\0"}, {&kPsc, "PSC\0"}, {&kRcl, "RCL\0"},
      {&kRst, "RST\0"}, {&kSav, "SAV\0"}, {&kSre, "SRE\0"}, {&kStb, "STB\0"}, {&kTrg, "TRG\0"},
      {&kTst, "TST\0"}, {&kWai, "WAI\0"});

LEAF(kBeepNode, kBeep, kFcBeep);
LEAF(kOper, kQuery, kFcOper);
LEAF(kOpee, kIntCommandQuery, kFcOpee);
LEAF(kUer, kQuery, kFcUer);
LEAF(kUee, kIntCommandQuery, kFcUee);
LEAF(kOvlr, kQuery, kFcOvlr);
LEAF(kOvle, kIntCommandQuery, kFcOvle);
LEAF(kMter, kQuery, kFcMter);
LEAF(kMtee, kIntCommandQuery, kFcMtee);
LEAF(kAter, kQuery, kFcAter);
LEAF(kAtee, kIntCommandQuery, kFcAtee);
LEAF(kTer, kQuery, kFcTer);
LEAF(kTeer, kIntCommandQuery, kFcTeer);
LEAF(kAder, kQuery, kFcAder);
LEAF(kAer, kQuery, kFcAer);
LEAF(kStatus, kSourceQuery, kFcStatus);
LEAF(kSystErr, kErrorQuery, kFcSystError);
LEAF(kSystHead, kBoolCommandQuery, kFcSystHeader);
LEAF(kSystLong, kBoolCommandQuery, kFcSystLongForm);
TABLE(kSystChildren, 1, {&kSystErr, "ERR\0OR"}, {&kSystHead, "HEAD\0ER"},
      {&kSystLong, "LONG\0FORM"});
const sCmdNode kSyst = {&kSystChildren, &kNoForms, -1, nullptr, nullptr, 0};

TABLE(kMainRoot, 0, {&kAder, "ADER\0"}, {&kAer, "AER\0"}, {&kAtee, "ATEE\0"}, {&kAter, "ATER\0"},
      {&kBeepNode, "BEEP\0"}, {&kMtee, "MTEE\0NABLE"}, {&kMter, "MTER\0EGISTER"},
      {&kOpee, "OPEE\0NABLE"}, {&kOper, "OPER\0EGISTER"}, {&kOvle, "OVLE\0NABLE"},
      {&kOvlr, "OVLR\0EGISTER"}, {&kStatus, "STAT\0US"}, {&kSyst, "SYST\0EM"},
      {&kTeer, "TEER\0"}, {&kTer, "TER\0EGISTER"}, {&kUee, "UEE\0NABLE"},
      {&kUer, "UER\0EGISTER"});
#undef LEAF
#undef TABLE

constexpr uint16_t kMainTableEnd = 2;
constexpr uint16_t kCommonTableEnd = 101;
constexpr uint32_t kLanguageVersion = 311;
constexpr uint32_t kGeneratorVersion = 402;

const sCmdLanguage kMain = {pxl_language_version, pxl_static_destroy, {}, &kMainRoot, 0, nullptr,
                            nullptr, 0, nullptr, kMainTableEnd, kLanguageVersion,
                            kGeneratorVersion};
const sCmdLanguage kCommon = {pxl_language_version, pxl_static_destroy, {}, &kCommonRoot, 0,
                              nullptr, nullptr, 0, nullptr, kCommonTableEnd, kLanguageVersion,
                              kGeneratorVersion};

const sFcodeTableNode kFcodes = {0, kFcCount, kNames, kRecords, nullptr};

int32_t ConfigVersion(const sSemevalConfig* c) { return c->version_value; }
pxl_status ConfigDestroy(const sSemevalConfig*) { return PXL_ERR_INVALID_ARGUMENT; }
constexpr uint16_t kSemevalVersion = 320;

const sSemevalConfig kSemevalConfig = {ConfigVersion, ConfigDestroy, nullptr, &kFcodes, 0, 1, 2,
                                       3, 4, 5, nullptr, kPxlSemevalComponentNames, 7,
                                       kSemevalVersion};

const sPxlParam* Param(const sPxlCommand* command, int32_t n) {
  if (!command || n < 0 || n >= command->paramCount || !command->params) return nullptr;
  return command->params[n];
}

}  // namespace

const sCmdLanguage* RemoteMainLanguage() { return &kMain; }
const sCmdLanguage* RemoteCommonLanguage() { return &kCommon; }
const sSemevalConfig* RemoteSemevalConfig() { return &kSemevalConfig; }

bool HasParam(const sPxlCommand* command, int32_t n) {
  const sPxlParam* p = Param(command, n);
  return p && p != &kPxlDefaultParam;
}

int32_t IntParam(const sPxlCommand* command, int32_t n) {
  const sPxlParam* p = Param(command, n);
  return p && p->type == PXL_PARAM_NUMBER ? p->number.value.i32 : 0;
}

int32_t ChoiceParam(const sPxlCommand* command, int32_t n) {
  const sPxlParam* p = Param(command, n);
  return p && (p->type == PXL_PARAM_ENUM || p->type == PXL_PARAM_BOOL) ? p->choice : 0;
}
