/*
 * Carries out the shared service commands on the trigger chip, the trigger driver, the calibration
 * controls and the calibration results. A call through the acquisition interface arrives as
 * integer words, which the adapter class converts before passing them to the free functions that
 * do the work. Errors leave as status words made by ServiceStatus, and answers are appended piece
 * by piece to the session's reply once BeginQueryReply has succeeded. The direct hardware writes
 * pause a running acquisition first, while the settings go through the control database.
 */
#include "remote/commands/acq_service.h"

#include <cstdio>
#include <limits>
#include <memory>

#include "acquisition/acq_service.h"
#include "calibration/cal_mgr.h"
#include "core/instrument_info.h"
#include "core/run_state.h"
#include "remote/commands/numeric_params.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_scan.h"
#include "remote/remote_support.h"
#include "remote/reply.h"
#include "remote/source_mappers.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "trigger/trig_driver.h"
#include "trigger/trigger_latch.h"

namespace {

constexpr int32_t kCalOutputControl = 3;
constexpr int32_t kCalLevelControl = 4;
constexpr int32_t kSkewControl = 31;
constexpr int32_t kChannels = 4;
constexpr int32_t kLevelWithoutDc = -37;   // DC needs its level
constexpr int32_t kLevelNotAllowed = -38;  // only DC takes a level
// Modes above this one are replaced by kCalOutputDefault, as is mode 10.
constexpr uint32_t kLastLevelMode = 12;
constexpr double kSecondsPerPs = 1e-12;
constexpr const char* kChannelKeywords[kChannels] = {"CHANNEL1", "CHANNEL2", "CHANNEL3",
                                                     "CHANNEL4"};
// Takes the place of the vertical and trigger flags of channels 3 and 4.
constexpr const char* kTwoChannelGap = "-1,-1,-1,-1";

// Either run flag being nonzero is enough to pause; when both are zero nothing is called.
void PauseWhenRunning() {
  if (g_AcqRunning.load() != 0 || g_AnalyzerRunning.load() != 0) PauseAcquisition();
}

// The member pointer picks the data or the clock delay, so both share one range check and one
// conversion. Valid input runs from 0 to 2147483647 ps; 250 ps reaches the driver as 2.5e-10 s.
// The check comes before the pause, so a rejected value leaves a running acquisition alone.
// Without a trigger driver a valid delay still answers 0.
uint32_t SetDelay(int64_t ps, void (cTrigDriver::*set)(double, int32_t)) {
  if (ps < 0 || ps > std::numeric_limits<int32_t>::max())
    return ServiceStatus(PXL_ERR_OUT_OF_RANGE);
  PauseWhenRunning();
  if (g_pTrigDriver) (g_pTrigDriver->*set)(static_cast<double>(ps) * kSecondsPerPs, 0);
  return 0;
}

// 1 when no step has failed, else 0, as reply text with its comma.
void AppendFlag(sPxlParser* context, int32_t passed, bool last) {
  AppendToReply(context, passed ? (last ? "1" : "1,") : (last ? "0" : "0,"));
}

// Adapter between the interface's integer words and the typed functions. Reply slots and numbers
// travel as addresses, so they must stay valid during the call; integers travel by value. A null
// number address reads as 0.0.
class cServiceRoutines : public cAcqServiceNeighbours {
 public:
  static sPxlParser* Context(intptr_t word) { return reinterpret_cast<sPxlParser*>(word); }
  static const char** Reply(intptr_t word) { return reinterpret_cast<const char**>(word); }
  static double Number(intptr_t word) {
    const auto* p = reinterpret_cast<const double*>(word);
    return p ? *p : 0.0;
  }

  uint32_t WriteTrigChip(intptr_t c, intptr_t reg, intptr_t value) override {
    return WriteTrigChipService(Context(c), static_cast<int32_t>(reg),
                                static_cast<uint32_t>(value));
  }
  uint32_t SetTrigDelay(intptr_t c, intptr_t ps) override {
    return SetTrigDelayService(Context(c), static_cast<int64_t>(ps));
  }
  uint32_t SetTrigDelay2(intptr_t c, intptr_t ps) override {
    return SetTrigDelay2Service(Context(c), static_cast<int64_t>(ps));
  }
  uint32_t SetAcqMode(intptr_t c, intptr_t mode, intptr_t level, intptr_t type) override {
    return SetAcqModeService(Context(c), static_cast<uint32_t>(mode), Number(level),
                             static_cast<int32_t>(type));
  }
  uint32_t QueryAcqMode(intptr_t c, intptr_t reply) override {
    return QueryAcqModeService(Context(c), Reply(reply));
  }
  uint32_t SetChannelParam(intptr_t c, intptr_t source, intptr_t value) override {
    return SetChannelParamService(Context(c), static_cast<int32_t>(source), Number(value));
  }
  uint32_t QueryChannelParam(intptr_t c, intptr_t channel, intptr_t reply) override {
    return QueryChannelParamService(Context(c), static_cast<int32_t>(channel), Reply(reply));
  }
  uint32_t QueryChannelList(intptr_t c, intptr_t reply) override {
    return QueryChannelListService(Context(c), Reply(reply));
  }

  bool BeginQueryReply(intptr_t c, const char** reply) override {
    return ::BeginQueryReply(reply, Context(c)) != nullptr;
  }
  void AppendToReply(intptr_t c, const char* text) override { ::AppendToReply(Context(c), text); }
  // The leading :: is needed: without it the method would call itself without end.
  void ReportEvent(int32_t code) override { ::ReportEvent(code); }
};

}  // namespace

