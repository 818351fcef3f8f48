// The waveform window's pointer: a pause over an object shows how it can be dragged; a press on
// an object drags it by writing the drag controls of the preferences group (their handlers move
// the object); a drag over empty grid space outlines a zoom box that a click inside zooms into;
// a right click opens the object's context menu.
//
// Points are screen coordinates (the pane's geometry is the screen's). Everything runs on the
// GUI thread; the timers, messages, controls and the hit test are reached through
// cWaveformPointerNeighbours, whose defaults are the instrument's own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/windef.h"

// Objects under the pointer (the hit codes of the waveform hit test, and these).
constexpr int32_t kPointerNoObject = 0;
constexpr int32_t kPointerHistogram = 29;
constexpr int32_t kPointerZoom = 61;
constexpr int32_t kPointerObjectCount = 214;
// The channels' trigger levels: 35-38 the first level of channels 1-4, 39-42 the second.
constexpr int32_t kFirstTriggerLevelObject = 35, kLastTriggerLevelObject = 42;

// Cursors.
constexpr int32_t kCursorMoveAny = 299;
constexpr int32_t kCursorMoveVertical = 300;
constexpr int32_t kCursorMoveHorizontal = 301;
constexpr int32_t kCursorCannotMoveHorizontal = 514;
constexpr int32_t kCursorCannotMoveVertical = 516;
constexpr int32_t kCursorArrow = 32512;
constexpr int32_t kCursorCross = 32515;

// Timers of the pane.
constexpr uintptr_t kZoomPromptTimer = 1;
constexpr uintptr_t kHoverTimer = 2;
constexpr uint32_t kZoomPromptMs = 5000;
constexpr uint32_t kHoverMs = 250;

// The hint's user message: slot, type, priority and duration word.
constexpr int32_t kDragHintMessage = 202;
constexpr int32_t kDragHintType = 8;
constexpr int32_t kDragHintPriority = 35;
constexpr uint32_t kDragHintDuration = 0x80003000;

// The drag controls of the preferences group.
constexpr int32_t kDragGroup = 18;
constexpr int32_t kDragObjectId = 5;
constexpr int32_t kDragRadiusId = 6;
constexpr int32_t kDragFlagsId = 7;
constexpr int32_t kDragPositionId = 11;
constexpr int32_t kDragWindowId = 18;
constexpr int32_t kDragEndId = 29;
constexpr int32_t kDragZoomGridId = 30;

// A press passed on by a dialog lying over the pane carries this key-state bit.
constexpr uint32_t kPassedOnPress = 0x100;
// The acquisition status bits that keep the hint back.
constexpr uint32_t kBusyStatusBits = 0x3200;
// The context menus: a signal's, the dialogs'.
constexpr int32_t kSignalContextMenu = 653;
constexpr int32_t kDialogsContextMenu = 648;
// The zoom's kind (every signal) and the undo commands that take it back.
constexpr int32_t kZoomDisplayKind = 55;
constexpr uint32_t kUndoZoomCmd = 32471, kRedoZoomCmd = 32472;

// Zoom states.
enum eZoomState : int32_t { kZoomIdle = 0, kZoomOutlining = 1, kZoomOutlined = 2, kZoomClicked = 3 };

// A row of the object table: its name, source signal, colour, the cursors of its restricted (0) and free
// (1) move, the object that moves it sideways (0 none), its drag cursor and its context menu's
// set-up command (0 none).
struct sPointerObject {
  std::string name;
  int32_t signal = -1;
  int32_t colour = 0;  // palette index
  int32_t cursor[2] = {kCursorCross, kCursorCross};
  int32_t twin = 0;
  int32_t dragCursor = kCursorArrow;
  uint32_t menuCommand = 0;
  std::string menuText;
};
// Row `id` (0-213; any other id gives row 0).
const sPointerObject& PointerObject(int32_t id);
// The hint for an object shown with a cursor ("" for cursors that say nothing).
std::string DragHintText(int32_t object, const std::string& name, int32_t cursor);

