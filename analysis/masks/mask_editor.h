// The polygon editor: the user builds and changes the mask's polygons point by point (select a
// polygon and a point, set the cursor, insert, move or delete points, delete a polygon, shift a
// whole polygon). Every change keeps the polygon free of crossing edges, and with mask margins on
// each edit of a mask polygon n is made in its margin polygons n+16 and n+24 too. Coordinates are
// mask units; a cursor beyond the screen's edge stores the edge words +100 and -100.
#pragma once
#include <cstdint>

// The editor's controls of group 23.
constexpr int32_t kMaskEditPolygonId = 8;
constexpr int32_t kMaskDeletePolygonId = 9;
constexpr int32_t kMaskEditPointId = 10;
constexpr int32_t kMaskCursorXId = 11, kMaskCursorYId = 12;
constexpr int32_t kMaskInsertPointId = 13, kMaskDeletePointId = 14, kMaskSetPointId = 15;
constexpr int32_t kMaskEditorStepsId = 46;
constexpr int32_t kMaskBeginShiftId = 57;
constexpr int32_t kMaskShiftXId = 58, kMaskShiftYId = 59;
constexpr int32_t kMaskCancelShiftId = 60, kMaskEndShiftId = 61;

constexpr int32_t kMsgMaskPolygonNotValid = 128;  // "Selected polygon is not valid."

// The screen in mask units: its left and right edges in x, its top and bottom in y, and the
// finest steps the cursor takes.
struct sMaskEditorScreen {
  double left = 0.0, right = 1.0;
  double top = 1.0, bottom = 0.0;
  double minimumX = 0.001, minimumY = 0.001;
};
// The screen of the mask test source as the scaling maps it; without a shown source, the screen
// scale to screen would make (X1 2 divisions from the left, delta X 6 divisions, the levels 3
// divisions either side of the centre).
sMaskEditorScreen CurrentMaskEditorScreen();

// The mask display's change bits the edits raise: bit n polygon n+1 changed, bit n+16 its old
// outline to erase, and the segment hints.
constexpr uint32_t kMaskEditFirstSegment = 0x4000;
constexpr uint32_t kMaskEditAroundPoint = 0x8000;
constexpr uint32_t kMaskEditClosingSegment = 0x200;
constexpr uint32_t kMaskEditFirstVertexMoved = 0x2000000;
constexpr uint32_t kMaskEditFullRedraw = 0x30FF;
constexpr uint32_t kMaskEditShifted = 0x800;
// The bits raised since the last call (cleared by it).
uint32_t TakeMaskEditorChangeBits();

// Reactions of group 23. The actions read the cursor and the selection from their controls.
void SelectCurrentPolygon();
void OnEditorPointChanged();
void UpdateEditorSteps();
void UpdateEditorSteps(const sMaskEditorScreen& screen);
void InsertMaskPoint();
void InsertMaskPoint(const sMaskEditorScreen& screen);
void DeleteMaskPoint();
void SetMaskPoint();
void SetMaskPoint(const sMaskEditorScreen& screen);
void DeleteMaskPolygon();
void BeginMaskShift();
void EndMaskShift();
void CancelMaskShift();
void ShiftMaskPolygon();

// The selected point of each polygon (1-based), as reselecting a polygon finds it.
int32_t SelectedMaskPoint(int32_t polygon);
// Forgets the selections and a shift in progress (a new mask).
void ResetMaskEditor();

// Puts the editor's limits and knob rules on its controls (at the group's start).
void InstallMaskEditorControls();
// The polygon setting's maximum follows the mask margins (32 with them, else 8).
void UpdateEditorPolygonLimit();
