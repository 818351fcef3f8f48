// The command tree of the instrument command set, made once from the command rows: the keyword
// tables of the main and common trees, the syntax of every header, the function-code records and
// the evaluator configuration that dispatches them to the command stub.
#pragma once
#include <cstdint>

#include "remote/command_set.h"
#include "remote/commands/command_rows.h"

struct sParamDesc;

// Built on first use; lives until the program ends.
const sRemoteCommandSet& CommandSetTables();

// What a function code does: its forms and bindings (from the first row that binds each form),
// its name for the evaluator's trace, and the parameter the generic set takes.
struct sCodeInfo {
  uint8_t forms = 0;
  sBinding command;
  sBinding query;
  const char* name = nullptr;
  const char* param = nullptr;
  // A header of the service trees or a memory peek, poke or crash command: it answers only where
  // the owner switched the service commands on.
  bool service = false;
};
// Null for a code that no header reaches.
const sCodeInfo* CodeInfo(uint32_t code);
// The reply form of the code's generic query: the one its query binding declares, else that of
// the value its command form sets (a Boolean, a choice of `param`), else the control's own.
eReplyForm QueryReplyForm(const sCodeInfo& info);
// The syntax every header of the code has (null for a code that no header reaches).
struct sCmdSyntax;
const sCmdSyntax* CodeSyntax(uint32_t code);
