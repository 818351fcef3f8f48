// A dialog's part of the screen as a PNG: its size and check sum, for golden pictures.
// VANTOR_DUMP_FRAME=<prefix> writes it to <prefix><name>.png for a look.
#pragma once
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/dlg_interface.h"
#include "platform/ui/compositor.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/testkit/ui_testkit.h"

namespace dialog_test {

inline std::pair<size_t, uLong> DialogPicture(const CDlgInterface& dlg, const char* name) {
  ui::testkit::PumpUntilIdle();
  const std::unique_ptr<gfx::Surface> screen = ui::ComposeWindows();
  const RECT r = dlg.GetDialogRect();
  auto part = gfx::Surface::Create(r.right - r.left, r.bottom - r.top);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) part->SetPixel(x - r.left, y - r.top, screen->GetPixel(x, y));
  const std::vector<uint8_t> png = gfx::EncodePng(*part);
  if (const char* dump = std::getenv("VANTOR_DUMP_FRAME")) {
    if (FILE* f = std::fopen((std::string(dump) + name + ".png").c_str(), "wb")) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  }
  return {png.size(), crc32(0, png.data(), static_cast<uInt>(png.size()))};
}

}  // namespace dialog_test
