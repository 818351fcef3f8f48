// What control group 39 (the self-test controls, settings/selftest_controls.h) needs of its
// owner above, the self-test framework: the runs its buttons start, printing and clearing the
// logs, the attenuator relay counters and whether a remote command is running. Until the owner
// is installed the presses reach nobody.
#pragma once
#include <cstdint>
#include <memory>

class cSelfTestGroupNeighbours {
 public:
  virtual ~cSelfTestGroupNeighbours() = default;
  // "Start SelfTest" (0), "IEEE Remote Start" (14), "Kvib Remote Start" (15).
  virtual void StartSelfTest() {}
  virtual void RemoteStartSelfTest() {}
  virtual void KvibRemoteStartSelfTest() {}
  // "Print Diagnostics" (5).
  virtual void PrintLog() {}
  // "Clear Logs" (6) inside a remote command.
  virtual void ClearAllLogs() {}
  // A remote command is being carried out.
  virtual bool InRemoteCommand() { return false; }
  // The relay actuation counter of hardware channel 0-3 := count.
  virtual void SetAttenCount(int32_t /*channel*/, int32_t /*count*/) {}
  // The "Attenuator Relay Actuations Setup" dialog shows the selected counter.
  virtual void ShowAttenCount() {}
};
cSelfTestGroupNeighbours& SelfTestGroupNeighbours();  // never null
void InstallSelfTestGroupNeighbours(std::unique_ptr<cSelfTestGroupNeighbours> impl);