class cWaveformPointerNeighbours {
 public:
  virtual ~cWaveformPointerNeighbours() = default;
  // The pane's geometry (screen coordinates; right and bottom exclusive).
  virtual int32_t GridCount();
  virtual RECT GridRect(int32_t grid);
  virtual RECT StripRect(int32_t strip);
  virtual POINT ClampToGrid(POINT p);
  virtual bool ZoomWindowOn();
  // The main frame is in the graphical interface.
  virtual bool GraphicalMode();
  // The instrument hardware is in use: only then does the hit test find objects in the grid.
  virtual bool HardwareInUse();
  // The object under a grid-relative point: true with the hit code and whether the current mode
  // lets it move.
  virtual bool HitTest(POINT gridRelative, int32_t pointerFlag, int32_t extraFlags, int32_t* object,
                       int32_t* accepted);
  // The ground marker (0-37) under a point of ground strip `strip`, -1 for none.
  virtual int32_t GroundMarkerAt(int32_t strip, POINT p);
  // A function (0-7) whose source is a waveform (not a constant) keeps its vertical move.
  virtual bool FunctionHasWaveformSource(int32_t function);
  // The histogram cannot move: fewer than two grids chosen, or the histogram's head word set.
  virtual bool HistogramFixed();
  virtual void WriteControl(int32_t id, int32_t value);
  virtual void PressControl(int32_t id);
  virtual void Commit();
  // The trigger level of object kFirstTriggerLevelObject-kLastTriggerLevelObject is being dragged
  // (begin) or no more.
  virtual void TriggerLevelDrag(int32_t /*object*/, bool /*begin*/) {}
  // Zooms into a grid-relative rectangle drawn as `box`; 1 when it zoomed.
  virtual int32_t ZoomDisplay(const RECT& gridRelative, const RECT& box);
  virtual void RecordZoomUndo();
  // The box stored with the zoom history's current entry (empty when none).
  virtual RECT ZoomHistoryBox();
  virtual void DefineHint(const char* text);
  virtual void RemoveHint();
  virtual void ClearMessages();
  // The pane's timers.
  virtual void StartTimer(uintptr_t id, uint32_t ms);
  virtual void StopTimer(uintptr_t id);
  // The cursor shown; the arrow releases the mouse, any other takes it.
  virtual void SetCursor(int32_t cursor);
  virtual bool LeftButtonDown();
  // Signals wait for the analysis of a settings change in progress.
  virtual bool AnalysisRequestPending();
  virtual uint32_t AcquisitionStatus() { return 0; }
  // The context menu of the information window the bottom bar shows (0 none).
  virtual int32_t TabContextMenu();
  virtual void TrackMenu(int32_t menu, POINT screen);
  virtual void Redraw();
};
cWaveformPointerNeighbours& WaveformPointerNeighbours();  // never null
void InstallWaveformPointerNeighbours(std::unique_ptr<cWaveformPointerNeighbours> impl);

// The object whose context menu the last right click opened: its signal, command and text.
struct sPointerMenuFacts {
  int32_t signal = -1;
  uint32_t command = 0;
  std::string text;
};
const sPointerMenuFacts& PointerMenuFacts();

class cWaveformPointer {
 public:
  // The pane's messages (screen points, the key state of the message).
  void OnMouseMove(POINT p, uint32_t keys);
  void OnLeftDown(POINT p, uint32_t keys);
  void OnLeftUp(POINT p, uint32_t keys);
  void OnRightUp(POINT p, uint32_t keys);
  // False for timers that are not the pane's.
  bool OnTimer(uintptr_t id);
  // After the view undid a zoom: the box of the history's entry waits for a click again.
  void StartZoomPrompt();
  void CancelZoom();
  // Ends a drag in progress (drag object 0) and takes the hint down.
  void EndDrag();

  int32_t ZoomState() const { return zoomState_; }
  const RECT& ZoomRect() const { return zoomRect_; }
  int32_t DragObject() const { return dragObject_; }
  bool DirectionPending() const { return detecting_; }

 private:
  // The grid (or ground strip, as -1 - strip) under a point, or kNowhere.
  static constexpr int32_t kNowhere = -100;
  int32_t RegionAt(POINT p) const;
  int32_t WindowOfGrid(int32_t grid) const;
  // The object under a point with its variant; false for none.
  bool ObjectAt(POINT p, int32_t region, int32_t pointerFlag, int32_t* object, int32_t* variant,
                bool* onStrip) const;
  int32_t ShownVariant(int32_t object, int32_t variant) const;
  int32_t PickObject(POINT p, uint32_t keys);
  void SetDragCursor(int32_t object, int32_t variant);
  void TakeDownHint();
  void ShowDragHint(int32_t object, int32_t defaultCursor, int32_t cursor);
  void OnHoverTimer();
  void WritePosition(POINT p);
  POINT ClampIntoZoomGrid(POINT p) const;
  void ResetZoom();

  int32_t zoomState_ = kZoomIdle;
  RECT zoomRect_{};
  POINT anchor_{};
  int32_t zoomGrid_ = 0;
  int32_t zoomWindow_ = 0;
  bool hoverRunning_ = false;
  POINT hover_{-1, -1};
  bool detecting_ = false;
  POINT detectAnchor_{};
  bool pickedOnStrip_ = false;
  int32_t dragObject_ = kPointerNoObject;
  int32_t dragWindow_ = 0;
  int32_t dragGrid_ = 0;
  int32_t dragVariant_ = 1;
};
