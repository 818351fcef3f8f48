/*
 * Registers CommandSetTables as the maker; no table is built here.
 */
#include "remote/commands/command_set_install.h"

#include "remote/command_set.h"
#include "remote/commands/command_tree.h"

void InstallInstrumentCommandSet() { SetRemoteCommandSetMaker(CommandSetTables); }
