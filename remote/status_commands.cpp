// The root status-register commands: event registers, their enable masks, and the display state
// of a source.
#include <string>

#include "remote/command_handlers.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/remote_session.h"
#include "remote/remote_support.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace {

// Answers the root event-register queries, sets and reads their enable masks, and tells whether a
// source is displayed. The register commands share one path: RegisterOf picks the register from
// the command's function code, and the session's reporter reads, sets or clears it. Trigger, arm
// and acquisition-type events also clear the copies held by the GPIB and LAN sessions. The display
// query is separate: SourceControl turns the source into a control address and a "shown" value,
// which QuerySourceStatus compares with the control's current value.
pxl_register RegisterOf(uint32_t code) {
  switch (code) {
    case kFcOper:
    case kFcOpee:
      return PXL_REG_OPER;
    case kFcUer:
    case kFcUee:
      return PXL_REG_UER;
    case kFcOvlr:
    case kFcOvle:
      return PXL_REG_OVLR;
    case kFcMter:
    case kFcMtee:
      return PXL_REG_MTER;
    case kFcAter:
    case kFcAtee:
      return PXL_REG_ATER;
    case kFcTer:
    case kFcTeer:
      return PXL_REG_TER;
    case kFcAder:
      return PXL_REG_ADER;
    case kFcAer:
      return PXL_REG_AER;
    default:
      return nullptr;
  }
}

// Values of the source keyword of :STATus?.
constexpr int32_t kLastChannel = 3;
// This numbering belongs to the :STATus? keyword alone: 20 is a bus here but lies within the
// digital range of the general source keywords, so the two must not be mixed.
constexpr int32_t kFirstDigital = 4, kLastLowDigital = 11, kLastDigital = 19;
constexpr int32_t kBus1 = 20, kBus2 = 21, kPod1 = 22, kPod2 = 23, kDigital = 24;
constexpr int32_t kStatusCommandsFirstMemory = 40, kLastMemory = 43;
constexpr int32_t kStatusCommandsFirstFunction = 48, kLastFunction = 51, kHistogram = 52;
// The control groups and ids the sources are judged by.
constexpr int32_t kPodGroup1 = 14, kPodGroup2 = 15, kDigitalGroup = 13, kMemoryGroup = 25;
constexpr int32_t kFirstBitId = 3, kBus1Id = 2, kPodOnId = 0, kDigitalOnId = 0;
constexpr int32_t kFirstMemoryId = 2;
// Source 48 gives FunctionGroup(4) and source 51 gives FunctionGroup(7).
constexpr int32_t kFunctionOffset = 4;
constexpr int32_t kHistogramGroup = kGroupHistogram, kHistogramDisplayId = 0;
constexpr int32_t kShownState = 3;

// The control that tells whether the source is displayed, and the value that means "shown"
// (-1: any nonzero value).
bool SourceControl(int32_t source, int32_t* group, int32_t* id, int32_t* shown) {
  *shown = -1;
  if (source >= 0 && source <= kLastChannel) {
    *group = ChannelGroup(source);
    *id = 0;
  } else if (source >= kFirstDigital && source <= kLastDigital) {
    // Each pod restarts its ids at 3: source 9 gives group 14, id 3 + 5 = 8, and source 14 gives
    // group 15, id 3 + 2 = 5.
    const bool low = source <= kLastLowDigital;
    *group = low ? kPodGroup1 : kPodGroup2;
    *id = kFirstBitId + (source - (low ? kFirstDigital : kLastLowDigital + 1));
    *shown = kShownState;
  } else if (source == kBus1 || source == kBus2) {
    *group = kDigitalGroup;
    *id = kBus1Id + (source - kBus1);
    *shown = kShownState;
  } else if (source == kPod1 || source == kPod2) {
    *group = source == kPod1 ? kPodGroup1 : kPodGroup2;
    *id = kPodOnId;
    *shown = kShownState;
  } else if (source == kDigital) {
    *group = kDigitalGroup;
    *id = kDigitalOnId;
  } else if (source >= kStatusCommandsFirstMemory && source <= kLastMemory) {
    *group = kMemoryGroup;
    *id = kFirstMemoryId + (source - kStatusCommandsFirstMemory);
  } else if (source >= kStatusCommandsFirstFunction && source <= kLastFunction) {
    *group = FunctionGroup(kFunctionOffset + source - kStatusCommandsFirstFunction);
    *id = 0;
  } else if (source == kHistogram) {
    *group = kHistogramGroup;
    *id = kHistogramDisplayId;
  } else {
    // The group and id are left as the caller set them, so they may be used only after a true
    // result.
    return false;  // CLOCk, NOTUSED, MTRend, MSPectrum: never shown
  }
  return true;
}

