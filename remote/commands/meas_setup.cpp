/*
 * Carries out the measurement handlers' small requests on the controls of one group and reads
 * their command parameters. Set, SetNumber and Press go through the remote control handlers and
 * pass on their status, while Stored and PutStored copy the control's current cell directly. A
 * caller can thus keep a selection with Stored, change it with Set and put it back with PutStored.
 * The parameter readers go through Param, so an absent parameter gives a neutral value.
 */
#include "remote/commands/meas_setup.h"

#include <cstring>

#include "remote/commands/numeric_params.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "remote/source_mappers.h"
#include "settings/control.h"
#include "settings/control_db.h"

namespace meas {

namespace {
// The first keyword value that names no input (memories and above are not checked).
constexpr int32_t kFirstUncheckedSource = 40;
constexpr size_t kMeasSetupTextSize = 128;

const sPxlParam* Param(const sPxlCommand* cmd, int32_t n) {
  if (!cmd || n < 0 || n >= cmd->paramCount || !cmd->params) return nullptr;
  return cmd->params[n];
}
}  // namespace

pxl_status Set(int32_t id, int32_t value) { return RemoteSetControl(value, kGroup, id); }
pxl_status SetNumber(int32_t id, double value) { return SetControlNumber(value, kGroup, id); }
pxl_status Press(int32_t id) { return RemotePressControl(kGroup, id); }

int32_t Stored(int32_t id) {
  const sControlCells cells = GetControlCells(FindControl(kGroup, id));
  // A cell under four bytes counts as no control, since the copy would read past it.
  if (!cells.current || cells.size < sizeof(int32_t)) return -1;
  int32_t v = 0;
  std::memcpy(&v, cells.current, sizeof v);
  return v;
}

void PutStored(int32_t id, int32_t value) {
  const sControlCells cells = GetControlCells(FindControl(kGroup, id));
  if (cells.current && cells.size >= sizeof(int32_t))
    std::memcpy(cells.current, &value, sizeof value);
}

std::string Text(sPxlParser* parser, int32_t id) {
  const sControl* c = FindControl(kGroup, id);
  if (!c) return {};
  char text[kMeasSetupTextSize] = {};
  FormatControlReply(parser, c, text, sizeof text);
  return text;
}

std::string Name(int32_t id) { return ControlName(FindControl(kGroup, id)); }

pxl_status SetSource(int32_t keyword, int32_t id, bool validate) {
  if (validate && keyword < kFirstUncheckedSource && SourceKeywordToSignal(keyword) < 0)
    return kIllegalParameterValue;
  // Runs for every keyword, validated or not, and refuses a negative signal before the control is
  // touched.
  const int32_t signal = SourceIndexToSignalId(keyword);
  if (signal < 0) return kIllegalParameterValue;
  return Set(id, signal);
}

uint32_t Kind(const sPxlCommand* cmd, int32_t n) {
  const sPxlParam* p = Param(cmd, n);
  return p ? p->type : PXL_PARAM_DEFAULT;
}
bool Given(const sPxlCommand* cmd, int32_t n) { return Kind(cmd, n) != PXL_PARAM_DEFAULT; }
int32_t Word(const sPxlCommand* cmd, int32_t n) {
  const sPxlParam* p = Param(cmd, n);
  // A number in a keyword's place gives -1 too, so it cannot pass for a keyword value.
  return p && p->type == PXL_PARAM_ENUM ? p->choice : -1;
}
double Number(const sPxlCommand* cmd, int32_t n) {
  const sPxlParam* p = Param(cmd, n);
  // A written 0 looks the same as an absent number here; Kind or Given tells them apart.
  if (!p || p->type != PXL_PARAM_NUMBER) return 0;
  switch (p->number.numeric_type) {
    case PXL_NUM_INT32: return p->number.value.i32;
    case PXL_NUM_FLOAT: return p->number.value.f;
    default: return p->number.value.d;
  }
}

}  // namespace meas
