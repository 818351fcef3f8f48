// The procedures every :MEASure keyword shares: a command adds the measurement to the list, a
// query takes it once and replies its value; both select the type and sources through the
// measurement-setup controls and leave the selections as they found them. With the edge rules
// and the reply rule (the value in engineering form, "9.99999E+37" without one, the status with
// send-valid on).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "remote/commands/meas_engine_link.h"
#include "remote/lang/pxl_base.h"

struct sPxlCommand;
struct sPxlParser;

namespace meas {

// What a measurement keyword does around the common steps.
struct sMeasure {
  int32_t type = 0;
  bool viaTable = false;
  std::function<pxl_status()> check;   // the parameter combination
  std::function<pxl_status()> before;  // the measurement's own controls (before the source)
  int32_t source = -1;                 // parameter index of the source
  std::function<pxl_status(bool query)> after;  // the edge controls (after the source)
};

// The add procedure: the type, the checks, the source into the add source (after the remote
// arguments are reset), the edges, then the add press.
pxl_status Add(const sPxlCommand* cmd, const sMeasure& m);
// What a query of a measurement gives: its status, and whether it replies and with what.
struct sMeasured {
  pxl_status status = 0;
  bool replied = false;
  std::string text;
};
// The query procedure: the same into the query source, then the measure-now press and the reply.
// `fixed`: a failure of the measurement's own controls still replies "9.99999E+37".
pxl_status Measure(sPxlParser* p, const sPxlCommand* cmd, const char** reply, const sMeasure& m,
                   bool fixed);
// The query procedure's outcome without the reply (a query whose reply is made of several).
sMeasured MeasureToText(const sPxlCommand* cmd, const sMeasure& m, bool fixed);

// The edge-search direction of an edge keyword (RISing, FALLing, EITHer).
int32_t EdgeKeywordDirection(int32_t word);
// Selects the type; a histogram scale or offset measures the other axis when the histogram
// shows that one.
pxl_status SelectType(int32_t type, bool viaTable);
// The edge number N of parameter n, or an edge keyword in its place (all edges, the type's edge
// definition and the direction).
pxl_status ApplyEdgeNumber(const sPxlCommand* cmd, int32_t n);
pxl_status ApplyEdgeKeyword(int32_t type, int32_t word);

// A result's value as a reply shows it: a valid one (or, with `qualifiedToo`, a qualified one too)
// in engineering form, else "9.99999E+37".
std::string ValueText(const sLastMeasResult& r, bool qualifiedToo);
// A result as a reply shows it: the value, its status with send-valid on.
std::string ResultText(const sLastMeasResult& r, bool sendValid, int32_t type);
// Begins the reply with `text`.
pxl_status Reply(sPxlParser* p, const char** reply, const std::string& text);
// The last measure-now result of `type`; "9.99999E+37" (",4" with send-valid on) and `status`.
pxl_status ReplyResult(sPxlParser* p, const char** reply, int32_t type);
pxl_status ReplyNothing(sPxlParser* p, const char** reply, pxl_status status);

}  // namespace meas
