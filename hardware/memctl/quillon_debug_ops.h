// The operations of the memory-controller debug panel (group 41): Execute of the chosen
// operation (peeks and pokes of the selected chip's register map, singly or in blocks, and the
// numbered self tests), the chip's saved state, acquisition-RAM words through its PCI port and
// the slot's place in the simulation set. Each operation reports in lines of the panel's status
// list, which reach the debug dialog through the status sink it installs while it is open.
#pragma once
#include <cstdint>

// The status list's sink: null drops the lines (the dialog is closed).
using QuillonDebugStatusSink = void (*)(const char* line);
void SetQuillonDebugStatusSink(QuillonDebugStatusSink sink);
void ShowQuillonDebugStatus(const char* line);
// A line made as printf makes it.
void ShowQuillonDebugStatusF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The "Clear Status" button: the sink gets null.
void ClearQuillonDebugStatus();

// The register map's byte range.
constexpr uint32_t kQuillonMapBytes = 4096;

// No acquisition may run while a test or a reading drives the chips: Stop and Clear Display are
// pressed, the controls updated and the analyzer reset. The Init form re-applies the timebase
// settings first (chip initialisation, a simulation start).
void StopAcqForQuillonDebug();
void StopAcqForQuillonInit();

void ExecuteQuillonDebugOp();
void SelectQuillonDebugChip();
void ToggleQuillonSimSlot();
void SaveQuillonDebugState();
void RestoreQuillonDebugState();
void ReadQuillonPciWord();
void WriteQuillonRcData();
void ReadQuillonRcData();
// The waveform reconstruction's ratio: code 16 / ratio - 1 (15, 7, 3, 1, 0 for 1, 2, 4, 8, 16).
void SetQuillonInterpRatio();
