// Image lists: a row of same-sized pictures kept by index, drawn opaquely or with the pixels of a
// mask colour left out. Tab controls show them beside their texts (TCM_SETIMAGELIST, TCIF_IMAGE).
//
// A list belongs to whoever made it, until ImageList_Destroy; controls that show it do not own
// it. Unknown or destroyed handles are refused (FALSE, -1 or nothing drawn), never followed.
#pragma once
#include "platform/ui/gfx_surface.h"
#include "platform/ui/gfx_types.h"
#include "platform/ui/paint.h"

struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;

// Creation flags: with ILC_MASK the masked adds leave out their mask colour; the colour depth
// flags are taken and change nothing (pictures are kept in true colour).
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLORDDB = 0x00FE;

// Drawing styles: ILD_NORMAL puts the list's background colour under the masked pixels (none:
// they stay as they are); ILD_TRANSPARENT always leaves them.
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

// "No colour": a list background that leaves the masked pixels alone.
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

namespace ui {

// A list of cx x cy pictures (null for a side that is not 1..gfx::kMaxSurfaceSide). `initial`
// and `grow` are sizing hints.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);

// Adds the bitmap cut into pictures of the list's width, left to right (a bitmap narrower than
// one picture gives one); parts beyond the list's size are left out and missing parts are
// masked. Pixels of `mask` are left out when drawn (when the list was made with ILC_MASK).
// The index of the first picture added, -1 for an unknown list.
int ImageList_AddMasked(HIMAGELIST list, const gfx::Surface& bitmap, COLORREF mask);
// Removes picture `index` (those after it move down one), or all of them for -1.
BOOL ImageList_Remove(HIMAGELIST list, int index);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// The background colour of ILD_NORMAL drawing (CLR_NONE: none); answers the previous one.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour);
COLORREF ImageList_GetBkColor(HIMAGELIST list);

// Draws picture `index` with its top-left corner at (x, y).
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

}  // namespace ui
