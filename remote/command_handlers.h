// The handlers of the common commands, the root status-register commands and the system
// commands the sessions need (error queue, header and long-form options).
#pragma once
#include "remote/command_set.h"

// IEEE 488.2 common commands.
pxl_status HandleCls(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status HandleEse(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status QueryEse(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status QueryEsr(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status QueryIdn(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status QueryLrn(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
// The learn string of *LRN?: the setup transfer block.
pxl_status LearnString(const uint8_t** data, uint32_t* length);
pxl_status HandleOpc(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status QueryOpc(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status QueryOpt(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status HandlePsc(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status QueryPsc(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status HandleRcl(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status HandleRst(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status HandleSav(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status HandleSre(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status QuerySre(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status QueryStb(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status HandleTrg(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status QueryTst(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
// *CAL?: the user calibration; "0" when it passed, else its result and what failed.
pxl_status QueryCal(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status HandleWai(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status HandleBeep(sPxlParser* c, const sPxlCommand* cmd, const char** reply);

// Root status-register commands: the register of each is chosen by the function code.
pxl_status QueryStatusEvent(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status HandleStatusEnable(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status QueryStatusEnable(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status QuerySourceStatus(sPxlParser* c, const sPxlCommand* cmd, const char** reply);

// System commands.
pxl_status QuerySystemError(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status HandleSystemHeader(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status QuerySystemHeader(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status HandleSystemLongForm(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
pxl_status QuerySystemLongForm(sPxlParser* c, const sPxlCommand* cmd, const char** reply);
// The control port of the asking socket connection (device clear and service requests go there);
// 0 on a connection that has none (telnet, GPIB, the instrument's own session).
pxl_status QuerySystemControlPort(sPxlParser* c, const sPxlCommand* cmd, const char** reply);

// Function codes of these handlers in the instrument command set.
enum eRemoteCode : uint32_t {
  kFcCls = 0, kFcEse = 1, kFcEsr = 2, kFcIdn = 3, kFcLrn = 4, kFcOpc = 5, kFcOpt = 6, kFcPsc = 7,
  kFcRcl = 8, kFcRst = 9, kFcSav = 10, kFcSre = 11, kFcStb = 12, kFcTrg = 13, kFcTst = 14,
  kFcWai = 15,
  // The calibration query and the control-port query follow the generated set.
  kFcCal = 775, kFcSystControlPort = 776,
  kFcAder = 28, kFcAer = 29, kFcAter = 30, kFcAtee = 31, kFcOvle = 37, kFcOvlr = 38,
  kFcMtee = 40, kFcMter = 41, kFcOpee = 42, kFcOper = 43, kFcTeer = 52, kFcTer = 53,
  kFcUee = 54, kFcUer = 55, kFcStatus = 58, kFcBeep = 60,
  kFcSystError = 346, kFcSystHeader = 347, kFcSystLongForm = 348,
};