// For replies sent exactly as written; ReplyInteger is used where the number carries a sign, as in
// "+0".
pxl_status Reply(sPxlParser* c, const char** reply, const std::string& text) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  AppendToReply(c, text.c_str());
  return 0;
}

// A session without a reporter reads as 0, so the query still gets an answer.
uint16_t ReadAndClear(sPxlReporter* r, pxl_register reg) {
  uint16_t v = 0;
  if (r) r->read_event(r, reg, &v);
  return v;
}

}  // namespace

pxl_status QueryStatusEvent(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const uint32_t code = cmd->fcode->code;
  const pxl_register reg = RegisterOf(code);
  sPxlReporter* own = c->scpiHapreporter;
  // The flush precedes the read, so an event it raises counts in this answer and not in the next
  // one.
  if (code == kFcMter) FlushControlChanges();
  const uint16_t value = ReadAndClear(own, reg);
  switch (code) {
    case kFcAter:
      RearmOnceEvent(kOnceAutoTrigger);
      // Only bit 0 counts, and the answer is an unsigned "1" or "0", unlike the signed replies
      // below.
      return Reply(c, reply, (value & 1) ? "1" : "0");
    case kFcTer:
    case kFcAder:
    case kFcAer:
      // The event is read for every bus and LAN session at once.
      for (int32_t id : {kGpibSession, kLanSession}) {
        sPxlReporter* r = RemoteSession(id).reporter;
        // The asking session was read above; reading it again could swallow an event that arrived
        // since. The answer comes from that first read alone, and the internal session keeps its
        // own event when another session asks.
        if (r && r != own) ReadAndClear(r, reg);
      }
      if (code == kFcTer) RearmOnceEvent(kOnceTrigger);
      if (code == kFcAer) RearmOnceEvent(kOnceArm);
      return ReplyInteger(c, reply, value & 1);
    default:
      // The remaining registers carry several bits, so the whole value is answered.
      return ReplyInteger(c, reply, value);
  }
}

pxl_status HandleStatusEnable(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  sPxlReporter* r = c->scpiHapreporter;
  if (!r) return PXL_ERR_BAD_CALL;
  // The cast keeps the low 16 bits of the parameter; the reporter's status becomes the command's
  // status.
  return r->set_enable(r, RegisterOf(cmd->fcode->code), static_cast<uint16_t>(IntParam(cmd, 0)));
}

pxl_status QueryStatusEnable(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  sPxlReporter* r = c->scpiHapreporter;
  uint16_t v = 0;
  // Without a reporter the mask reads as 0, whereas setting it is refused.
  if (r) r->get_enable(r, RegisterOf(cmd->fcode->code), &v);
  return ReplyInteger(c, reply, v);
}

pxl_status QuerySourceStatus(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  int32_t group = 0, id = 0, shown = -1;
  bool on = false;
  if (SourceControl(ChoiceParam(cmd, 0), &group, &id, &shown)) {
    // A source without a control, or whose control is not found, answers "0" rather than an error.
    if (const sControl* control = FindControl(group, id)) {
      const int32_t v = GetOneOfNValue(control);
      // A control value of 2 counts as shown for a channel, where any nonzero value will do, but
      // not for a digital line, which needs exactly 3.
      on = shown < 0 ? v != 0 : v == shown;
    }
  }
  return Reply(c, reply, on ? "1" : "0");
}
