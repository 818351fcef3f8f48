// Query replies: every query handler starts its reply (which flushes pending control changes and
// writes the response header when the session asks for headers), appends its value text at the
// session's write position and returns a status. Each session has its own reply buffer, so a
// reply that one session's thread is still sending is never overwritten by another session's
// next command; every append is bounded by the buffer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "remote/lang/pxl_base.h"

struct sPxlParser;
struct sPxlOpInfo;

// The header of the longest keyword path, with its blank and NUL.
inline constexpr size_t kHeaderBufferSize = 120;

// Starts the reply of the command `context` (the session's parser) runs: empties the session's
// reply buffer, flushes pending control changes when `flush` is set and no internal execution is
// in progress, and writes the response header when headers are on. `*out` (the handler's reply
// text slot) receives the buffer. Returns the write position. Null without a session.
char* BeginReply(const char** out, sPxlParser* context, int32_t flush);
char* BeginQueryReply(const char** out, sPxlParser* context);
// Like BeginQueryReply, but always flushes (also inside an internal execution).
char* BeginReplyAt(const char** out, sPxlParser* context);

// Appends `text` at the session's write position, as far as the buffer holds it. Returns the
// bytes copied with the NUL (0 without a session).
size_t AppendToReply(sPxlParser* context, const char* text);
// Starts the query's reply and appends `value` in NR1 (signed: "+0", "-7"), the form of the
// status and enable registers' replies.
pxl_status ReplyInteger(sPxlParser* context, const char** out, int64_t value);
// The same after FoldReplyCase (for keywords and numbers).
size_t AppendResponseKeyword(sPxlParser* context, const char* text);
// The session's write position, and a way to move it after writing there directly (bounded).
char* ReplyPosition(sPxlParser* context);
void SetReplyPosition(sPxlParser* context, const char* position);

// Writes the response header of the unit `op` (its keyword path in the short or long form,
// capitals, ":" before each level and a blank after) into `buffer` of `size` bytes; `*end`
// receives the address of its NUL. With headers off, or for a path outside the main language
// (the common commands), the header is empty.
void BuildResponseHeader(char* buffer, size_t size, char** end, const sPxlOpInfo* op,
                         bool headers, bool longForm);

// The session's options word: set, clear and test bit `bit` (modulo 16).
void SetSessionOption(sPxlParser* context, int32_t bit);
void ClearSessionOption(sPxlParser* context, int32_t bit);
uint16_t TestSessionOption(sPxlParser* context, int32_t bit);
// Headers (bit 1) and long form (bit 2) of the session.
bool HeadersOn(sPxlParser* context);
bool LongFormOn(sPxlParser* context);
// The same two bits by number: Get answers non-zero when the bit is set (0 without a session).
uint16_t GetSessionOption1(sPxlParser* context);
void SetSessionOption1(sPxlParser* context);
void ClearSessionOption1(sPxlParser* context);
uint16_t GetSessionOption2(sPxlParser* context);
void SetSessionOption2(sPxlParser* context);
void ClearSessionOption2(sPxlParser* context);

// A control's value appended to the reply, folded to the session's form: QueryControl's status
// when it fails (nothing appended), else 0. Text controls are appended as stored.
struct sControl;
pxl_status QueryControlFolded(sPxlParser* context, sControl* control);
// The control's value as reply text in `destination` (of `size` bytes), folded unless it is a
// text control. Returns 0.
pxl_status FormatControlReply(sPxlParser* context, const sControl* control, char* destination,
                              size_t size);

// Case-folds a reply value in place: long form upper-cases every letter, short form removes the
// letters a..z; then every blank is removed ("RISing": "RISING" or "RIS").
char* FoldReplyCase(sPxlParser* context, char* text);
void StripLowerCase(char* text);
