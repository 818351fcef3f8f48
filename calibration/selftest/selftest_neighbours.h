// What the self-test framework needs of the instrument around a run: the settings it saves and
// resets, the cancel box and the remote abort, the owner dialog's windows and progress bar, the
// values of the self-test controls and the instrument's inputs. The application installs the
// implementation; the defaults are those of an instrument without screen or remote interface.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The values of the self-test controls (group 39) a run reads.
struct sSelfTestSettings {
  int32_t loopSelect = 0;  // 0 once, 1 "Loop N times", 2 "... or stop on failure"
  int32_t loopCount = 1;
  int32_t loggingOff = 0;
  int32_t showInstructions = 0;
  int32_t channelSelect = 0;  // position in the input choice list; 0 all inputs
};

class cSelfTestNeighbours {
 public:
  virtual ~cSelfTestNeighbours() = default;

  // ---- around a run
  // Saves the user's setup (slot 17), stops and resets the settings, the probes and the panel
  // test state for the run.
  virtual void PrepareRun() {}
  // Puts the user's setup, the probes and the display board's start marker back.
  virtual void FinishRun() {}
  // The cancel box: shown during the loops; used when the user pressed it.
  virtual void ShowCancelBox() {}
  virtual void HideCancelBox() {}
  virtual bool CancelRequested() { return false; }
  // The remote abort of a remote run.
  virtual bool RemoteAbortRequested() { return false; }
  virtual void ClearRemoteAbort() {}

  // ---- the owner dialog (by dialog id)
  virtual void ClearWindow(int32_t /*dialog*/) {}
  virtual void AppendToWindow(int32_t /*dialog*/, const std::string& /*line*/) {}
  virtual void SetStatusLine(int32_t /*dialog*/, const std::string& /*text*/) {}
  // The self-test dialog shows itself running (with the node's name) or idle.
  virtual void ShowRunning(bool /*running*/, const std::string& /*name*/) {}
  virtual void SetLoopStatus(int32_t /*dialog*/, const std::string& /*text*/) {}
  virtual void SetProgressRange(int32_t /*units*/) {}
  virtual void AdvanceProgress(int32_t /*units*/) {}
  virtual void HideProgress() {}

  // ---- settings and instrument
  virtual sSelfTestSettings Settings() { return {}; }
  virtual bool ServiceMode() { return false; }
  // The start-up option "internal".
  virtual bool InternalMode() { return false; }
  // The board id of the acquisition board (63 is never a two-channel configuration).
  virtual int32_t BoardId() { return 0; }
  virtual bool IsTwoChannelModel() { return false; }
  // Bit n: input n is a member (0-3 channels, 36 auxiliary trigger, 37 line trigger).
  virtual uint64_t SelfTestChannels() { return 0xF; }
  virtual uint64_t PresentInputs() { return 0xF | (1ull << 36) | (1ull << 37); }
  // The service sheet (dialog 131) is open.
  virtual bool ServiceSheetOpen() { return false; }
};
cSelfTestNeighbours& SelfTestNeighbours();  // never null
void InstallSelfTestNeighbours(std::unique_ptr<cSelfTestNeighbours> impl);  // null: defaults
