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

// Function codes: the common commands 0-15, then the main language's.
enum eRemoteCode : uint32_t {
  kFcCls, kFcEse, kFcEsr, kFcIdn, kFcLrn, kFcOpc, kFcOpt, kFcPsc,
  kFcRcl, kFcRst, kFcSav, kFcSre, kFcStb, kFcTrg, kFcTst, kFcWai,
  kFcBeep,
  kFcOper, kFcOpee, kFcUer, kFcUee, kFcOvlr, kFcOvle, kFcMter, kFcMtee,
  kFcAter, kFcAtee, kFcTer, kFcTeer, kFcAder, kFcAer, kFcStatus,
  kFcSystError, kFcSystHeader, kFcSystLongForm,
  kFcCount
};
