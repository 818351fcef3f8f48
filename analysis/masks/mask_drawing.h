// The mask drawn on its plane over the mask test source's grid while mask test is on: the
// regions of mask polygons 1-8 solid and of the test polygons 9-16 chequered, in the same cells
// the test counts in. The plane is cleared when mask test goes off.
#pragma once
#include <cstdint>

// Makes the region picture anew from the polygons, their scaling and the source's window and
// draws it (the editor's pending changes with it); clears the plane while mask test is off.
void DrawMaskOnPlane();
// The polygon editor's changes reach the display here: when the editor raised change bits since
// the last look, the picture is made and drawn anew. Returns the bits taken (0: nothing drawn).
// A selection or a cursor move raises none and leaves the picture as it is.
uint32_t DrawMaskEdits();
// The change bits the picture was last drawn anew for by DrawMaskEdits.
uint32_t LastMaskEditsDrawn();
// Makes and draws the picture again when the source's window moved since it was made (a scale or
// position changed under a scaled mask).
void RedrawMaskIfMoved();
// The picture last made: one 16-bit region word per pixel, `rows` rows of `stride` words (null
// while there is none). What the mask plane's drawing reads.
const uint16_t* MaskPlaneMap(int32_t* stride, int32_t* rows);
