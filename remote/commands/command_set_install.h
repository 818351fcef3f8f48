// Hands the instrument command set's maker to the remote interface (before it starts); the tables
// are built when a session first needs them.
#pragma once

void InstallInstrumentCommandSet();
