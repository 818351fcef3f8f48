/*
 * Answers a setup query by letting the session's parser run a message of other queries.
 * HandOverSetupMessage stores the message and the parser in the output area, and the reply entry
 * names OutputSetupReply as the function that runs it.
 */
#include "remote/commands/setup_query.h"

#include <cstdio>

#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"

namespace {

constexpr int16_t kNoHook = -1;

// Runs the message, then gives the session back the header and long-form options it had.
pxl_status OutputSetupReply(pxl_stream* out, void* area, intptr_t arg1, sPxlOpInfo* op,
                            intptr_t arg2) {
  auto* a = static_cast<sSetupReplyArea*>(area);
  if (!a || !a->replay.parser) return PXL_ERR_BAD_CALL;
  sPxlParser* parser = a->replay.parser;
  // Read before the replay, because the message itself can change both options; they are put back
  // whatever status the replay ends with.
  const bool headers = GetSessionOption1(parser) != 0;
  const bool longForm = GetSessionOption2(parser) != 0;
  const pxl_status status = OutputSessionParserReply(out, &a->replay, arg1, op, arg2);
  if (headers)
    SetSessionOption1(parser);
  else
    ClearSessionOption1(parser);
  if (longForm)
    SetSessionOption2(parser);
  else
    ClearSessionOption2(parser);
  return status;
}

const sResponseDesc kSetupReply[] = {
    {OutputSetupReply, sizeof(sSetupReplyArea), 0, 0, kNoHook, 0, 0}, {nullptr, 0, 0, 0, 0, 0, 0}};

}  // namespace

const sResponseDesc* SetupQueryResponses() { return kSetupReply; }

pxl_status HandOverSetupMessage(sPxlParser* parser, const char* message, void* area) {
  auto* a = static_cast<sSetupReplyArea*>(area);
  if (!parser || !message || !a) return PXL_ERR_BAD_CALL;
  std::snprintf(a->message, sizeof a->message, "%s", message);
  // The replay points into the area's own copy of the message, so the area must stay in place
  // until the reply is written.
  a->replay = {0, "", a->message, parser};
  return 0;
}
