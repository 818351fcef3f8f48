// Writing a mask file: the magic, the quoted title, every valid polygon (test polygons 9-16 are
// never written; a closing vertex is left out), then a SETUP block with the settings the mask
// test, the timebase, the trigger and the source channel have now, captured through the internal
// command session. The file is replaced in one step: a save that fails leaves the old file whole.
#pragma once
#include <cstdint>
#include <string>

#include "measure/mask_region_map.h"

// Message 20 ("Saving, please wait a moment...").
constexpr int32_t kMsgMaskSaving = 20;

// A coordinate as written: "MAX" for +100, "MIN" for -100, else plain decimal at a resolution of
// 0.001 with at most 6 significant digits.
std::string FormatMaskCoordinate(float value);

// Appends the text of polygon `index` (0-based) with `count` vertices to `out`; its length.
int32_t WriteMaskPolygon(int32_t index, int32_t count, const sMaskVertex* vertices,
                         std::string* out);
// The same for slot `index` when it is valid; 0 otherwise.
int32_t WriteMaskPolygonIfValid(int32_t index, std::string* out);

// The trigger settings allow a file written for any channel ("CHAN%d").
bool MaskChannelTemplateInUse();

// The SETUP block's command lines for the settings in force; false when the mask test source is
// not set (the save then fails).
bool CaptureMaskSetup(std::string* out);

// The whole text of the mask in force; false when it cannot be made.
bool BuildMaskFileText(std::string* out);

// Writes the mask in force to `path`; true when the file was written.
bool SaveMaskFile(bool remote, const std::string& path, bool showProgress);
