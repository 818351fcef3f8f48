// What the handlers of the settings roots (channels and the external input, probes, acquisition,
// timebase) share: the input a header names and its checks, the "Settings conflict" answer, the
// numbers and choices of their parameters, and the small replies they build.
#pragma once
#include <cstddef>
#include <cstdint>

#include "remote/lang/pxl_base.h"

struct sControl;
struct sControlRequest;
struct sPxlCommand;
struct sPxlParam;
struct sPxlParser;

// The external trigger input is the fourth input.
inline constexpr int32_t kExternalInput = 3;

// The control update pass's bound that takes in every group.
inline constexpr int32_t kEveryControlGroup = 44;

// The message shown for a setting the database lacks.
inline constexpr int32_t kMissingControlMessage = 15;

// The input a header names (its first header value), and the value of header level `level`
// (-1 when the header has none there).
int32_t InputOf(const sPxlCommand* command);
int16_t HeaderValueAt(const sPxlCommand* command, int32_t level);

// The input is installed (message 5 when it is not).
bool InputInstalled(int32_t n);
// A model is known and the input is installed.
bool ChannelValid(int32_t n);
// The fourth input is the external trigger input (and, with `modelKnown`, a model is known).
bool ExternalValid(bool modelKnown);

// A change that conflicts with the instrument's state: error -221 goes to the error queue and
// the command itself ends well.
pxl_status SettingsConflict();

// Parameter n (null when the command has fewer).
const sPxlParam* ParamAt(const sPxlCommand* command, int32_t n);
// A parameter given as a keyword of its list, and its value.
bool IsChoice(const sPxlParam* param);
// A Boolean parameter (ON, OFF or a number) is on.
bool BoolOn(const sPxlParam* param);
// The number a numeric parameter holds, or the low or high limit of control (group, id) for
// MINimum or MAXimum; the NumberParamValue statuses.
pxl_status NumberFor(const sPxlParam* param, int32_t group, int32_t id, double* value);
// The value of a choice control as the commands before left it, also while their change waits
// for the update pass (0 without the control): a guard sees ":ACQ:MODE RTIM;:ACQ:INT ON" in
// real time.
int32_t StagedChoice(int32_t group, int32_t id);
// `value` is an entry of the choice control that is allowed now.
bool ChoiceAllowed(const sControl* control, int32_t value);

// A text control set from a string parameter (-57 for another kind of parameter), and its text
// in double quotes as the reply.
pxl_status SetTextControl(sControl* control, const sPxlParam* param);
pxl_status ReplyQuotedText(sPxlParser* context, const char** reply, const sControl* control);

// Control (group, id) read in its binary form into `request` (a Continuous value as a double, a
// OneofN value as its entry value); -32 without the control, else the control's query status.
pxl_status QueryControlBinary(int32_t group, int32_t id, sControl** control,
                              sControlRequest* request);

// Replies: the text as it stands, or case-folded to the session's form (a keyword).
pxl_status ReplyText(sPxlParser* context, const char** reply, const char* text);
pxl_status ReplyKeyword(sPxlParser* context, const char** reply, const char* text);
// Control (group, id)'s number times `factor`, in the control's own number form, appended to a
// reply already begun; the control's status when it cannot be read.
pxl_status AppendScaledControl(sPxlParser* context, int32_t group, int32_t id, double factor);
// The same into `text` of `size` bytes.
pxl_status FormatScaledControl(sPxlParser* context, int32_t group, int32_t id, double factor,
                               char* text, size_t size);
