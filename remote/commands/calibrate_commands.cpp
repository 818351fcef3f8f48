// The :CALibrate tree (OUTPut, SKEW, STATus) and the trigger-chip service commands of
// :DEBug:TRIGger (LTR, SDD, SCD): forwarders to the acquisition interface's shared service
// operations (remote/commands/acq_service.h), the parsed arguments passed as words.
#include <cstdint>

#include "acquisition/acq_if.h"
#include "remote/commands/command_params.h"
#include "remote/commands/instrument_handlers.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/service_radix.h"
#include "remote/commands/service_words.h"
#include "remote/commands/setting_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"

namespace calibrate_commands {

constexpr uint32_t kCodeLoadTrig = 428, kCodeDataDelay = 429, kCodeClockDelay = 430,
                   kCodeOutput = 588, kCodeSkew = 589, kCodeStatus = 590;
constexpr const char* kChannelWords = kServiceChannelWords;

constexpr auto Status = ServiceStatus16;
constexpr auto Word = ServiceWord;

// Reads argument n as a whole number, cut toward zero, so 2.7 gives 2. An absent argument and one
// that is not a number, such as a keyword, both end in the missing-parameter error. *out is
// written on success alone.
pxl_status Integer(const sPxlCommand* cmd, int32_t n, intptr_t* out) {
  const sPxlParam* p = ParamAt(cmd, n);
  if (!p || p->type != PXL_PARAM_NUMBER) return PXL_ERR_MISSING_PARAMETER;
  double v = 0;
  if (const pxl_status s = ParamNumber(p, &v)) return s;
  *out = static_cast<intptr_t>(v);
  return 0;
}

// Both arguments are read before the service operation is called, so an error in the second one
// ends the command with nothing passed on.
pxl_status LoadTrig(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  intptr_t reg = 0, value = 0;
  if (const pxl_status s = Integer(cmd, 0, &reg)) return s;
  if (const pxl_status s = Integer(cmd, 1, &value)) return s;
  return Status(AcqServiceCmd1(Word(c), reg, value));
}
pxl_status DataDelay(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  intptr_t ps = 0;
  if (const pxl_status s = Integer(cmd, 0, &ps)) return s;
  return Status(AcqServiceCmd2(Word(c), ps));
}
pxl_status ClockDelay(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  intptr_t ps = 0;
  if (const pxl_status s = Integer(cmd, 0, &ps)) return s;
  return Status(AcqServiceCmd3(Word(c), ps));
}

// The mode is required and the level may be left out. A level that is present but not a number is
// not an error here: it goes on as its type with the value 0.
pxl_status SetOutput(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  intptr_t mode = 0;
  if (const pxl_status s = Integer(cmd, 0, &mode)) return s;
  const sPxlParam* level = ParamAt(cmd, 1);
  // The type travels beside the value because 0 is ambiguous: a level of 0 arrives as
  // PXL_PARAM_NUMBER with 0, an absent one as PXL_PARAM_DEFAULT with 0.
  const auto type = static_cast<int32_t>(level ? level->type : PXL_PARAM_DEFAULT);
  double value = 0;
  if (level && level->type == PXL_PARAM_NUMBER)
    if (const pxl_status s = ParamNumber(level, &value)) return s;
  // The level is passed as the address of a local, so that word is valid only until this call
  // returns.
  return Status(AcqServiceCmd6(Word(c), mode, Word(&value), type));
}
// The reply pointer itself is passed as a word; nothing is appended to the reply here.
pxl_status QueryOutput(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return Status(AcqServiceCmd7(Word(c), Word(reply)));
}

pxl_status SetSkew(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  const sPxlParam* source = ParamAt(cmd, 0);
  if (!source) return PXL_ERR_MISSING_PARAMETER;
  double value = 0;
  if (const pxl_status s = ParamNumber(ParamAt(cmd, 1), &value)) return s;
  // The channel goes over as its keyword value and the skew by address, under the same lifetime
  // rule as the output level.
  return Status(AcqServiceCmd8(Word(c), source->choice, Word(&value)));
}
pxl_status QuerySkew(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const sPxlParam* channel = ParamAt(cmd, 0);
  if (!channel) return PXL_ERR_MISSING_PARAMETER;
  return Status(AcqServiceCmd9(Word(c), channel->choice, Word(reply)));
}
pxl_status QueryStatus(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return Status(AcqServiceCmd10(Word(c), Word(reply)));
}

}  // namespace calibrate_commands

std::span<const sCommandHandler> CalibrateHandlers() {
  using namespace calibrate_commands;
  // A null parameter list marks a form without arguments, and a null handler a form the command
  // lacks: the three trigger-chip commands have no query and the status has no set form.
  static const ParamList kNone = nullptr;
  static const sCommandHandler kHandlers[] = {
      {kCodeLoadTrig, LoadTrig, nullptr, MakeParams({{kParamInt}, {kParamInt}})},
      {kCodeDataDelay, DataDelay, nullptr, MakeParams({{kParamInt}})},
      {kCodeClockDelay, ClockDelay, nullptr, MakeParams({{kParamInt}})},
      {kCodeOutput, SetOutput, QueryOutput,
       MakeParams({{kParamInt}, {kParamNumber, nullptr, true, "V"}}), kNone},
      {kCodeSkew, SetSkew, QuerySkew,
       MakeParams({{kParamChoice, kChannelWords}, {kParamNumber, nullptr, false, "S"}}),
       MakeParams({{kParamChoice, kChannelWords}})},
      {kCodeStatus, nullptr, QueryStatus, kNone, kNone},
  };
  return kHandlers;
}
