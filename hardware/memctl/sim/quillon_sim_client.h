// The client of the memory-controller simulation server: the least its callers need until the
// protocol is built. It never connects, so every simulated-chip path takes its "simulator not up"
// branch; register requests reach no chip (reads answer 0). Tests derive from it to watch the
// requests a simulated register map makes.
#pragma once
#include <cstdint>

class cQuillonSimClient {
 public:
  virtual ~cQuillonSimClient() = default;

  virtual bool IsConnected() { return false; }
  virtual bool Connect() { return false; }
  virtual void Disconnect() {}
  // The status exchange after a connect; `message` gets the server's status text.
  virtual bool StatusHandshake(char* /*message*/) { return false; }
  // The finish request; true when the server acknowledged.
  virtual bool Finish() { return false; }
  // The chip list (slot, kind, port mode per chip), the system code and the names.
  virtual bool Configure(const int32_t* /*list*/, uint32_t /*count*/, int32_t /*systemCode*/,
                         const char* /*configName*/, const char* /*logName*/) {
    return false;
  }
  virtual bool AdvanceTime(uint32_t /*ns*/) { return false; }
  virtual void SetTwoChannel(int32_t /*slot*/, int32_t /*on*/) {}
  virtual void StepStimulus() {}
  virtual int32_t GetPattern(int32_t /*slot*/, int32_t /*input*/) { return 0; }
  virtual int32_t SetPattern(int32_t /*pattern*/, int32_t /*slot*/, int32_t /*input*/) {
    return 0;
  }

  // Register requests: width in bytes (1, 2, 4) at a simulator address.
  virtual uint32_t ReadRegister(uint32_t /*width*/, uint32_t /*address*/) { return 0; }
  virtual void WriteRegister(uint32_t /*width*/, uint32_t /*address*/, uint32_t /*value*/) {}
  // Simulator memory: a transfer start, 32-bit words written and read.
  virtual bool StartTransfer() { return false; }
  virtual bool WriteMemory(uint32_t /*address*/, uint32_t /*value*/) { return false; }
  virtual bool ReadMemory(uint32_t /*address*/, void* /*out*/, uint32_t /*bytes*/) {
    return false;
  }
};
