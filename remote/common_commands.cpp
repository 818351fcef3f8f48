// The IEEE 488.2 common commands and BEEP.
#include <cstdio>
#include <string>

#include "core/instrument_info.h"
#include "remote/command_handlers.h"
#include "remote/control_handlers.h"
#include "remote/device_clear.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/lang/pxl_scan.h"
#include "remote/remote_session.h"
#include "remote/remote_support.h"
#include "remote/reply.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/setup_slots.h"

namespace {

constexpr const char* kManufacturer = "Corvane Technologies";
constexpr const char* kRevision = "A.03.60";
// The enable masks are eight bits wide, so 0-255 is accepted and the later casts to uint8_t lose
// nothing.
constexpr int32_t kMaskMax = 255;
constexpr uint8_t kRqsBit = 0x40;
constexpr int32_t kSetupRegisters = 10;
constexpr int32_t kErrorTextSize = 260;
// The run control pressed by *TRG (the RUN key) and the default-setup control of *RST.
constexpr int32_t kRunGroup = 43;
constexpr int32_t kRunId = 0;
constexpr int32_t kSetupGroup = kGroupUtilities;
constexpr int32_t kDefaultSetupId = kSetupCtlDefaultSetup;
// The setup keys of *SAV and *RCL.
constexpr int32_t kSaveSetupKey = 3;
constexpr int32_t kLoadSetupKey = 5;

// Gives null for a null parser; the callers test the result before they use it.
sPxlReporter* Reporter(sPxlParser* c) { return c ? c->scpiHapreporter : nullptr; }

pxl_status ReplyText(sPxlParser* c, const char** reply, const std::string& text) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  AppendToReply(c, text.c_str());
  return 0;
}

// A missing or an empty list both read as "0", the IEEE 488.2 answer for no options. *IDN? and
// *OPT? share this text.
std::string OptionList() {
  const char* list = RemoteNeighbours().OptionList();
  return list && *list ? list : "0";
}

}  // namespace

// Clears every remote session that has a reporter, not just the one that sent the command: first
// its status, then its error queue, read until it gives number 0. The one-shot events are rearmed
// once, after all sessions are done.
pxl_status HandleCls(sPxlParser*, const sPxlCommand*, const char**) {
  for (int32_t id = 0; id < kRemoteSessionCount; ++id) {
    sPxlReporter* r = RemoteSession(id).reporter;
    if (!r) continue;
    r->clear_status(r);
    char text[kErrorTextSize];
    int16_t number = 0;
    do {
      // Reset on each pass, so a read that leaves the number untouched ends the loop and does not
      // repeat on the previous error.
      number = 0;
      if (r->read_error(r, sizeof text, &number, text) != 0) break;
    } while (number != 0);
  }
  RearmAllOnceEvents();
  return 0;
}

// The mask goes to the session's reporter and to the power-on status. Both checks come first, so a
// refused mask or a missing reporter leaves the two unchanged and in agreement.
pxl_status HandleEse(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  const int32_t mask = IntParam(cmd, 0);
  if (mask < 0 || mask > kMaskMax) return PXL_ERR_OUT_OF_RANGE;
  sPxlReporter* r = Reporter(c);
  if (!r) return PXL_ERR_BAD_CALL;
  r->set_enable(r, PXL_REG_ESR, static_cast<uint16_t>(mask));
  PowerOnStatus().ese = static_cast<uint8_t>(mask);
  return 0;
}

pxl_status QueryEse(sPxlParser* c, const sPxlCommand*, const char** reply) {
  sPxlReporter* r = Reporter(c);
  uint16_t v = 0;
  // Without a reporter the query still answers, with 0.
  if (r) r->get_enable(r, PXL_REG_ESR, &v);
  return ReplyInteger(c, reply, v);
}

pxl_status QueryEsr(sPxlParser* c, const sPxlCommand*, const char** reply) {
  // Comes before the register is read, so that an event raised by the flush is part of this
  // answer.
  FlushControlChanges();
  sPxlReporter* r = Reporter(c);
  uint16_t v = 0;
  if (r) r->read_event(r, PXL_REG_ESR, &v);
  return ReplyInteger(c, reply, v);
}

pxl_status QueryIdn(sPxlParser* c, const sPxlCommand*, const char** reply) {
  // Five comma-separated fields: manufacturer, model, serial number, revision and the option list,
  // which may hold commas of its own.
  std::string text = std::string(kManufacturer) + "," + g_InstrumentInfo.GetModelName(true) + "," +
                     g_InstrumentInfo.GetSerialNumber() + "," + kRevision + "," + OptionList();
  return ReplyText(c, reply, text);
}

pxl_status QueryLrn(sPxlParser*, const sPxlCommand*, const char**) {
  // The learn string is a block: LearnString gives it.
  return PXL_ERR_UNDEFINED_HEADER;
}

// Hands out the address of the block itself, not a copy. On failure neither output is written, so
// the caller must look at the status first.
pxl_status LearnString(const uint8_t** data, uint32_t* length) {
  size_t n = 0;
  const uint8_t* block = BuildRemoteSetupBlock(&n);
  if (!block) return PXL_ERR_BAD_CALL;
  *data = block;
  *length = static_cast<uint32_t>(n);
  return 0;
}

// If nothing is running, the operation-complete event is reported at once to this session and the
// pending mark is cleared. Otherwise only the mark is set, and no event is reported here.
pxl_status HandleOpc(sPxlParser* c, const sPxlCommand*, const char**) {
  if (OperationsComplete()) {
    if (sPxlReporter* r = Reporter(c)) r->report(r, kEventOperationComplete);
    SetOpcPending(false);
  } else {
    SetOpcPending(true);
  }
  return 0;
}

