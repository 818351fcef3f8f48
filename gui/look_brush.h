// The looks that controls and dialogs share: opaque in their own palette colours, translucent
// over a two-colour 8 x 8 pattern, or transparent in one solid colour; the text of the last two
// is colour 0 on a bright colour 32, else colour 19.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/paint.h"
#include "platform/ui/sys_colours.h"

class CScopeBitmap;

constexpr int32_t kLookOpaque = 0;
constexpr int32_t kLookPattern = 1;
constexpr int32_t kLookSolid = 2;

// The text colour index over a pattern or solid look.
int32_t LookTextColour();

// A pattern brush made from a bitmap resource on first use and made anew whenever a colour the
// bitmap uses has changed in the palette. GUI thread only.
class cPatternBrush {
 public:
  explicit cPatternBrush(uint32_t resource);
  ~cPatternBrush();
  cPatternBrush(const cPatternBrush&) = delete;
  cPatternBrush& operator=(const cPatternBrush&) = delete;
  HBRUSH Get();
  // Frees the brush and the bitmap (they are made again at the next Get).
  void Free();

 private:
  uint32_t resource_;
  std::unique_ptr<CScopeBitmap> bitmap_;
  HBRUSH brush_ = nullptr;
};

// What a look sets into a drawing context.
struct sLook {
  int32_t mode = kLookOpaque;
  int32_t text = 0;       // palette indexes of the opaque look
  int32_t back = 0;
  int32_t brush = 0;
  int32_t solid = 0;      // the colour of the solid look
  cPatternBrush* pattern = nullptr;  // the pattern look's brush
};
// Sets the look's text and background colours and background mode into the context (the scope
// palette selected first) and answers the background brush.
HBRUSH ApplyLook(HDC dc, const sLook& look);
