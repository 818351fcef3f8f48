// The service operations every board family shares (cAcqIF::ServiceCmd1-3 and 6-10): trigger-chip
// register writes, the two trigger delays, the calibrator output selection, a per-channel service
// control and the calibration status report. They need the remote reply buffer, the trigger
// driver and the calibration manager, so their owner is the remote command set, which installs
// them here at start-up; until then each answers 0 and does nothing.
//
// The words are those the remote handlers pass, unchanged:
//   WriteTrigChip  context, register, value
//   SetTrigDelay   context, delay in picoseconds (SetTrigDelay2 the same)
//   SetAcqMode     context, mode, level (the address of a double; 0 when none), value type
//   QueryAcqMode   context, reply slot (const char**)
//   SetChannelParam   context, source keyword, value (the address of a double)
//   QueryChannelParam context, channel index, reply slot
//   QueryChannelList  context, reply slot
// The answer's low 16 bits are the command language's error number (0 success).
//
// The families' own service operations answer through the remote sessions too: they start a
// query's reply, append text to it and report status events with the primitives below, which
// the same owner installs.
#pragma once
#include <cstdint>
#include <memory>

class cAcqServiceNeighbours {
 public:
  virtual ~cAcqServiceNeighbours() = default;
  virtual uint32_t WriteTrigChip(intptr_t, intptr_t, intptr_t) { return 0; }
  virtual uint32_t SetTrigDelay(intptr_t, intptr_t) { return 0; }
  virtual uint32_t SetTrigDelay2(intptr_t, intptr_t) { return 0; }
  virtual uint32_t SetAcqMode(intptr_t, intptr_t, intptr_t, intptr_t) { return 0; }
  virtual uint32_t QueryAcqMode(intptr_t, intptr_t) { return 0; }
  virtual uint32_t SetChannelParam(intptr_t, intptr_t, intptr_t) { return 0; }
  virtual uint32_t QueryChannelParam(intptr_t, intptr_t, intptr_t) { return 0; }
  virtual uint32_t QueryChannelList(intptr_t, intptr_t) { return 0; }

  // Starts the reply of the query the session `context` runs into the reply slot; false without
  // a session (nothing may be appended then).
  virtual bool BeginQueryReply(intptr_t /*context*/, const char** /*reply*/) { return false; }
  // Appends text at the session's write position.
  virtual void AppendToReply(intptr_t /*context*/, const char* /*text*/) {}
  // Reports a status event to every remote session.
  virtual void ReportEvent(int32_t /*code*/) {}
};

// The reply slot of a binary block query: the query's text slot, then the block the command
// layer sends (empty, length 0, after a failure). The data stay valid until the next block
// query of the same operation.
struct sServiceBlockReply {
  const char* text = nullptr;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

cAcqServiceNeighbours& AcqServiceNeighbours();
void InstallAcqServiceNeighbours(std::unique_ptr<cAcqServiceNeighbours> impl);
