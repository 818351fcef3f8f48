// The small help the instrument ships: the help folder of the current board family's help file
// (C:\scope\help\<name>\) with its contents page, a page for the front panel's keys and the texts
// of the help popups. Written at start-up where the folder has no contents page yet; a help
// folder installed by the user is left as it is.
#pragma once
#include <string>

// Writes the shipped help into the folder `helpFile` stands for when its index.html is missing.
// False when the folder could not be made or a page not written.
bool InstallShippedHelp(const std::string& helpFile);
