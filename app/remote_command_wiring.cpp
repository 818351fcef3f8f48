#include "app/remote_command_wiring.h"

#include <memory>
#include <string>

#include "app/run_control.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/screen_capture.h"
#include "platform/ui/message.h"
#include "platform/ui/winuser.h"
#include "remote/commands/instrument_neighbours.h"
#include "services/gif_writer.h"

namespace {

// The image formats and areas of the screen-image commands.
constexpr int32_t kFormatGif = 2;
constexpr int32_t kAreaGraticule = 1;
// The File menu's "&Print..." command.
constexpr WPARAM kPrintCommand = 700;

class cAppInstrumentCommandNeighbours final : public cInstrumentCommandNeighbours {
 public:
  // The screen as the user sees it, waveforms included: the whole main window, or the grid.
  // Only GIF is written here; the other formats are the image export's.
  bool SaveScreenImage(const std::string& path, int32_t format, bool, int32_t area,
                       int32_t) override {
    if (format != kFormatGif) return false;
    sCaptureContext context;
    if (!CaptureScreenWithWaveforms(context, area == kAreaGraticule ? 1 : 0, 0)) return false;
    return WriteGifFile(path, context.width, context.height, context.pixels);
  }
  void ShowRunStateMessage(int32_t code) override { ::ShowRunStateMessage(code); }
  void Print() override {
    if (g_pMainFrame && g_pMainFrame->GetSafeHwnd())
      ui::PostMessage(g_pMainFrame->GetSafeHwnd(), WM_COMMAND, kPrintCommand, 0);
  }
  void CloseAllDialogs() override {
    if (g_pDlgMgr) g_pDlgMgr->CloseAllDialogs(0);
  }
};

}  // namespace

void InstallRemoteCommandContracts() {
  InstallInstrumentCommandNeighbours(std::make_unique<cAppInstrumentCommandNeighbours>());
}
