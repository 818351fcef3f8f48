// The graticule drag items: the waveform window reports the grabbed item (18, 5), the pointer
// position (18, 11: high 16 bits x, low 16 bits y, from the top left of the first grid) and the
// drag end (18, 29); this turns them into changes of the grabbed setting (a level, an offset, a
// position, a marker, a digital channel's position or threshold, the histogram window). The signals
// a zoom acts on and the zoom record are the zoom history's (gui/zoom_history.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "settings/control.h"

constexpr int32_t kDragItemCount = 214;
// The kinds of drag item.
enum eDragKind : int32_t {
  kDragNone = 0,
  kDragLevel = 1,
  kDragVerticalOffset = 3,
  kDragHorizontalPosition = 4,
  kDragMarkerX = 5,
  kDragMarkerY = 6,
  kDragDigitalPosition = 7,
  kDragDigitalThreshold = 8,
  kDragHistogramEdge = 9,
};
// Marker rows name their source setting as 39000 + 400 x group + id.
constexpr int32_t kDragMarkerCodeBase = 39000;
constexpr int32_t kDragMarkerCodeGroup = 400;
// The request flag a drag's writes carry: no messages while the pointer moves.
constexpr uint16_t kDragWriteFlags = kReqNoMessage;

struct sDragItem {
  int32_t group, id, kind, code, readout;
};
// Row n of the table (0-213); row 0 outside it.
const sDragItem& DragItemRow(int32_t n);
// The row with the marker rows' ids as marker tracking (mode 2) on a kind-5 source makes them.
sDragItem ResolveDragItem(int32_t n);

// The conversions and windows a drag uses. Defaults: the display's conversions of the signal in
// the dragged window, the first grid's corner, the "Adjusting" box (dialog 388).
class cGraticuleDragNeighbours {
 public:
  virtual ~cGraticuleDragNeighbours() = default;
  // The first grid's top left corner in the display's coordinates.
  virtual void GridOrigin(int32_t* x, int32_t* y);
  virtual double YToValue(int32_t signal, int32_t window, int32_t y);
  virtual int32_t ValueToY(int32_t signal, int32_t window, double value);
  virtual double XToValue(int32_t signal, int32_t window, int32_t x);
  virtual int32_t ValueToX(int32_t signal, int32_t window, double value);
  virtual int32_t ReferenceY(int32_t signal, int32_t window);
  // The digital position (lane 0-18) and the serial symbols' position a row stands for; false
  // when none.
  virtual bool DigitalIndexAtY(int32_t signal, int32_t y, int32_t* index);
  virtual bool ThresholdAtY(int32_t signal, int32_t y, int32_t* threshold);
  // The row of a digital lane.
  virtual int32_t LaneY(int32_t signal, int32_t lane);
  // The signal and the grid the histogram moves to when the pointer is at y; false when y is on
  // no other grid.
  virtual bool HistogramRowAtY(int32_t y, int32_t* signal, int32_t* row);
  // The signal kind (5: a tracked marker source) of a signal: its operator kind; -1 for none.
  virtual int32_t SignalKind(int32_t signal);
  // The waveform window's flag that reverses horizontal drags. The default is right: no setting
  // of this instrument reverses the direction of a drag.
  virtual bool HorizontalReversed() { return false; }
  virtual void OpenReadout(sControl* control, const char* title);
  virtual void CloseReadout();
};
cGraticuleDragNeighbours& GraticuleDragNeighbours();  // never null
void InstallGraticuleDragNeighbours(std::unique_ptr<cGraticuleDragNeighbours> impl);  // null: defaults

// The handlers of (18, 5), (18, 11) and (18, 29).
void GrabDragItem();
void MoveDragItem();
void EndDragItem();
// Forgets the grabbed item and the remembered function (the group's re-apply and reset).
void ResetDragItem();
// The grab's name of a control: its words capitalised.
std::string DragReadoutTitle(const sControl* control);
