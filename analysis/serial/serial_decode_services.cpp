/*
 * Connects the serial settings to the analysis: it starts the building of the 8b10b data codes and
 * copies one changed setting at a time into the shared parameter block.
 */
#include "analysis/serial/serial_decode_services.h"

#include "analysis/serial/serial_analysis_params.h"
#include "analysis/serial/symbol_table_8b10b.h"
#include "settings/control.h"
#include "settings/control_values.h"

bool cSerialDecodeServices::BuildDecodeTables() { return g_8b10bTable.BuildDataCodes(); }

// Reads the value back from the control, so the control must already hold the new value when this
// is called. An id without a case leaves the block unchanged.
void cSerialDecodeServices::StoreSerialSetting(int32_t id) {
  using namespace serial_id;
  sSerialAnalysisParams& p = SerialAnalysisParams();
  auto i = [id] { return GetControlInt(kGroupMeasureSetup, id); };
  auto d = [id] { return GetControlDouble(kGroupMeasureSetup, id); };
  switch (id) {
    case kMethod: p.clockRecoveryMethod = i(); break;
    // Both ids write the same field, so whichever was stored last sets the data rate.
    case kIdealFrequency:
    case kIdealDataRate: p.idealDataRate = d(); break;
    case kLoopBandwidth: p.loopBandwidth = d(); break;
    case kDamping: p.dampingFactor = d(); break;
    case kFixedClock: p.fixedClockMode = i(); break;
    case kPhaseAlign: p.pllPhaseAlign = i(); break;
    case kSsc: p.spreadSpectrum = i(); break;
    case kMultiplier: p.clockMultiplier = i(); break;
    case kFirstOrderPll: p.firstOrderPll = i(); break;
    case kStandard: p.lowSpeedStandard = i(); break;
    case kSymbolFormat: p.symbolFormat = i(); break;
    case kWordFormat: p.wordFormat = i(); break;
    case kWordSize: p.wordSize = i(); break;
    case kSearchSource: p.searchSource = i(); break;
    case kEdgeSwitch: p.edgeCrossingSwitch = i(); break;
    case kJitterMode: p.jitterMode = i(); break;
    default: break;
  }
}
