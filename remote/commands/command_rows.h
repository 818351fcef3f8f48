// The instrument's command set as a table: one row per header of the command tree, with its
// function code, its forms and, for the headers bound straight to a control, the control
// (group, id) and the kind of binding. The command tree, the function-code records and the
// stubs are all made from these rows.
//
// Header notation of a row (the way a header may be written):
//   ACQuire        short form in capitals, the rest of the long form in lower case
//   {CLEar|SCRatch} two keywords of one level that lead to the same node
//   CHANnel<n>     a numbered family (CHAN1..CHAN4 and CHANNEL1..CHANNEL4)
//   <item>         the keywords of the row's item list, each a node of its own whose header value
//                  is the item's value ("VPP 14, VTOP 16, {VUP|VUPPer} 19")
//   HOST=0         a keyword whose node carries the header value 0
//   *CLS           a common command
#pragma once
#include <cstdint>
#include <span>

#include "remote/control_handlers.h"

// The forms of a header.
enum eCommandForms : uint8_t { kC = 1, kQ = 2, kCQ = 3 };

// How a form is served.
enum eBindKind : uint8_t {
  kBindHandler,        // by the handler registered for the function code (none: -113)
  kBindQuery,          // the control's value
  kBindSetBool,        // sets the control from ON, OFF or a number
  kBindSetChoice,      // sets the control from a keyword of the row's parameter list
  kBindSetInt,         // from an integer, MINimum or MAXimum
  kBindSetFloat,       // from a number (the bits of a float), MINimum or MAXimum
  kBindSetDouble,      // from a number, MINimum or MAXimum
  kBindPress,          // presses a Momentary control
  kBindChoices,        // the choices the control allows now
  kBindFloatLimits,    // the control's limits
  kBindFloatLimits10,  // the control's limits times ten
  kBindDoubleLimits,
  kBindIntLimits,
  kBindComputed,  // a binding computed from the header values or the parameter
  kBindRadix,     // the control's number in the radix the query asks (service trees)
};

struct sBinding {
  eBindKind kind = kBindHandler;
  int16_t group = 0;
  int16_t id = 0;
  // A query's reply form where the control alone does not tell it (a Boolean or a source held
  // in a multiple-choice control, the keywords of a query without a choice command). A query
  // whose command sets a Boolean or a choice answers in that form without saying so.
  eReplyForm form = kReplyByControl;
};

struct sCommandRow {
  const char* path;
  uint16_t code;
  eCommandForms forms;
  sBinding command;
  sBinding query;
  // The item list of a path with <item>, or null.
  const char* items = nullptr;
  // The parameter of a generic set: the keywords and their values of a choice ("LEFT 0, CENTer 1"),
  // or the units a number may carry ("S,HZ"; a multiplier alone is always allowed). For a query
  // that answers kReplyChoice without such a command: the keywords of its reply.
  const char* param = nullptr;
};

// Every header of the instrument command set, common commands included.
std::span<const sCommandRow> CommandRows();

// The highest function code of the set, plus one.
inline constexpr uint32_t kCommandCodeEnd = 777;
