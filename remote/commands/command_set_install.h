// Hands the instrument command set to the remote interface (before it starts).
#pragma once

void InstallInstrumentCommandSet();
