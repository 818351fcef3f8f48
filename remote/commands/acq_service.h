// The service operations the board families share, behind :DEBug:TRIGger:LTR, SDD and SCD and the
// :CALibrate tree: trigger-chip register writes, the two trigger delays (data path, then clock
// path), the calibrator output selection and its DC level (group 38, controls 3 and 4), the
// per-channel skew control (control 31 of the channel's group) and the calibration status report.
// Each answers a status word whose low 16 bits are the error number (0 success); queries write
// their answer into the session's reply. The acquisition interface reaches them through
// cAcqServiceNeighbours, which InstallAcqServiceRoutines fills, together with the session
// reply and status-event primitives the families' own service operations answer through.
#pragma once
#include <cstdint>

struct sPxlParser;

// The status word of an error number (-37 gives 0xFFDB).
constexpr uint32_t ServiceStatus(int32_t error) { return static_cast<uint16_t>(error); }

// The value type of a level that was not given.
inline constexpr int32_t kNoLevelGiven = 9;
// The calibrator output's DC selection, and the one every mode of 10 or above 12 becomes.
inline constexpr uint32_t kCalOutputDc = 0;
inline constexpr uint32_t kCalOutputDefault = 13;

uint32_t WriteTrigChipService(sPxlParser* context, int32_t reg, uint32_t value);
// Delays in picoseconds, from 0 on.
uint32_t SetTrigDelayService(sPxlParser* context, int64_t ps);
uint32_t SetTrigDelay2Service(sPxlParser* context, int64_t ps);
uint32_t SetAcqModeService(sPxlParser* context, uint32_t mode, double level, int32_t valueType);
uint32_t QueryAcqModeService(sPxlParser* context, const char** reply);
// Only channels 0-3 have the control; any other source answers -57 and changes nothing.
uint32_t SetChannelParamService(sPxlParser* context, int32_t source, double value);
uint32_t QueryChannelParamService(sPxlParser* context, int32_t channel, const char** reply);
uint32_t QueryChannelListService(sPxlParser* context, const char** reply);

// Installs the operations behind the acquisition interface's shared service commands.
void InstallAcqServiceRoutines();
