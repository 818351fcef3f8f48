// The command and query forms whose control binding is computed: from the header value (the
// channel, function or memory a header names), after a feature check, or from a converted
// parameter.
#pragma once
#include <cstdint>

#include "remote/lang/pxl_base.h"

struct sPxlCommand;
struct sPxlParser;

// Serves the form of `command` (function code `code`); `reply` is the query's reply slot (null
// for a command). -32 for a code without a computed binding, for a channel the model lacks
// (after message 5) and for digital controls on a model without digital channels.
pxl_status ServeComputed(sPxlParser* parser, const sPxlCommand* command, uint32_t code,
                         const char** reply);

// The keywords and values a computed choice command takes ("RECTangular 0,HANNing 1,FLATtop 2"),
// or null when it takes a word that the control's names decide.
const char* ComputedChoices(uint32_t code);
