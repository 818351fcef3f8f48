// The instrument's command language as the sessions parse it: the main command tree, the IEEE
// 488.2 common commands, and the evaluator configuration that binds their function codes to the
// handlers. The command set's maker (remote/commands) is handed in before the remote interface
// starts and runs once, when a session first asks for the language: an instrument without a
// remote session never builds the tables. Until a maker is handed in there is no language and the
// sessions do not open.
#pragma once
#include <cstdint>

#include "remote/lang/pxl_base.h"

struct sCmdLanguage;
struct sSemevalConfig;
struct sPxlCommand;
struct sPxlParser;

struct sRemoteCommandSet {
  const sCmdLanguage* main;
  const sCmdLanguage* common;
  const sSemevalConfig* semeval;
};
// Makes the command set; what it returns lives until the program ends.
using RemoteCommandSetMaker = const sRemoteCommandSet& (*)();

// Each asks the maker on the first call after it was handed in (from any thread).
const sCmdLanguage* RemoteMainLanguage();
const sCmdLanguage* RemoteCommonLanguage();
const sSemevalConfig* RemoteSemevalConfig();
// Hands in the command set's maker (null takes the command set back).
void SetRemoteCommandSetMaker(RemoteCommandSetMaker maker);

// A handler: the context is the session's parser; a query stores its reply text in `*reply`
// (the session's reply buffer, through BeginQueryReply); a command gets `reply` null.
using RemoteHandler = pxl_status (*)(sPxlParser* context, const sPxlCommand* command,
                                     const char** reply);

// Parameter n of a command as an integer (0 when absent), and as a choice or boolean.
int32_t IntParam(const sPxlCommand* command, int32_t n);
int32_t ChoiceParam(const sPxlCommand* command, int32_t n);
bool HasParam(const sPxlCommand* command, int32_t n);
