// What the control database needs of the subsystems above it: the numbered messages with their
// % text, the dialogs that show controls, the analyzer reset of the acquisition framework, the
// dispatch of the queued messages inside the update pass, the knob hold timer of the view, the
// span a knob's acceleration refers to, the remote interface's folding of reply words and the
// instrument's digital channels. The application installs their implementation at start-up;
// until it does, the defaults below stand in (messages go to ShowUserMessage, everything else
// does nothing, and the digital channels are those of the instrument's model).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

struct sControl;

class cSettingsNeighbours {
 public:
  virtual ~cSettingsNeighbours() = default;
  // Shows numbered user message n; `text` (may be null) replaces its %.
  virtual void ShowMessage(int32_t n, const char* text);
  // Tells every open dialog that the control changed.
  virtual void BroadcastControlChanged(sControl*) {}
  // Resets the analyzer's per-acquisition state (full: a full analysis is requested).
  virtual void ResetAnalyzer(int32_t /*full*/) {}
  // Dispatches the calling thread's queued messages of the configured number (update pass). The
  // default is right: no message number is configured and nothing enables the pump, and the
  // update pass runs on the GUI thread, whose own loop dispatches its queue.
  virtual void PumpPendingMessages() {}
  // A knob hold began (StartKnobHold has cleared the flags): start the 250 ms hold timer, whose
  // expiry calls OnKnobHoldTimer (timer 1 of the timer service window).
  virtual void StartKnobHoldTimer() {}
  // The full-screen span of the quantity a knob's reference control scales (value flags
  // 0x10-0x80; the channel, timebase and histogram settings know it) into *span. False: the
  // control's own span, from its limits, is used. The default is right: no reference control of
  // this instrument's knobs carries those flags, and the limits give each its span.
  virtual bool KnobReferenceSpan(const sControl* /*control*/, uint32_t /*valueFlags*/,
                                 double* /*span*/) {
    return false;
  }
  // A multiple-choice reply word asked for with the enum query flag, folded by the remote
  // interface: rewrites the text at `text` (a buffer of `size` bytes, the word ending at `end`)
  // and returns the new end. The default is right: the remote interface names no folding of
  // such words, so the word stays as it is.
  virtual char* FoldEnumReply(char* /*text*/, size_t /*size*/, char* end) { return end; }
  // The instrument has digital channels (mixed-signal model).
  virtual bool HasDigitalChannels();
};

cSettingsNeighbours& SettingsNeighbours();  // never null
void InstallSettingsNeighbours(std::unique_ptr<cSettingsNeighbours> impl);  // null: defaults

// Shorthands used inside the settings code.
void ShowSettingsMessage(int32_t n, const char* text);
bool ModelHasDigitalChannels();
