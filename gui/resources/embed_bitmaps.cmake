# Writes the bitmap resource table: every resources/bitmaps/<id>.bmp as a byte array under its id.
# Run as: cmake -DSOURCE_DIR=<dir of the .bmp files> -DOUTPUT=<file.cpp> -P embed_bitmaps.cmake
file(GLOB bitmaps "${SOURCE_DIR}/*.bmp")
list(SORT bitmaps)
set(arrays "")
set(rows "")
foreach(bmp IN LISTS bitmaps)
  get_filename_component(id ${bmp} NAME_WE)
  file(READ ${bmp} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const uint8_t kBitmap${id}[] = {${bytes}};\n")
  string(APPEND rows "    {${id}u, kBitmap${id}, sizeof kBitmap${id}},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from gui/resources/bitmaps at build time; do not edit.\n"
  "#include \"gui/bitmap_resources.h\"\n\n#include <algorithm>\n\nnamespace {\n${arrays}\n"
  "const sBitmapResource kResources[] = {\n${rows}};\n}  // namespace\n\n"
  "std::span<const uint8_t> FindBitmapResource(uint32_t id) {\n"
  "  for (const sBitmapResource& r : kResources)\n"
  "    if (r.id == id) return std::span<const uint8_t>(r.bytes, r.size);\n"
  "  return {};\n}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
