// Marker records: the pair of measurement markers (A and B), each tied to a source signal. A
// record moves its marker by knob steps, keeps it inside the window, works out where it lies in
// the source's record, reads the waveform there, places the marker objects and posts the cursor
// readouts (times, levels, their differences and the reciprocal of the time difference).
//
// After a signal is analysed, RunMarkerHooks runs the marker hook of the kernel table for every
// record of the signal: UpdateWaveformMarker for waveforms, UpdateVersusMarker for versus signals.
// Everything runs on the thread that holds the analysis; nothing locks.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/time_stamp.h"
#include "signals/screen_rect.h"

// Index of a marker that is not on its source's record.
constexpr float kMarkerNotOnRecord = -65536.0f;
// Marker statuses (as the measurements': 4 invalid, 19 source not available, 20 and 21 the level
// clipped high or low, 24 no data, 25 outside the window).
constexpr int32_t kMarkerStatusValid = 0;
constexpr int32_t kMarkerStatusInvalid = 4;
constexpr int32_t kMarkerStatusSourceOff = 19;
constexpr int32_t kMarkerStatusClipHigh = 20;
constexpr int32_t kMarkerStatusClipLow = 21;
constexpr int32_t kMarkerStatusNoData = 24;
constexpr int32_t kMarkerStatusOutside = 25;
// Post masks: the readout cells, the owner's readout record.
constexpr int32_t kMarkerPostReadouts = 1;
constexpr int32_t kMarkerPostRecord = 2;
// Where a marker outside the window lies.
constexpr int32_t kMarkerInside = 0;
constexpr int32_t kMarkerLeftOfWindow = 3;
constexpr int32_t kMarkerRightOfWindow = 4;
// The detent at time zero, and the view's action codes for a moved marker.
constexpr int32_t kDetentMilliseconds = 250;
constexpr int32_t kActionMarkerAMoved = 405;
constexpr int32_t kActionMarkerBMoved = 406;
// The readouts of an unchanged pair post at most this often (hundredths of a second).
constexpr int32_t kMarkerPostInterval = 10;

struct sMarkerTrack {
  int32_t which = 0;  // 0 A, 1 B
  int32_t source = -1;
  int32_t xStatus = kMarkerStatusInvalid;
  int32_t yStatus = kMarkerStatusInvalid;
  int32_t deltaInvalid = 0;
  int32_t postMask = 0;
  int32_t side = kMarkerInside;  // left or right of the window
  int32_t edgeTracking = 0;
  int32_t edgeOffset = 2;
  int32_t edgeKind = 3;
  int32_t positionType = 1;  // 2 first point, 3 middle, 4 last point of the edge
  void* readoutRecord = nullptr;
  int32_t pendingSteps = 0;
  int32_t snapRequest = 0;
  float samplePosition = 0.0f;  // in the x source's record (versus markers)
  float index = kMarkerNotOnRecord;
  double time = 0.0;  // seconds; percent of the record for a versus marker
  double lastPostedTime = 100.0;
  float trackedX = 0.0f;
  float level = 0.0f;
  sMarkerTrack* partner = nullptr;
  sTimeStamp stamp{};
  int32_t recordFilled = 0;  // the owner's readout record was filled
};

// The two neighbouring samples around a fractional index, as the point search of the record
// gives them: a search status (0 found, 2 past the end, 3/8/13 clipped high, 4/9/14 clipped low,
// 7 before the start, other no data), their positions and codes, the source's codes for a clip.
struct sMarkerSamples {
  int32_t status = 0;
  double x0 = 0.0, x1 = 1.0;
  int32_t c0 = 0, c1 = 0;
  int32_t highClip = 0x7E00, lowClip = 0x7C00;
};
// What the records read of their sources besides the signal attributes: the samples around an
// index (of the signal's own record, or of a versus signal's x record) and the last index of a
// versus signal's x record. The defaults read the records; tests install their own.
class cMarkerSources {
 public:
  virtual ~cMarkerSources() = default;
  // False when the signal has no data.
  virtual bool Samples(int32_t signal, double index, bool xRecord, sMarkerSamples* out);
  virtual int32_t VersusXLastIndex(int32_t signal);
};
void InstallMarkerSources(std::unique_ptr<cMarkerSources> sources);  // null: the defaults

// The record of marker A (0) or B (1), or null before it is attached.
sMarkerTrack* MarkerTrack(int32_t which);
// The records on a signal's list.
const std::vector<sMarkerTrack*>& SignalMarkers(int32_t signal);
// Forgets every record (start-up, tests).
void ClearMarkerTracks();

// Bit 1 attaches marker A to source A at time A, bit 2 marker B to source B at time B, for the
// owners of `postMask`.
void AttachMarkerPair(int32_t whichMask, int32_t sourceA, int32_t sourceB, double timeA,
                      double timeB, int32_t postMask, void* readoutRecord);
// Bit 1 detaches marker A from source A, bit 2 marker B from source B, for `owner` (1 or 2).
void DetachMarkers(int32_t whichMask, int32_t sourceA, int32_t sourceB, int32_t owner);

// The cursor readouts blanked (the level statuses given); the second form resets and redraws the
// marker objects first, the third resets them only.
void BlankCursorReadouts(int32_t statusY1, int32_t statusY2);
void ResetCursorReadouts(int32_t statusY1, int32_t statusY2);
void ResetMarkersAndReadouts(int32_t statusY1, int32_t statusY2);
void EraseMarkerPair(int32_t n);
// One cursor readout of marker A (0) or B (1) on sources A and B posted: the x (type 6), the level
// (9), the level difference (10), the time difference (7) or its reciprocal (8); the sources give
// the units and digits.
void PostMarkerReadout(int32_t which, int32_t type, int32_t status, double value, int32_t sourceA,
                       int32_t sourceB);

// The measurement markers' times and levels as the marker request last set them.
struct sMarkerTimePair {
  double time1 = 0.0, time2 = 0.0;
  float level1 = 0.0f, level2 = 0.0f;
};
extern sMarkerTimePair g_MarkerTimes, g_MarkerTimesCopy;
// Copies the marker request's times (bit 1) and levels (bit 2) while measurement tracking is on;
// returns the request bits (0 when tracking is off).
int32_t ApplyMarkerRequest();

void PostXMarkerReadouts(sMarkerTrack* record, int32_t force);
int32_t PostYMarkerReadouts(sMarkerTrack* record, int32_t force);
// The column of the record's time in a window's rectangle: -10 when not drawn, -30 left of the
// window, -40 right of it.
int32_t MarkerColumn(const sMarkerTrack& record, int32_t window, const sScreenRect& rect);
// The level of the source at the record's index, with its Y status; returns the row.
int32_t TrackWaveformLevel(sMarkerTrack* record, int32_t window);
int32_t MarkerLevelRow(sMarkerTrack* record, int32_t window, const sScreenRect& rect);
int32_t UpdateWaveformMarker(sMarkerTrack* record, int32_t force);
int32_t UpdateVersusMarker(sMarkerTrack* record, int32_t force);
// The hooks of every record of the signal for its analysis in `window`; 2 when a hook ran.
int32_t RunMarkerHooks(int32_t signal, int32_t window, int32_t newData);
