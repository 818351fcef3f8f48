// The handlers of the instrument command set that are built, by function code, with the
// parameters each form takes.
#include <vector>

#include "remote/command_handlers.h"
#include "remote/commands/analysis_handlers.h"
#include "remote/commands/command_stubs.h"
#include "remote/commands/digital_support.h"
#include "remote/commands/instrument_handlers.h"
#include "remote/commands/meas_commands.h"
#include "remote/commands/setting_handlers.h"
#include "remote/commands/trigger_support.h"
#include "remote/commands/waveform_handlers.h"

namespace {

// An empty parameter list, written as an array whose one entry is null. The array is static
// because the rows of the table keep pointing at it after this call returns, and rows without
// parameters can share it.
ParamList None() {
  static const sParamDesc* const kNone[] = {nullptr};
  return kNone;
}

// Returns the start of the static table and writes its row count through `count`, which must not
// be null. A row holds the function code, the set handler, the query handler, then the parameters
// of the set form and of the query form. A null handler marks a form that the command lacks: *IDN
// has a query and no set, *RST a set and no query.
const sCommandHandler* HandlerTable(size_t* count) {
  static const sCommandHandler kHandlers[] = {
      {kFcCls, HandleCls, nullptr, None()},
      {kFcEse, HandleEse, QueryEse, IntParams(), None()},
      {kFcEsr, nullptr, QueryEsr, None(), None()},
      {kFcIdn, nullptr, QueryIdn, None(), None()},
      {kFcLrn, nullptr, QueryLrn, None(), None(), true},
      {kFcOpc, HandleOpc, QueryOpc, None(), None()},
      {kFcOpt, nullptr, QueryOpt, None(), None()},
      {kFcPsc, HandlePsc, QueryPsc, BoolParams(), None()},
      {kFcRcl, HandleRcl, nullptr, IntParams()},
      {kFcRst, HandleRst, nullptr, None()},
      {kFcSav, HandleSav, nullptr, IntParams()},
      {kFcSre, HandleSre, QuerySre, IntParams(), None()},
      {kFcStb, nullptr, QueryStb, None(), None()},
      {kFcTrg, HandleTrg, nullptr, None()},
      {kFcTst, nullptr, QueryTst, None(), None()},
      {kFcWai, HandleWai, nullptr, None()},
      {kFcCal, nullptr, QueryCal, None(), None()},
      {kFcBeep, HandleBeep, nullptr, TwoIntParams()},
      {kFcOper, nullptr, QueryStatusEvent, None(), None()},
      {kFcOpee, HandleStatusEnable, QueryStatusEnable, IntParams(), None()},
      {kFcUer, nullptr, QueryStatusEvent, None(), None()},
      {kFcUee, HandleStatusEnable, QueryStatusEnable, IntParams(), None()},
      {kFcOvlr, nullptr, QueryStatusEvent, None(), None()},
      {kFcOvle, HandleStatusEnable, QueryStatusEnable, IntParams(), None()},
      {kFcMter, nullptr, QueryStatusEvent, None(), None()},
      {kFcMtee, HandleStatusEnable, QueryStatusEnable, IntParams(), None()},
      {kFcAter, nullptr, QueryStatusEvent, None(), None()},
      {kFcAtee, HandleStatusEnable, QueryStatusEnable, IntParams(), None()},
      {kFcTer, nullptr, QueryStatusEvent, None(), None()},
      {kFcTeer, HandleStatusEnable, QueryStatusEnable, IntParams(), None()},
      {kFcAder, nullptr, QueryStatusEvent, None(), None()},
      {kFcAer, nullptr, QueryStatusEvent, None(), None()},
      {kFcStatus, nullptr, QuerySourceStatus, None(), SourceParams()},
      {kFcSystError, nullptr, QuerySystemError, None(), ErrorStringParams()},
      {kFcSystHeader, HandleSystemHeader, QuerySystemHeader, BoolParams(), None()},
      {kFcSystLongForm, HandleSystemLongForm, QuerySystemLongForm, BoolParams(), None()},
      {kFcSystControlPort, nullptr, QuerySystemControlPort, None(), None()},
  };
  *count = sizeof kHandlers / sizeof kHandlers[0];
  return kHandlers;
}

}  // namespace

// Joins the table above with the tables of the other command files into one list. The first call
// builds it, and later calls return a view of the same rows.
std::span<const sCommandHandler> CommandHandlers() {
  // The initialiser of a local static runs once, even when several threads arrive together. The
  // vector is const, so its rows never move and the spans handed out stay valid.
  static const std::vector<sCommandHandler> all = [] {
    size_t n = 0;
    const sCommandHandler* base = HandlerTable(&n);
    // The rows are copied by value, so the joined list doesn't depend on where each part keeps its
    // own table.
    std::vector<sCommandHandler> v(base, base + n);
    // The braces form one initializer list, so these functions must all return the same span type.
    // Rows are appended in the order written here, and nothing merges or drops a code that occurs
    // in two parts. A new command file becomes part of the set by adding its function to this
    // list.
    for (const auto& part : {MeasurementHandlers(), ChannelHandlers(), ProbeHandlers(),
                             AcquireHandlers(), TimebaseHandlers(),
                             WaveformHandlers(), WaveformMemoryHandlers(),
                             DiskHandlers(),
                             DisplayHandlers(), HardcopyHandlers(), SystemHandlers(), RootHandlers(),
                             ServiceHandlers(), ServiceConverterHandlers(),
                             ServiceBoardHandlers(), ServiceHostHandlers(), ServiceQuillonHandlers(),
                             ServiceOstrelHandlers(),
                             PeekPokeHandlers(),
                             CalibrateHandlers(),
                             TriggerHandlers(), TriggerAdvancedHandlers(), TriggerPatternHandlers(),
                             TriggerSetupHandlers(), DigitalHandlers(),
                             FunctionHandlers(), HistogramHandlers(), MarkerHandlers(),
                             MeasureResultHandlers(), JitterHandlers(), MaskHandlers()})
      for (const sCommandHandler& h : part) v.push_back(h);
    return v;
  }();
  return all;
}
