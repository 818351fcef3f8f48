// What the service trees' handlers share: the board family's service group, a control's number in
// a chosen radix, the reply of every service query that takes the radix parameters, the
// re-selection of a channel on a channel-select control (the board latches a channel's settings
// only when the selection changes), and the small handlers and parameter reads they all use.
#pragma once
#include <cstddef>
#include <cstdint>

#include "remote/commands/command_params.h"
#include "remote/lang/pxl_base.h"

struct sPxlCommand;
struct sPxlParam;
struct sPxlParser;

// The board family's service controls.
inline constexpr int32_t kServiceGroup = 40;

// The channel keywords of the service commands that name an input (0-3).
inline constexpr const char* kServiceChannelWords =
    "CHAN1 0,CHANNEL1 0,CHAN2 1,CHANNEL2 1,CHAN3 2,CHANNEL3 2,CHAN4 3,CHANNEL4 3";

enum eServiceRadix : int32_t { kRadixDecimal = 0, kRadixHex = 1, kRadixOctal = 2, kRadixBinary = 3 };

// Control (group, id) read as a number, cut toward zero, written into `out` (of `size` bytes):
// HEX "#H" and the last `digits` of its eight hexadecimal digits, OCTal "#Q" and the last of
// eleven, BINary "#B" and the last of 32 (all of them when no count is given, the full width at
// most), any other radix its low 32 bits as a signed decimal number. The control's status when it
// cannot be read.
pxl_status FormatControlRadix(int32_t group, int32_t id, int32_t radix, int32_t digits,
                              bool digitsGiven, char* out, size_t size);

// Appends to a reply already begun: without a radix the control's own text form, with one the
// number as FormatControlRadix writes it.
pxl_status ReplyControlRadix(sPxlParser* context, int32_t group, int32_t id, int32_t radix,
                             bool radixGiven, int32_t digits, bool digitsGiven);

// The optional radix keyword and digit count of a service query.
ParamList RadixParams();
// A whole radix query: begins the reply and answers control (group, id) with the radix
// parameters the query gives from parameter `first` on.
pxl_status QueryControlRadix(sPxlParser* context, const sPxlCommand* command, const char** reply,
                             int32_t first, int32_t group, int32_t id);

// A parameter the command was given (not an omitted optional one).
bool ParamGiven(const sPxlParam* param);
// The header value of the item or numbered member that ends the header (-1 without one).
int32_t LastHeaderValue(const sPxlCommand* command);
// A command that takes its parameters and does nothing with them; a query whose reply is its
// header alone.
pxl_status AcceptAndIgnore(sPxlParser* context, const sPxlCommand* command, const char** reply);
pxl_status HeaderOnlyReply(sPxlParser* context, const sPxlCommand* command, const char** reply);

// Sets the channel-select control (group, id) to a channel other than `channel`, so that setting
// `channel` afterwards is a change: on a two-channel model the other of the two, else channel 2
// (or 1 when `channel` is 1).
pxl_status ForceChannelReselect(int32_t channel, int32_t group, int32_t id);
