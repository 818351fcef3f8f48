// The JPEG and TIFF libraries' functions the screen images' converter calls, found in the
// libraries when the first image of that format is written: a run that writes none never maps
// them (the TIFF library alone brings seven more).
#pragma once
#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <tiffio.h>

#include <string>

#include "platform/os/shared_library.h"

namespace gui_images {

// jpeg_CreateCompress is what jpeg_create_compress expands to.
#define VANTOR_JPEG_CALLS(X)                                                                  \
  X(jpeg_std_error) X(jpeg_CreateCompress) X(jpeg_mem_dest) X(jpeg_set_defaults)              \
  X(jpeg_set_quality) X(jpeg_start_compress) X(jpeg_write_scanlines) X(jpeg_finish_compress)  \
  X(jpeg_destroy_compress)
#define VANTOR_TIFF_CALLS(X) X(TIFFFdOpen) X(TIFFSetField) X(TIFFWriteScanline) X(TIFFClose)

struct sJpegCalls {
  VANTOR_JPEG_CALLS(VANTOR_LIBRARY_CALL_MEMBER)
};
struct sTiffCalls {
  VANTOR_TIFF_CALLS(VANTOR_LIBRARY_CALL_MEMBER)
};

// The libraries' functions (found by gui/image_converter.cpp), each library loaded at its first
// call; null, with the reason in *error, when it or one of its functions cannot be found.
const sJpegCalls* JpegCalls(std::string* error);
const sTiffCalls* TiffCalls(std::string* error);

}  // namespace gui_images