uint32_t WriteTrigChipService(sPxlParser*, int32_t reg, uint32_t value) {
  PauseWhenRunning();
  PrimaryTriggerChip().GetChipIF()->WriteReg(reg, value);
  return 0;
}

uint32_t SetTrigDelayService(sPxlParser*, int64_t ps) {
  return SetDelay(ps, &cTrigDriver::SetDataDelay);
}

uint32_t SetTrigDelay2Service(sPxlParser*, int64_t ps) {
  return SetDelay(ps, &cTrigDriver::SetClockDelay);
}

// Selects the calibrator output and, for DC only, its level. Mode 0 without a level answers 0xFFDB
// (-37), and mode 5 with one answers 0xFFDA (-38), both before any control changes.
uint32_t SetAcqModeService(sPxlParser*, uint32_t mode, double level, int32_t valueType) {
  const bool levelGiven = valueType != kNoLevelGiven;
  if (mode == kCalOutputDc && !levelGiven) return ServiceStatus(kLevelWithoutDc);
  // Mode 10 and modes above 12 are left out of this refusal: they become mode 13 below, and a
  // level sent with them is ignored.
  if (mode != kCalOutputDc && mode != 10 && mode <= kLastLevelMode && levelGiven)
    return ServiceStatus(kLevelNotAllowed);
  if (mode == 10 || mode > kLastLevelMode) mode = kCalOutputDefault;
  // The output is switched before the level is set, so a level that is refused leaves DC already
  // selected.
  if (const pxl_status s =
          RemoteSetControl(static_cast<int32_t>(mode), kGroupCalibration, kCalOutputControl))
    return ServiceStatus(s);
  if (mode != kCalOutputDc) return 0;
  return ServiceStatus(SetControlNumber(level, kGroupCalibration, kCalLevelControl));
}

uint32_t QueryAcqModeService(sPxlParser* context, const char** reply) {
  if (!BeginQueryReply(reply, context)) return ServiceStatus(PXL_ERR_BAD_CALL);
  const sControl* output = FindControl(kGroupCalibration, kCalOutputControl);
  // A nonzero selection is answered by the control itself. DC is selection 0 and needs two fields,
  // the word DC and the level, so it is put together by hand below.
  if (output && GetOneOfNValue(output) != 0)
    return ServiceStatus(QueryControlById(context, kGroupCalibration, kCalOutputControl, reply));
  AppendToReply(context, "DC,");
  sControl* level = FindControl(kGroupCalibration, kCalLevelControl);
  if (!level) return ServiceStatus(PXL_ERR_UNDEFINED_HEADER);
  return ServiceStatus(QueryControlFolded(context, level));
}

// Maps the source keyword to a signal number first, and only signals 0 to 3 pass. A channel whose
// group lacks the skew control answers success and changes nothing.
uint32_t SetChannelParamService(sPxlParser*, int32_t source, double value) {
  const int32_t channel = SourceKeywordToSignal(source);
  if (channel < 0 || channel >= kChannels) return ServiceStatus(kIllegalParameterValue);
  if (!FindControl(ChannelGroup(channel), kSkewControl)) return 0;
  return ServiceStatus(SetControlNumber(value, ChannelGroup(channel), kSkewControl));
}

// Answers the channel's keyword, a comma and its skew. The channel is checked before the reply
// begins, because it also indexes the keyword table.
uint32_t QueryChannelParamService(sPxlParser* context, int32_t channel, const char** reply) {
  if (channel < 0 || channel >= kChannels) return ServiceStatus(kIllegalParameterValue);
  if (!BeginQueryReply(reply, context)) return ServiceStatus(PXL_ERR_BAD_CALL);
  AppendResponseKeyword(context, kChannelKeywords[channel]);
  AppendToReply(context, ",");
  sControl* skew = FindControl(ChannelGroup(channel), kSkewControl);
  if (!skew) return ServiceStatus(PXL_ERR_UNDEFINED_HEADER);
  return ServiceStatus(QueryControlFolded(context, skew));
}

// Reports the main flag, then a vertical and a trigger flag per channel, then the secondary flag.
// There are ten fields on either model: with everything passed, a two-channel instrument answers
// 1,1,1,1,1,-1,-1,-1,-1,1.
uint32_t QueryChannelListService(sPxlParser* context, const char** reply) {
  if (!BeginQueryReply(reply, context)) return ServiceStatus(PXL_ERR_BAD_CALL);
  const cCalMgr* cal = g_pCalMgr;
  // Without a calibration manager no step can have failed.
  auto flag = [cal](auto passed) { return cal ? passed(*cal) : 1; };
  AppendFlag(context, flag([](const cCalMgr& m) { return m.MainPassed(); }), false);
  const int32_t shown = g_InstrumentInfo.IsTwoChannel() ? 2 : kChannels;
  for (int32_t ch = 0; ch < shown; ++ch) {
    AppendFlag(context, flag([ch](const cCalMgr& m) { return m.ChannelVerticalPassed(ch); }),
               false);
    AppendFlag(context, flag([ch](const cCalMgr& m) { return m.ChannelTriggerPassed(ch); }),
               false);
  }
  // Fills the four fields of the absent channels, so the secondary flag stays in tenth place for a
  // reader that counts fields.
  if (shown == 2) {
    AppendToReply(context, kTwoChannelGap);
    AppendToReply(context, ",");
  }
  AppendFlag(context, flag([](const cCalMgr& m) { return m.SecondaryPassed(); }), true);
  return 0;
}

void InstallAcqServiceRoutines() {
  InstallAcqServiceNeighbours(std::make_unique<cServiceRoutines>());
}
