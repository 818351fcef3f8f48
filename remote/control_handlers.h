// Generic handlers that bind a command or query directly to a control of the control database by
// its (group, id), and the limit queries (the hidden ":TESTLIMITS?" of most settings) that
// describe the values a control allows:
//   1,<numeric><low>:<high>          numeric limits
//   1,<enum><name>|<name>|...        the choices allowed now, by their remote names
// A (group, id) that names no control of this model answers nothing and gives -32 (undefined
// header), as a command of hardware the model lacks does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "remote/lang/pxl_base.h"

struct sControl;
struct sPxlParser;

// A value a command does not accept ("Illegal parameter value").
inline constexpr pxl_status kIllegalParameterValue = -57;

// How a generic query puts its control's value into words. The control's kind decides unless the
// header says more than the control does:
//   kReplyByControl  a choice by its entry's remote name (else its name), a number in the
//                    control's format (an integer control whole), a text as stored
//   kReplyBoolean    0 or 1
//   kReplyChoice     the keyword of the header's choice list ("LEFT 0,CENTer 1") for the value
//   kReplySource     the source keyword of the signal the control holds ("CHANnel1")
// The header's form goes before the control's own remote names (a Boolean whose entries are
// named "OFF" and "ON" answers 0 or 1). Keywords are case-folded to the session's form
// ("HANNing": "HANN" or "HANNING"). A choice or source without a keyword for the value, and a
// control that answers that its value is unavailable, answer as kReplyByControl.
enum eReplyForm : uint8_t { kReplyByControl, kReplyBoolean, kReplyChoice, kReplySource };

// The control's value as reply text, case-folded to the session's form (text controls as
// stored). A press (a Momentary control) holds no value: its query is refused as a header
// without a query form.
pxl_status QueryControlById(sPxlParser* context, int32_t group, int32_t id, const char** reply);
// The same in the form a header declares; `choices` is its choice list for kReplyChoice.
pxl_status QueryControlAs(sPxlParser* context, int32_t group, int32_t id, eReplyForm form,
                          const char* choices, const char** reply);
// The reply text of the control's value in that form, into `text` of `size` bytes (always
// terminated).
void FormatControlAs(sPxlParser* context, const sControl* control, eReplyForm form,
                     const char* choices, char* text, size_t size);
// Calls `each(keyword, value)` for every "KEYword value" item of a choice list ("LEFT 0,CENTer 1");
// an item without a whole number after its keyword is passed over.
void ForEachChoiceListItem(const std::string& choices,
                           const std::function<void(std::string keyword, int32_t value)>& each);
// The keyword of `value` in a choice list ("LEFT 0,CENTer 1": 1 gives "CENTer"); empty when the
// list has none.
std::string ChoiceListKeyword(const char* choices, int32_t value);
// Sets a control from a session's command (`value` as SetControlValue takes it): the control
// database's result, or "already reported" when the database refused the value with a message
// on the screen, which has queued the session's error already (one error per bad command).
pxl_status SetControlForSession(const void* value, sControl* control);
// Sets a control (a boolean, choice value, integer, or float bits), a Continuous control with a
// double, or presses a Momentary control, as SetControlForSession; -32 without control.
pxl_status RemoteSetControl(int32_t value, int32_t group, int32_t id);
pxl_status RemoteSetControlDouble(double value, int32_t group, int32_t id);
pxl_status RemotePressControl(int32_t group, int32_t id);

// Limits times `factor` ("%E" for floating limits, "%d" for integer ones).
pxl_status QueryFloatLimits(sPxlParser* context, int32_t group, int32_t id, float factor,
                            const char** reply);
pxl_status QueryDoubleLimits(sPxlParser* context, int32_t group, int32_t id, double factor,
                             const char** reply);
pxl_status QueryIntLimitsScaled(sPxlParser* context, int32_t group, int32_t id, int32_t factor,
                                const char** reply);
pxl_status QueryIntLimits(sPxlParser* context, int32_t group, int32_t id, const char** reply);
// The choices of a multiple-choice control that are allowed now, in table order; "CHANnel4"
// reads "EXTernal" where the external trigger input works as a channel.
pxl_status QueryEnumChoices(sPxlParser* context, int32_t group, int32_t id, const char** reply);
// The same with the names the value query of the control answers in `form`: a Boolean's values
// 0 and 1, a choice by its keyword in `choices`, a source by its source keyword (each as written
// in the lists, "CHANnel1"); an entry without such a name keeps its remote name.
pxl_status QueryEnumChoicesAs(sPxlParser* context, int32_t group, int32_t id, eReplyForm form,
                              const char* choices, const char** reply);
// The input a trigger level belongs to and the limits of that level, times `factor`:
//   2,<enum><source name>,<numeric><low>:<high>
// The source keyword is mapped as a trigger source; one that does not map gives -57 and leaves
// the reply empty. The auxiliary input (keyword 36) is choice entry 4 of the source control
// (group, id), every other source the entry of its signal id.
pxl_status QuerySourceLevelLimits(sPxlParser* context, int32_t group, int32_t id, int32_t source,
                                  int32_t levelGroup, int32_t levelId, float factor,
                                  const char** reply);

// The control's low and high limits as doubles; false when it has no numeric limits.
bool ControlLimits(const sControl* control, double* low, double* high);

// The control's two limits as "<low>,<high>", each by the control's own number format with at
// most four digits, into `text` of `size` bytes (always terminated). Returns the end of the
// text; nothing is written for a control without numeric limits.
char* FormatControlPair(char* text, size_t size, const sControl* control);

// The stored value of the choice a parsed index selects: entry `n` of the command's value
// table, -1 for an index outside its `count` entries.
int32_t EnumIndexToValue(const int16_t* values, int32_t count, int32_t n);
