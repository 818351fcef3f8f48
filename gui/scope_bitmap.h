// The bitmap of the custom controls and of the screen images. Its bitmap resources are 8-bit
// images whose pixel values are scope palette indexes: each pixel takes the palette colour of its
// index when it loads, and the bitmap loads again when a colour it uses changes. It also loads
// 8-bit BMP files, takes pictures of a drawing surface, replaces colours, draws opaquely, masked
// by a key colour or into another bitmap, and exports the picture through the image library.
//
// The screen is true colour (colour mode 1): the pixels are held as a 24-bit surface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/gfx_canvas.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/sys_colours.h"
#include "settings/palette.h"

// The image library's converter: file name, format code, width, height, the 256-entry colour
// table, the 8-bit bottom-up pixel rows of ((width x 8 + 31) / 32) x 4 bytes, format option;
// 0 for failure.
using ConvertBmpFn = int (*)(const char* file, int format, int width, int height,
                             const RGBQUAD* table, const uint8_t* rows, int option);
constexpr const char* kImageLibraryPath = "C:\\scope\\bin\\GFFLib.dll";
constexpr const char* kImageConvertFunction = "ConvertBMP";

class CScopeBitmap {
 public:
  // What the pixels came from (any other value: the resource id they were loaded from).
  static constexpr uint32_t kSourceNone = 0;
  static constexpr uint32_t kSourcePixels = 1;  // pixel data, a file, a colour replacement
  static constexpr uint32_t kSourceScreen = 2;  // a captured or composed screen image
  // How they were loaded.
  static constexpr int32_t kLoadNone = 0;
  static constexpr int32_t kLoadTranslated = 1;  // a resource or a file, through the palette
  static constexpr int32_t kLoadCapture = 3;
  // The palette entries a bitmap keeps a copy of, and the indexes whose change reloads it.
  static constexpr int32_t kPaletteCopyEntries = kDisplayColourCount;
  static constexpr int32_t kLastTrackedIndex = kLastDisplayColour;
  static constexpr int32_t kIndexCount = 256;
  // DrawTransparent's key: the colour of the top-left pixel.
  static constexpr COLORREF kTopLeftKey = CLR_INVALID;

  CScopeBitmap();
  ~CScopeBitmap();
  CScopeBitmap(const CScopeBitmap&) = delete;
  CScopeBitmap& operator=(const CScopeBitmap&) = delete;

  bool IsLoaded() const { return pixels_ != nullptr; }
  // Frees the pixels and forgets the source and the path; false when nothing was loaded.
  bool Unload();
  // The resource's pixels in their palette colours. Unknown ids, ids 1 and 2 (they stand for
  // the sources above) and resources that are not 8-bit uncompressed BMPs fail, unloaded.
  bool LoadResource(uint32_t id);
  // An 8-bit uncompressed BMP file in its own colour table's colours (the headers are parsed:
  // the colour table of its stated length, the pixels at the stated offset); `flip` turns it
  // upside down. Anything else fails, unloaded.
  bool LoadFile(const std::string& path, bool flip);
  // Pixels of `bitsPerPixel` 24 (blue, green, red) or 8 (palette indexes), top row first, rows
  // of ((width x bits + 15) / 16) x 2 bytes. Source 1 on success.
  bool CreateFromBits(int32_t width, int32_t height, int32_t planes, int32_t bitsPerPixel,
                      const uint8_t* bits);
  // New 24-bit pixels for the loaded bitmap (as many bytes as given, at most its size).
  void SetBits(size_t bytes, const uint8_t* bits);
  // A picture of the canvas's surface: the source rectangle (null: all of it), stretched to the
  // target size (null: the source size). Source 2.
  bool Capture(gfx::Canvas& dc, const RECT* source, const SIZE* target);
  // Takes the pixels themselves as a screen image (source 2), without copying them; false (and
  // unloaded) for none.
  bool AdoptScreenImage(std::unique_ptr<gfx::Surface> pixels);
  // Marks the pixels as a screen image (source 2) or as nothing (source 0), pixels untouched.
  void SetCaptured(bool captured);

  // Whether the bitmap must load again for the palette: a loaded resource when a colour it uses
  // (index 0-66) has changed. *differs tells whether the palette changed at all since the copy.
  bool PaletteChanged(bool* differs = nullptr);
  // Loads again after a palette change, or (force) after any palette change of a translated
  // load; `restore` or `force` first take back the remembered resource id as the source.
  bool Reload(bool restore, bool force);

  // Every pixel of palette colour a becomes palette colour b; source 1.
  void ReplaceColor(int32_t a, int32_t b);
  // The top-left pixel's colour (CLR_INVALID when nothing is loaded).
  COLORREF GetKeyColor() const;
  SIZE GetSize() const;

  // Opaque drawing at (x, y): the source rectangle (null: everything) stretched to the target
  // size (null: the source size). `background` (a palette index, -1 none) colours nothing in a
  // colour bitmap. False when nothing is loaded.
  bool Draw(gfx::Canvas& dc, int32_t x, int32_t y, const SIZE* target = nullptr,
            const RECT* source = nullptr, int32_t background = -1);
  // As Draw, leaving the pixels of the key colour (kTopLeftKey: the top-left pixel's) out.
  bool DrawTransparent(gfx::Canvas& dc, int32_t x, int32_t y, COLORREF key = kTopLeftKey,
                       bool offscreen = false, const SIZE* target = nullptr,
                       const RECT* source = nullptr);
  // Draws into another loaded bitmap, masked by this one's top-left colour or copied.
  bool DrawInto(CScopeBitmap& target, int32_t x, int32_t y, bool masked,
                const SIZE* size = nullptr, const RECT* source = nullptr);

  // Writes the picture through the image library's converter (format code and option are the
  // library's); `grey` turns every pixel grey first. The converter's answer; 0 when nothing is
  // loaded or the library or its function is missing.
  int Export(const std::string& file, int32_t format, int32_t option, bool grey);

  uint32_t Source() const { return source_; }
  uint32_t ResourceId() const { return resourceId_; }
  int32_t LoadKind() const { return loadKind_; }
  const std::string& Path() const { return path_; }
  // Whether palette index i occurs in the loaded resource.
  bool UsesIndex(int32_t i) const { return i >= 0 && i < kIndexCount && used_[i] != 0; }
  // The pixels (null when nothing is loaded).
  const gfx::Surface* Pixels() const { return pixels_.get(); }
  // Counts every load that made pixels (a reload shows as one more).
  uint32_t LoadCount() const { return loads_; }

 private:
  void TakePaletteCopy();
  void ClearUsed();
  // Loads again when the palette asks for it (before every drawing).
  void ReloadIfNeeded();
  bool ReloadNow();
  bool Adopt(std::unique_ptr<gfx::Surface> pixels);

  uint32_t source_ = kSourceNone;
  uint32_t resourceId_ = 0;
  int32_t loadKind_ = kLoadNone;
  std::string path_;
  RgbColour paletteCopy_[kPaletteCopyEntries] = {};
  int32_t used_[kIndexCount] = {};
  bool keepPaletteCopy_ = false;
  bool building_ = false;
  std::unique_ptr<gfx::Surface> pixels_;
  uint32_t loads_ = 0;
};

// An 8 x 8 pattern brush of a two-colour bitmap (its top-left 8 x 8 pixels, repeated when
// smaller): the top-left colour as background, the other as foreground. Null when nothing is
// loaded; the caller deletes it.
HBRUSH MakeTwoColourPatternBrush(const CScopeBitmap& bitmap);
