// The system commands the sessions need: the error queue, the header and long-form options and
// the control port of a socket connection.
#include <cstring>
#include <string>

#include "core/message_table.h"
#include "core/user_messages.h"
#include "remote/command_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/lang/pxl_stream.h"
#include "remote/lan/inet_dr.h"
#include "remote/remote_session.h"
#include "remote/reply.h"

namespace {
constexpr int32_t kSystemCommandsHeaderBit = 1;
constexpr int32_t kSystemCommandsLongFormBit = 2;
// The keyword of :SYSTem:ERRor? that asks for the text after the number.
constexpr int32_t kWithString = 1;

pxl_status SystemCommandsReply(sPxlParser* c, const char** reply, const std::string& text) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  AppendToReply(c, text.c_str());
  return 0;
}

// A message text that takes a name the queue does not keep reads as its short form; without one,
// as the text with the name's place (and the blank before it) left out.
std::string WithoutNameNotKept(const sUserMessage* m) {
  if (!std::strchr(m->text, '%')) return m->text;
  if (m->shortText && *m->shortText) return m->shortText;
  std::string shown;
  for (const char* p = m->text; *p; ++p) {
    if (*p != '%') {
      shown += *p;
      continue;
    }
    if (!shown.empty() && shown.back() == ' ') shown.pop_back();
  }
  return shown;
}

void SetOption(sPxlParser* c, const sPxlCommand* cmd, int32_t bit) {
  if (ChoiceParam(cmd, 0))
    SetSessionOption(c, bit);
  else
    ClearSessionOption(c, bit);
}
}  // namespace

pxl_status QuerySystemError(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  sPxlReporter* own = c ? c->scpiHapreporter : nullptr;
  char text[kPxlErrorTextMax] = {};
  int16_t number = 0;
  if (own) own->read_error(own, sizeof text, &number, text);
  // An error a client reads is gone from the other sessions, but only where it is their own head:
  // another client's own errors stay in its queue. The instrument's own internal session reads
  // for itself and leaves the clients' queues alone.
  const sRemoteSession* session = SessionOfParser(c);
  const bool client = !session || session->id != kInternalSession;
  if (number != 0 && client)
    for (int32_t id = 0; id < kRemoteSessionCount; ++id)
      if (sPxlReporter* r = RemoteSession(id).reporter; r && r != own)
        pxl_reporter_drop_error_if(r, number, text);
  std::string reply_text = std::to_string(number);
  // The number alone, unless STRing asks for the text too.
  const bool withString = cmd && cmd->paramCount > 0 && cmd->params && cmd->params[0] &&
                          cmd->params[0]->type == PXL_PARAM_ENUM &&
                          cmd->params[0]->choice == kWithString;
  if (withString) {
    // An instrument message is queued under a placeholder; the client reads what the screen
    // shows.
    std::string shown = text;
    if (number > 0)
      if (const sUserMessage* m = GetUserMessage(number); m && m->text && *m->text)
        shown = WithoutNameNotKept(m);
    reply_text += ",\"" + shown + "\"";
  }
  return SystemCommandsReply(c, reply, reply_text);
}

pxl_status HandleSystemHeader(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  SetOption(c, cmd, kSystemCommandsHeaderBit);
  return 0;
}

pxl_status QuerySystemHeader(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return SystemCommandsReply(c, reply, HeadersOn(c) ? "1" : "0");
}

pxl_status HandleSystemLongForm(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  SetOption(c, cmd, kSystemCommandsLongFormBit);
  return 0;
}

pxl_status QuerySystemLongForm(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return SystemCommandsReply(c, reply, LongFormOn(c) ? "1" : "0");
}

pxl_status QuerySystemControlPort(sPxlParser* c, const sPxlCommand*, const char** reply) {
  const sRemoteSession* session = SessionOfParser(c);
  intptr_t port = 0;
  // Only a socket connection has one (a telnet connection would report the question as an
  // error of its driver).
  if (session && session->id == kLanSession && session->stream &&
      pxl_stream_status(session->stream, ios_connection_type) == INET_TYPE_SOCKETS)
    port = pxl_stream_status(session->stream, ios_sockets_portno);
  return SystemCommandsReply(c, reply, std::to_string(port > 0 ? port : 0));
}