pxl_status QueryOpc(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyText(c, reply, "1");
}

pxl_status QueryOpt(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyText(c, reply, OptionList());
}

pxl_status HandlePsc(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // Any nonzero choice is stored as 1, so the query answers just 0 or 1.
  PowerOnStatus().psc = ChoiceParam(cmd, 0) != 0 ? 1 : 0;
  return 0;
}

pxl_status QueryPsc(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyInteger(c, reply, PowerOnStatus().psc);
}

// Selects setup register n and presses the setup key.
pxl_status PressSetupKey(const sPxlCommand* cmd, int32_t key) {
  const int32_t n = IntParam(cmd, 0);
  // Registers 0-9 exist; the check comes before the slot control is touched.
  if (n < 0 || n >= kSetupRegisters) return PXL_ERR_ILLEGAL_VALUE;
  // The key acts on the selected slot, so a failed selection must stop here: pressing on would
  // save or load whichever register was selected before.
  if (pxl_status s = RemoteSetControl(n, kGroupUtilities, kSetupCtlSelectedSlot)) return s;
  return RemotePressControl(kGroupUtilities, key);
}

pxl_status HandleRcl(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return PressSetupKey(cmd, kLoadSetupKey);
}

pxl_status HandleSav(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return PressSetupKey(cmd, kSaveSetupKey);
}

// Stops a running self test and runs the device-clear callbacks before the default setup is
// applied, so the reset starts from an idle instrument.
pxl_status HandleRst(sPxlParser*, const sPxlCommand*, const char**) {
  cRemoteNeighbours& n = RemoteNeighbours();
  if (n.IsSelfTestRunning()) n.StopSelfTest();
  RunDeviceClearCallbacks();
  // Lives until the function returns, so it covers both ways of recalling the default setup.
  cRecallDepthGuard recall(true);
  // The default-setup control is pressed with a null value when it exists; otherwise the default
  // slot is recalled directly. The command returns 0 either way.
  if (sControl* control = FindControl(kSetupGroup, kDefaultSetupId))
    SetControlValue(nullptr, control);
  else
    RecallSetup(kDefaultSetupSlot, 1, 0);
  return 0;
}

pxl_status HandleSre(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  const int32_t mask = IntParam(cmd, 0);
  if (mask < 0 || mask > kMaskMax) return PXL_ERR_OUT_OF_RANGE;
  sPxlReporter* r = Reporter(c);
  if (!r) return PXL_ERR_BAD_CALL;
  // Bit 6 is the summary bit and cannot be enabled, so it is dropped without an error: a mask of
  // 255 is stored as 191. The reporter and the power-on status both get the reduced value.
  const uint8_t value = static_cast<uint8_t>(mask & ~kRqsBit);
  r->set_enable(r, PXL_REG_STB, value);
  PowerOnStatus().sre = value;
  return 0;
}

pxl_status QuerySre(sPxlParser* c, const sPxlCommand*, const char** reply) {
  sPxlReporter* r = Reporter(c);
  uint16_t v = 0;
  if (r) r->get_enable(r, PXL_REG_STB, &v);
  return ReplyInteger(c, reply, v);
}

pxl_status QueryStb(sPxlParser* c, const sPxlCommand*, const char** reply) {
  sPxlReporter* r = Reporter(c);
  uint16_t v = 0;
  if (r) r->read_event(r, PXL_REG_STB, &v);
  // Rearming follows the read, so it cannot alter the value being answered.
  RearmAllOnceEvents();
  return ReplyInteger(c, reply, v);
}

// The status of the run control is the command's status; with no such control the trigger does
// nothing and returns 0.
pxl_status HandleTrg(sPxlParser*, const sPxlCommand*, const char**) {
  sControl* control = FindControl(kRunGroup, kRunId);
  if (!control) return 0;
  const int32_t zero = 0;
  return SetControlForSession(&zero, control);
}

// Dialogs are closed before the test starts. A test that could not run reports a settings conflict
// and adds no result, which is distinct from a test that ran and failed: that answers "1", and a
// pass answers "0".
pxl_status QueryTst(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  cRemoteNeighbours& n = RemoteNeighbours();
  n.CloseAllDialogs();
  bool passed = false;
  if (!n.RunSelfTest(&passed)) {
    ReportEvent(kEventSettingsConflict);
    return 0;
  }
  AppendToReply(c, passed ? "0" : "1");
  return 0;
}

// Answers the bare result when it is 0, otherwise the result and its message. Result 3 with the
// message bad "A" reads 3,"bad ""A""". A calibration that could not run reports a settings
// conflict and adds no text.
pxl_status QueryCal(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  cRemoteNeighbours& n = RemoteNeighbours();
  n.CloseAllDialogs();
  int32_t result = 0;
  std::string message;
  if (!n.RunCalibration(&result, &message)) {
    ReportEvent(kEventSettingsConflict);
    return 0;
  }
  std::string text = std::to_string(result);
  if (result != 0) {
    // The message is a quoted string: its own quotes are doubled.
    std::string quoted;
    for (char ch : message) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    text += ",\"" + quoted + "\"";
  }
  AppendToReply(c, text.c_str());
  return 0;
}

pxl_status HandleWai(sPxlParser*, const sPxlCommand*, const char**) { return 0; }

pxl_status HandleBeep(sPxlParser*, const sPxlCommand* cmd, const char**) {
  RemoteNeighbours().Beep(IntParam(cmd, 0), IntParam(cmd, 1));
  return 0;
}
