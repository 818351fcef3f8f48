/*
 * Builds a query's answer in the reply buffer owned by the session whose parser runs the command.
 * One of the Begin calls comes first: it writes the response header, if any, and sets the
 * session's write position just behind it. Appends then add text there, advance the position and
 * leave a NUL at it. The header is derived from the keyword path in the parser's opInfo by walking
 * the main language's tables level by level. Two bits of the session's options word decide whether
 * headers appear and whether keywords go out long or short. Without a session or its buffer no
 * reply text is written.
 */
#include "remote/reply.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

#include "remote/gui_execute.h"
#include "remote/lang/pxl_output.h"
#include "remote/lang/pxl_parser.h"
#include "remote/remote_session.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace {

// Bit numbers, not masks: Mask turns this 1 into 0x0002 and the long-form 2 into 0x0004.
constexpr int32_t kHeaderBit = 1;
// Query flags of a reply: number format 1 and the enum-reply hook.
constexpr uint16_t kReplyQueryFlags = 0x4001;
constexpr uint32_t kReplyNumberFormat = 1;
constexpr int32_t kLongFormBit = 2;

// The unsigned cast keeps the remainder within 0-15 even for a negative bit, so the shift stays
// defined: 17 selects bit 1 and -1 selects bit 15.
uint16_t Mask(int32_t bit) { return static_cast<uint16_t>(1u << (static_cast<uint32_t>(bit) % 16)); }

// The leading run of letters (codes above 64) and the suffix after it.
size_t RunLength(const char* k) {
  size_t n = 0;
  while (static_cast<unsigned char>(k[n]) > 64) ++n;
  return n;
}

// Tells whether e can be a shorter spelling of k: the suffixes must be equal and e's letters must
// begin k's. Order matters: "CHAN1" matches "CHANNEL1", but not the other way round. Texts of
// three and four characters never match each other, even when one begins the other.
bool KeywordsMatch(const char* e, const char* k) {
  const size_t re = RunLength(e), rk = RunLength(k);
  if (std::strcmp(e + re, k + rk) != 0) return false;
  const size_t le = std::strlen(e), lk = std::strlen(k);
  if ((le == 3 && lk == 4) || (le == 4 && lk == 3)) return false;
  if (re > rk) return false;
  return std::strncmp(e, k, re) == 0;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Two entries of one table for the same keyword ("CHAN1", "CHANNEL1"): the shorter one's letters,
// the rest of the longer one in lower case, then the suffix ("CHANnel1").
std::string CombineAlias(const char* longer, const char* shorter) {
  // For "CHANNEL1" and "CHAN1" the runs are 7 and 4, so the tail is "NEL" and the suffix "1". The
  // min keeps the range valid should the shorter text have the longer run of letters.
  const size_t rl = RunLength(longer), rs = RunLength(shorter);
  std::string tail(longer + std::min(rs, rl), longer + rl);
  return std::string(shorter, rs) + Lower(tail) + std::string(longer + rl);
}

// The keyword text of entry e of a table: short form + lower-case rest, or the alias form (the
// long member of a numbered family that leads to the same node: "CHAN1" with "CHANNEL1").
std::string KeywordText(const sKeywordTable* t, uint16_t e) {
  const char* ke = t->entries[e].keyword;
  for (uint16_t j = 0; j < t->count; ++j) {
    if (j == e || t->entries[j].node != t->entries[e].node) continue;
    const char* shorter = ke;
    const char* longer = t->entries[j].keyword;
    if (std::strlen(shorter) > std::strlen(longer)) std::swap(shorter, longer);
    if (KeywordsMatch(shorter, longer)) return CombineAlias(longer, shorter);
  }
  // A table keyword is two strings back to back, such as "ACQ", NUL, "UIRE", so the rest begins
  // one past the first NUL. An entry without a long form still needs an empty second string.
  const char* rest = ke + std::strlen(ke) + 1;
  return std::string(ke) + Lower(rest);
}

sRemoteSession* Session(sPxlParser* context) { return SessionOfParser(context); }

}  // namespace

