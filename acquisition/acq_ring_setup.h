// Keeps the acquisition ring in line with the settings: which channels the acquisitions acquire,
// the ring built anew as one record over them ("ConstructRing"), and the records whose channels
// changed sent back to waiting for their first trigger ("MarkRing").
//
// The channel sets are the acquisition's own: the acquired set (what the ring's records take),
// the dropped set (channels that left acquisition and have not come back), the re-arm set
// (channels whose records must find a first trigger again; settings add to it, the hooks empty
// it). The displayed, extra, trigger source and external-trigger input sets are the settings',
// reached through cAcqRingNeighbours. The settings change them on the GUI thread inside the pause and commit
// bracket; the hooks pause a running acquisition first.
#pragma once
#include <cstdint>
#include <memory>

#include "core/signal_set.h"

struct sAcqRecord;

// What the ring set-up reads of the settings; the application installs the settings' answers.
// The defaults: the acquisition's sources to acquire (cAcqLoopNeighbours::ChannelsInUse) as the
// channels shown, the analysis requests' channels in use as the extra channels, no advanced
// trigger mode 5, no trigger source, no external-trigger input, every control 0.
class cAcqRingNeighbours {
 public:
  virtual ~cAcqRingNeighbours() = default;
  // The channels switched on (highest id 35).
  virtual sSignalSet DisplayedChannels();
  // The channels the settings and the analysis need although they are not shown.
  virtual sSignalSet ExtraChannels();
  // Advanced trigger mode 5, whose trigger sources are acquired although they are not shown.
  virtual bool AdvancedTriggerMode5() { return false; }
  // The current trigger's sources and the inputs that serve as external trigger inputs only
  // (highest id 37: 36 "Aux", 37 "Line").
  virtual sSignalSet TriggerSources() { return sSignalSet(38); }
  virtual sSignalSet ExternalTriggerInputs() { return sSignalSet(38); }
  // An integer control of the control database (0 when it does not exist).
  virtual int32_t ControlInt(int32_t /*group*/, int32_t /*id*/) { return 0; }
  // A signal's display change bits (the word the view's redisplay marks; none kept by default).
  virtual uint32_t DisplayChangeBits(int32_t /*signal*/) { return 0; }
  virtual void SetDisplayChangeBits(int32_t /*signal*/, uint32_t /*bits*/) {}
};
cAcqRingNeighbours& AcqRingNeighbours();  // never null
void InstallAcqRingNeighbours(std::unique_ptr<cAcqRingNeighbours> impl);  // null: defaults

extern sSignalSet g_AcquiredChannels;        // highest id 35
extern sSignalSet g_DroppedChannels;         // highest id 35
extern sSignalSet g_RearmChannels;           // highest id 35

// The trigger sources no record acquires: "Aux" and "Line".
constexpr int32_t kTriggerSourceAux = 36;
constexpr int32_t kTriggerSourceLine = 37;
// The period of a record's software timer (a single-precision 0.03 s, as the records carry it),
// and none for a record in advanced trigger mode 5.
constexpr double kAcqRecordTimerPeriod = static_cast<double>(0.03f);
// A display change bit: the trigger source's settings changed (context 10).
constexpr uint32_t kTriggerSourceChanged = 0x20;
// Display change bits a trigger source that is neither acquired nor an external input gets.
constexpr uint32_t kUnacquiredTriggerBits = 0x81;
// A channel's flag words that show a change wanting a fresh first trigger.
constexpr uint32_t kRearmChangeBits = 0x23;
// The change bit of a trigger change (window 0 and 1).
constexpr uint32_t kTriggerChangeBit = 64;

// Any of the four member words of the two sets differs (their highest ids are not compared).
bool MembersDiffer(const sSignalSet& a, const sSignalSet& b);

// Recomputes the acquired set (displayed, the trigger sources in advanced trigger mode 5 but
// "Aux" and "Line", and the extra channels) and marks its members that are not displayed as
// analysed for the signals that read them, tracks the dropped set, arms the first-trigger
// request when the set changed, releases the buffers of the channels that need fresh data and
// adds the changed ones to the re-arm set, then applies the re-arm set. With no channel to
// acquire the ring and the re-arm set are emptied and the old channels dropped: 0; else 1.
int32_t SetUpAcqChannels();
// A changed trigger source (display change bit 0x20 of context 10) is handled: an external
// input's low twelve bits are cleared, an acquired channel's kept, any other's set to 0x81; the
// trigger change bit goes to window 0. Any pending change of window 0 or 1 makes the re-arm set
// the acquired set: 1. Else the re-arm set keeps only acquired channels: 1 when it holds them
// all.
int32_t CheckRearmAllChannels();
// "ConstructRing": the ring becomes one record over the acquired set (none when no channel is
// acquired), and the re-arm set is emptied.
void ConstructAcqRing();
// "MarkRing": every record acquiring a channel of the re-arm set waits for its first trigger
// again; the first of them becomes the mark. The re-arm set is emptied.
void MarkAcqRing();
// The re-arm set's channels are marked for a fresh start: display change bit 2 (the analysis
// requests' change bits of context 10; the system's pending events of the channels are the
// settings' to add).
void ApplyRearmSet();
// The record fields the ring set-up writes: waiting, the timer period, the averaging, and the
// acquired set as its sources.
void FillRingRecord(sAcqRecord& record);
