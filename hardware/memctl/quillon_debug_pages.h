// The register pages of the memory-controller debug panel: the change routines of their fields,
// which write the selected chip's block registers at once (channel fields through the read-out
// channel, port fields through the port selector), the refresh that reads the chip's register
// shadows (and, under HW Access, its live timer and status registers) back into the fields, the
// limits and allowed entries that follow the chip, and the Hardware Type text.
#pragma once
#include <cstdint>

// The change routine of a field control (group 41, id).
void ApplyQuillonDebugField(int32_t id);
void RefreshQuillonDebugPanel();
void UpdateQuillonDebugLimits();
// The chip selector's slots and the Simulation entries alone (before a Simulation change).
void UpdateQuillonDebugChipSets();
// The Read Activity button of the Activity page: the acquisition is stopped first.
void ReadQuillonActivityStopped();

// The Hardware Type text of the selected slot: the kind's name and " Mstr" or " Slv"; "" without
// a chip. The dialog installs a sink that shows it; null drops it.
using QuillonHwTypeSink = void (*)(const char* text);
void SetQuillonHwTypeSink(QuillonHwTypeSink sink);
void QuillonHwTypeText(char* text, uint32_t size);
void ShowQuillonHwType();
