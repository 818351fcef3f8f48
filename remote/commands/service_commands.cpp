// The service tree's commands that belong to no chip: events and errors raised in every remote
// session, the test text shown in the numbered messages, the timebase's counts measured on
// request, the serial number and computer name of the service mode, and the placeholders MARK,
// SPEed? and DIALog:MULTiple?. The generic control setter and the dialog opener are root commands
// (root_commands.cpp).
#include <mutex>
#include <string>

#include "core/instrument_info.h"
#include "core/options.h"
#include "core/user_messages.h"
#include "remote/commands/command_params.h"
#include "remote/commands/command_stubs.h"
#include "remote/commands/instrument_handlers.h"
#include "remote/commands/service_radix.h"
#include "remote/commands/setting_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/remote_session.h"
#include "remote/remote_support.h"
#include "remote/reply.h"

namespace service_commands {

constexpr uint32_t kCodeServiceSerial = 580, kCodeMachineName = 582, kCodeErrors = 741,
                   kCodeMark = 689, kCodeSpeed = 690, kCodeDialogMultiple = 688,
                   kCodeInterpolator = 727, kCodeOscillators = 728;

enum eErrorMode : int32_t { kModeEvent = 0, kModeError = 1, kModeCustom = 2 };

// The instrument events the code keywords name: each keyword's value lies this far below the
// event of the same name, and raises that event.
constexpr int32_t kKeywordEventOffset = 70;
constexpr const char* kCodeWords =
    "TRIGgered 226,ARMed 228,OPC 229,URQ 230,PON 231,MERRor 242,MCOMplete 243,CH1OVerload 249,"
    "CH2OVerload 250,CH3OVerload 251,CH4OVerload 252,MLAMplitude 253,MHAMplitude 254,"
    "MAComplete 255,MAFail 256";

// The custom mode shows the test text in each of these messages in turn.
constexpr const char* kTestText = "This is a test";
constexpr int32_t kTestMessages[] = {43, 23, 27, 105, 78, 127, 25, 39, 143, 141, 8, 28, 31,
                                     124, 45, 82, 24, 22, 29, 29, 77, 42, 112, 43, 44};
constexpr int32_t kAnyMessageSlot = -1;

// Reports `code` to every remote session, with `text` as its explanation when there is one.
void ReportToEverySession(int32_t code, const std::string* text) {
  cRemoteReportHold hold;
  sPxlTeeReporter* tee = RemoteTeeReporter();
  if (!tee) return;
  if (text)
    tee->reportf(tee, static_cast<int16_t>(code), "%s", text->c_str());
  else
    tee->report(tee, static_cast<int16_t>(code));
}

pxl_status RaiseErrors(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* mode = ParamAt(cmd, 0);
  const sPxlParam* code = ParamAt(cmd, 1);
  const sPxlParam* text = ParamAt(cmd, 2);
  if (ParamGiven(mode) && mode->choice == kModeCustom) {
    for (int32_t n : kTestMessages) ShowUserMessageWith(n, kTestText, kAnyMessageSlot);
    return 0;
  }
  if (!ParamGiven(code)) return 0;
  const int32_t number =
      IsChoice(code) ? code->choice + kKeywordEventOffset : code->number.value.i32;
  if (ParamGiven(text) && text->type == PXL_PARAM_STRING) {
    const std::string explanation(text->text ? text->text : "", text->text ? text->length : 0);
    ReportToEverySession(number, &explanation);
  } else {
    ReportToEverySession(number, nullptr);
  }
  return 0;
}

// The timebase's interpolator and oscillator counts: the board measures them when (40, 128) is
// pressed; the press's status is dropped, the count's query answers.
constexpr int32_t kMeasureCounts = 128, kInterpolatorCount = 124,
                  kOscillatorCount = 125;
template <int32_t kCount>
pxl_status PressThenQuery(sPxlParser* c, const sPxlCommand*, const char** reply) {
  RemotePressControl(kServiceGroup, kMeasureCounts);
  return QueryControlById(c, kServiceGroup, kCount, reply);
}

// The serial number in the display board's memory and the instrument's computer name: only in
// the service mode the program was started in.
constexpr size_t kNvramSerialChars = 11;
constexpr size_t kMachineNameChars = 16;
constexpr size_t kNameBuffer = 64;

bool InServiceMode() { return g_CmdSwitches.serviceMode != 0; }

std::string TextAt(const sPxlCommand* cmd, size_t limit) {
  const sPxlParam* p = ParamAt(cmd, 0);
  std::string text = p && p->text ? std::string(p->text, p->length) : std::string();
  if (text.size() > limit) text.resize(limit);
  return text;
}

pxl_status SetServiceSerial(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (!InServiceMode()) return PXL_ERR_UNDEFINED_HEADER;
  g_InstrumentInfo.WriteSerialToNvram(TextAt(cmd, kNvramSerialChars).c_str());
  return 0;
}
pxl_status QueryServiceSerial(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!InServiceMode()) return PXL_ERR_UNDEFINED_HEADER;
  char buffer[kNameBuffer] = {};
  return ReplyText(c, reply, g_InstrumentInfo.ReadSerialFromNvram(buffer));
}
pxl_status SetMachineName(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (!InServiceMode()) return PXL_ERR_UNDEFINED_HEADER;
  return g_InstrumentInfo.SetComputerName(TextAt(cmd, kMachineNameChars).c_str())
             ? 0
             : PXL_ERR_ILLEGAL_VALUE;
}
pxl_status QueryMachineName(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!InServiceMode()) return PXL_ERR_UNDEFINED_HEADER;
  char buffer[kNameBuffer] = {};
  return ReplyText(c, reply, g_InstrumentInfo.GetComputerName(buffer));
}

}  // namespace service_commands

std::span<const sCommandHandler> ServiceHandlers() {
  using namespace service_commands;
  static const ParamList kNone = nullptr;
  static const sCommandHandler kHandlers[] = {
      {kCodeErrors, RaiseErrors, nullptr,
       MakeParams({{kParamChoice, "EVENt 0,ERRor 1,CUSTom 2"},
                   {kParamIntOrChoice, kCodeWords},
                   {kParamString, nullptr, true}})},
      {kCodeMark, AcceptAndIgnore, nullptr, MakeParams({{kParamChoice, kServiceChannelWords}})},
      {kCodeSpeed, nullptr, HeaderOnlyReply, kNone, kNone},
      {kCodeServiceSerial, SetServiceSerial, QueryServiceSerial, StringParams(), kNone},
      {kCodeMachineName, SetMachineName, QueryMachineName, StringParams(), kNone},
      {kCodeInterpolator, nullptr, PressThenQuery<kInterpolatorCount>, kNone, kNone},
      {kCodeOscillators, nullptr, PressThenQuery<kOscillatorCount>, kNone, kNone},
      {kCodeDialogMultiple, nullptr, HeaderOnlyReply, kNone, kNone},
  };
  return kHandlers;
}
