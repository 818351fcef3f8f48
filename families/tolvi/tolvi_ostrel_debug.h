// The Tolvi Ostrel converters' debug page: group 40's controls 117-140 over the family's four
// chips (the shared Ostrel debug page with the Tolvi ids and names). The file-transfer buttons
// have no action on this board; a file name longer than its 2047 characters is refused whole.
#pragma once
#include <cstdint>

struct sControl;

namespace Velmar {
class cOstrelDebugPage;
}

namespace Tolvi {

constexpr int32_t kTolviOstrelSelectCtl = 117;
constexpr int32_t kTolviOstrelOperationCtl = 118;
constexpr int32_t kTolviOstrelFileToChipCtl = 119;
constexpr int32_t kTolviOstrelChipToFileCtl = 120;
constexpr int32_t kTolviOstrelFileNameCtl = 121;
constexpr int32_t kTolviOstrelSelectFileCtl = 122;
constexpr int32_t kTolviOstrelResetCtl = 123;
constexpr int32_t kTolviOstrelTestCtl = 124;
constexpr int32_t kTolviOstrelDoBistCtl = 125;
constexpr int32_t kTolviOstrelViewBistCtl = 126;
constexpr int32_t kTolviOstrelTwoChannelsCtl = 127;
constexpr int32_t kTolviOstrelNdecCtl = 128;
constexpr int32_t kTolviOstrelDelayCtl = 129;
constexpr int32_t kTolviOstrelApplyDecimationCtl = 130;
constexpr int32_t kTolviOstrelAcqPointsCtl = 133;
constexpr int32_t kTolviOstrelAcqOffsetCtl = 134;
constexpr int32_t kTolviOstrelAcqFileNameCtl = 135;
constexpr int32_t kTolviOstrelDoAcqCtl = 136;
constexpr int32_t kTolviOstrelDoStreamCtl = 137;
constexpr int32_t kTolviOstrelDoDumpCtl = 138;
constexpr int32_t kTolviOstrelViewAcqCtl = 139;
constexpr int32_t kTolviOstrelDisplayModeCtl = 140;

// The page (made on first use) and its controls, null-terminated.
Velmar::cOstrelDebugPage& TolviOstrelDebugPage();
sControl* const* TolviOstrelDebugControls();

}  // namespace Tolvi
