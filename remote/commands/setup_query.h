// Whole-subsystem setup queries (":CHANnel1:SETup?", ":TIMebase:SETup?", ...): the handler names
// a message of queries, and the session's own parser runs it as if it had been received; what
// those queries answer is the setup query's reply. The message may switch the session's header
// and long-form options for its own replies: the session gets its options back afterwards.
#pragma once
#include <cstddef>

#include "remote/gui_execute.h"
#include "remote/lang/pxl_tables.h"

// The longest message a setup query replays, with its NUL.
inline constexpr size_t kSetupMessageSize = 512;

// The output area of a setup query: the replay the parser runs, and the message it names.
struct sSetupReplyArea {
  sSessionReplyArea replay;
  char message[kSetupMessageSize];
};

// The reply list of every setup query.
const sResponseDesc* SetupQueryResponses();

// Puts `message` (cut to kSetupMessageSize - 1 characters) into the setup query's output area
// for `parser` to replay. -56 without a parser, message or area.
pxl_status HandOverSetupMessage(sPxlParser* parser, const char* message, void* area);
