// The system commands the sessions need: the error queue and the header and long-form options.
#include <string>

#include "core/message_table.h"
#include "core/user_messages.h"
#include "remote/command_handlers.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/reply.h"

namespace {
constexpr int32_t kHeaderBit = 1;
constexpr int32_t kLongFormBit = 2;
constexpr int32_t kErrorTextSize = 256;

pxl_status Reply(sPxlParser* c, const char** reply, const std::string& text) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  AppendToReply(c, text.c_str());
  return 0;
}

void SetOption(sPxlParser* c, const sPxlCommand* cmd, int32_t bit) {
  if (ChoiceParam(cmd, 0))
    SetSessionOption(c, bit);
  else
    ClearSessionOption(c, bit);
}
}  // namespace

pxl_status QuerySystemError(sPxlParser* c, const sPxlCommand*, const char** reply) {
  sPxlReporter* r = c->scpiHapreporter;
  char text[kErrorTextSize] = {};
  int16_t number = 0;
  if (r) r->read_error(r, sizeof text, &number, text);
  // An instrument message is queued under a placeholder; the client reads what the screen shows.
  std::string shown = text;
  if (number > 0)
    if (const sUserMessage* m = GetUserMessage(number); m && m->text && *m->text) shown = m->text;
  return Reply(c, reply, std::to_string(number) + ",\"" + shown + "\"");
}

pxl_status HandleSystemHeader(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  SetOption(c, cmd, kHeaderBit);
  return 0;
}

pxl_status QuerySystemHeader(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return Reply(c, reply, HeadersOn(c) ? "1" : "0");
}

pxl_status HandleSystemLongForm(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  SetOption(c, cmd, kLongFormBit);
  return 0;
}

pxl_status QuerySystemLongForm(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return Reply(c, reply, LongFormOn(c) ? "1" : "0");
}
