// The Ostrel converters' debug controls of the service group (40, ids 97-120): choose a chip, move
// its calibration factors between the Velmar block and a text file, run its memory self test
// into c:\scope\temp\bist.txt, set its decimation, take raw, stream and dump records into text
// files ("time code" lines), restart the converters' clocks and retest a chip. The buttons
// pause a running acquisition before they touch a chip or a file. Files are named by the user:
// an empty name does nothing, a file that cannot be opened is skipped, a failed acquisition
// writes no file.
#pragma once
#include <cstdint>

#include "families/velmar/ostrel_debug_page.h"

struct sControl;
class cOstrelChip;

namespace Velmar {

// Control ids of group 40.
constexpr int32_t kOstrelSelectCtl = 97;
constexpr int32_t kOstrelOperationCtl = 98;
constexpr int32_t kOstrelFileToChipCtl = 99;
constexpr int32_t kOstrelChipToFileCtl = 100;
constexpr int32_t kOstrelFileNameCtl = 101;
constexpr int32_t kOstrelSelectFileCtl = 102;
constexpr int32_t kOstrelResetCtl = 103;
constexpr int32_t kOstrelTestCtl = 104;
constexpr int32_t kOstrelDoBistCtl = 105;
constexpr int32_t kOstrelViewBistCtl = 106;
constexpr int32_t kOstrelTwoChannelsCtl = 107;
constexpr int32_t kOstrelNdecCtl = 108;
constexpr int32_t kOstrelDelayCtl = 109;
constexpr int32_t kOstrelApplyDecimationCtl = 110;
constexpr int32_t kOstrelAcqPointsCtl = 113;
constexpr int32_t kOstrelAcqOffsetCtl = 114;
constexpr int32_t kOstrelAcqFileNameCtl = 115;
constexpr int32_t kOstrelDoAcqCtl = 116;
constexpr int32_t kOstrelDoStreamCtl = 117;
constexpr int32_t kOstrelDoDumpCtl = 118;
constexpr int32_t kOstrelViewAcqCtl = 119;
constexpr int32_t kOstrelDisplayModeCtl = 120;

// The controls, null-terminated, made on first use (the service group takes them in).
sControl* const* OstrelDebugControls();

// The change routines.
void LoadChipControls();
void ReadChipFactorsFile();
void WriteChipFactorsFile();
void WriteBistReport();
void ApplyDecimation();
void DumpRawAcq();
void DumpStreamAcq();
void DumpDumpAcq();
void ResetOstrelChips();
void RetestChip();

// The Velmar page (made on first use).
cOstrelDebugPage& VelmarOstrelDebugPage();

}  // namespace Velmar