void BuildResponseHeader(char* buffer, size_t size, char** end, const sPxlOpInfo* op,
                         bool headers, bool longForm) {
  if (!buffer || size == 0) return;
  // From here until the final copy the buffer holds an empty text and *end points at its NUL, so
  // each early return below yields a valid empty header.
  buffer[0] = 0;
  if (end) *end = buffer;
  if (!headers || !op || !op->main_language || op->path_depth <= 0) return;
  std::string header;
  const sKeywordTable* t = pxl_translate_table(op->main_language, op->main_language->root);
  const int depth = std::min<int>(op->path_depth, kPxlMaxPathLevels);
  const sCmdNode* last = nullptr;
  for (int i = 0; i < depth; ++i) {
    const char* k = op->path[i].keyword;
    if (!t || !k) return;
    // The entry the parser matched; a path written elsewhere by its keyword.
    uint16_t e = 0;
    while (e < t->count && t->entries[e].keyword != k) ++e;
    if (e >= t->count) {
      e = 0;
      while (e < t->count && !KeywordsMatch(t->entries[e].keyword, k)) ++e;
    }
    // A path outside the main language (a common command) has no header.
    if (e >= t->count) return;
    std::string text = KeywordText(t, e);
    // Lower case marks the part that belongs to the long form only, so "CHANnel1" becomes "CHAN1".
    // This has to come before the upper-casing, which wipes out that distinction.
    if (!longForm) text.erase(std::remove_if(text.begin(), text.end(), [](char c) {
                                return c >= 'a' && c <= 'z';
                              }),
                              text.end());
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    header += ":" + text;
    last = t->entries[e].node;
    if (last && last->children) t = pxl_translate_table(op->main_language, last->children);
  }
  // A path left from an earlier unit (a common command after a main one) names another command.
  if (last != op->node) return;
  header += " ";
  // A header that does not fit is left out whole instead of being cut. Equal sizes are refused
  // too, because the NUL needs a byte.
  if (header.size() >= size) return;
  std::memcpy(buffer, header.c_str(), header.size() + 1);
  if (end) *end = buffer + header.size();
}

char* BeginReply(const char** out, sPxlParser* context, int32_t flush) {
  sRemoteSession* s = Session(context);
  if (!s || !s->reply) return nullptr;
  if (flush && InternalExecutionDepth() == 0) FlushControlChanges();
  char* buffer = s->reply.get();
  char* end = buffer;
  BuildResponseHeader(buffer, kHeaderBufferSize, &end, context->opInfo, HeadersOn(context),
                      LongFormOn(context));
  // With an empty header `end` equals `buffer`, so the position is 0. Setting it here is what
  // discards the previous reply.
  s->replyPos = static_cast<size_t>(end - buffer);
  if (out) *out = buffer;
  return end;
}

char* BeginQueryReply(const char** out, sPxlParser* context) {
  return BeginReply(out, context, 1);
}

char* BeginReplyAt(const char** out, sPxlParser* context) {
  // Flushing here and passing 0 below gets round the execution-depth test in BeginReply without
  // flushing twice.
  FlushControlChanges();
  return BeginReply(out, context, 0);
}

size_t AppendToReply(sPxlParser* context, const char* text) {
  sRemoteSession* s = Session(context);
  if (!s || !s->reply || !text) return 0;
  // One byte stays reserved for the NUL. The position must not exceed kReplyBufferSize - 1, or
  // this unsigned difference would wrap. Text beyond the room is dropped, which only the returned
  // count reveals.
  const size_t room = kReplyBufferSize - 1 - s->replyPos;
  const size_t n = std::min(std::strlen(text), room);
  std::memcpy(s->reply.get() + s->replyPos, text, n);
  s->replyPos += n;
  s->reply[s->replyPos] = 0;
  return n + 1;
}

pxl_status ReplyInteger(sPxlParser* context, const char** out, int64_t value) {
  if (!BeginQueryReply(out, context)) return PXL_ERR_BAD_CALL;
  char text[kPxlNr1Size];
  pxl_format_nr1(value, text);
  AppendToReply(context, text);
  return 0;
}

size_t AppendResponseKeyword(sPxlParser* context, const char* text) {
  if (!text) return 0;
  std::string copy(text);
  // Folding edits in place and can shorten the text, hence the copy. Afterwards copy.size() is
  // stale, so the append goes by the NUL through c_str().
  FoldReplyCase(context, copy.data());
  return AppendToReply(context, copy.c_str());
}

char* ReplyPosition(sPxlParser* context) {
  sRemoteSession* s = Session(context);
  return s && s->reply ? s->reply.get() + s->replyPos : nullptr;
}

