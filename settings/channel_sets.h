// Channel sets: which inputs the model has, which can acquire, which are switched on and which
// changed since the last update, and the classification of sources that the channel code uses.
#pragma once
#include <cstdint>

#include "signals/signal_set.h"

// The sets (the installed and ever-installed sets and the pods live with the constant sets, the
// channels in use with the analysis requests).
extern sSignalSet g_DisplayedChannels;         // size 36
extern sSignalSet g_NotInstalledScratch;       // size 36
extern sSignalSet g_ModelAnalogInputs;         // size 4: {0, 1, 3}, plus 2 on four-channel models
extern sSignalSet g_ModelAnalogInputsCopy;     // size 4
extern sSignalSet g_InstalledChannelsCopy;     // size 36
extern sSignalSet g_SkewSources;               // size 6
extern sSignalSet g_VerticalChangedChannels;   // size 36
extern sSignalSet g_ActiveInputs;              // size 38
extern sSignalSet g_TriggerOnlyInputs;         // size 38
// Filled by the acquisition and signal set-up and by the board family; until they do, every
// analog input counts as present and every acquired source as displayable.
extern sSignalSet g_PresentInputs;             // size 38
extern sSignalSet g_DisplayableSources;        // size 36

// Builds the channel sets for the model (start-up, after the control descriptors).
void BuildChannelSets();
// Adds input n to the sets its front end's kind allows.
void AddChannelToSets(int32_t n);

// Source classification.
int32_t SourceClass(int32_t source);
inline bool IsDigitalSource(int32_t s) { return s >= 4 && s <= 35; }
inline bool IsAnalogSource(int32_t s) { return s >= 0 && s <= 3; }
