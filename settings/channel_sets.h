// Channel sets: which channels exist, are enabled and are displayed.
//
// This holds the entry point the start-up calls; the sets and their rules are added here.
#pragma once

// Builds the channel sets for the model (start-up, after the control descriptors).
void BuildChannelSets();