void SetReplyPosition(sPxlParser* context, const char* position) {
  sRemoteSession* s = Session(context);
  if (!s || !s->reply || !position) return;
  const char* begin = s->reply.get();
  // The last byte of the buffer is the furthest position allowed, since the NUL is stored there. A
  // pointer outside the buffer leaves the position as it was, and moving backwards cuts off the
  // text behind the new position.
  if (position < begin || position > begin + kReplyBufferSize - 1) return;
  s->replyPos = static_cast<size_t>(position - begin);
  s->reply[s->replyPos] = 0;
}

void SetSessionOption(sPxlParser* context, int32_t bit) {
  if (sRemoteSession* s = Session(context)) s->options |= Mask(bit);
}

void ClearSessionOption(sPxlParser* context, int32_t bit) {
  if (sRemoteSession* s = Session(context)) s->options &= static_cast<uint16_t>(~Mask(bit));
}

uint16_t TestSessionOption(sPxlParser* context, int32_t bit) {
  sRemoteSession* s = Session(context);
  return s ? static_cast<uint16_t>(s->options & Mask(bit)) : 0;
}

bool HeadersOn(sPxlParser* context) { return GetSessionOption1(context) != 0; }
bool LongFormOn(sPxlParser* context) { return GetSessionOption2(context) != 0; }

uint16_t GetSessionOption1(sPxlParser* context) { return TestSessionOption(context, kHeaderBit); }
void SetSessionOption1(sPxlParser* context) { SetSessionOption(context, kHeaderBit); }
void ClearSessionOption1(sPxlParser* context) { ClearSessionOption(context, kHeaderBit); }
uint16_t GetSessionOption2(sPxlParser* context) { return TestSessionOption(context, kLongFormBit); }
void SetSessionOption2(sPxlParser* context) { SetSessionOption(context, kLongFormBit); }
void ClearSessionOption2(sPxlParser* context) { ClearSessionOption(context, kLongFormBit); }

void StripLowerCase(char* text) {
  if (!text) return;
  char* w = text;
  // The write pointer never passes the read pointer, so the text can be compacted within its own
  // storage.
  for (const char* r = text; *r; ++r)
    if (*r < 'a' || *r > 'z') *w++ = *r;
  *w = 0;
}

// A value whose lower-case letters or blanks matter must not pass through here, as short form
// deletes the former and both forms the latter. That is why text controls skip this step.
char* FoldReplyCase(sPxlParser* context, char* text) {
  if (!text) return text;
  if (LongFormOn(context)) {
    for (char* c = text; *c; ++c)
      if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  } else {
    StripLowerCase(text);
  }
  char* w = text;
  for (const char* r = text; *r; ++r)
    if (*r != ' ') *w++ = *r;
  *w = 0;
  return text;
}

pxl_status QueryControlFolded(sPxlParser* context, sControl* control) {
  sRemoteSession* s = Session(context);
  if (!s || !s->reply) return PXL_ERR_BAD_CALL;
  // Folding starts at this address, not at the start of the buffer, because it would otherwise
  // remove the blank that separates the header from the value.
  char* at = s->reply.get() + s->replyPos;
  const size_t room = kReplyBufferSize - s->replyPos;
  sControlRequest request{};
  request.queryFlags = kReplyQueryFlags;
  char* end = at;
  const uint16_t status = QueryControl(control, &request, at, room, &end);
  // The position has not moved yet, so ending the text here drops any partial output and keeps the
  // header.
  if (status) {
    *at = 0;
    return static_cast<pxl_status>(status);
  }
  if (!IsText(control)) FoldReplyCase(context, at);
  // The length is measured after folding, which may have shortened the value; the `end` from the
  // query can be out of date by then.
  s->replyPos += std::strlen(at);
  return 0;
}

pxl_status FormatControlReply(sPxlParser* context, const sControl* control, char* destination,
                              size_t size) {
  if (!destination || size == 0) return 0;
  // A value that cannot be formatted becomes an empty text, and the status is still 0, so callers
  // can only notice it by looking at the destination.
  if (!FormatControlValue(control, destination, size, kReplyNumberFormat, 1)) {
    destination[0] = 0;
    return 0;
  }
  if (!IsText(control)) FoldReplyCase(context, destination);
  return 0;
}
