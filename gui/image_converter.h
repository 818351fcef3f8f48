// The image library's converter ("ConvertBMP" of "GFFLib.dll"), which the scope bitmap's export
// calls: an 8-bit picture with its colour table written as BMP (0), PCX (1), GIF (2), TIFF (3) or
// JPEG (4). The option compresses: run lengths for BMP, LZW for TIFF, and for JPEG it is the
// quality (1-100; 0 the default quality). PCX and GIF are always compressed.
//
// Every file goes through the instrument's file layer; a failure answers 0 with the last error
// saying why (ERROR_UNSUPPORTED_TYPE for a format it does not know).
#pragma once
#include <cstdint>

#include "gui/scope_bitmap.h"

// The converter: file (instrument path), format code, width, height, 256-entry colour table,
// bottom-up rows of ((width x 8 + 31) / 32) x 4 bytes, option. 1 written, 0 failed.
int ConvertScreenBitmap(const char* file, int format, int width, int height, const RGBQUAD* table,
                        const uint8_t* rows, int option);
// Registers the converter as the image library in the module table.
void RegisterImageConverter();
