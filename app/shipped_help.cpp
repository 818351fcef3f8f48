/*
 * Holds a small help set as text constants and writes it to disk on request. A table pairs each
 * text with its file name, and the installer walks that table once it has found no contents page
 * in the target folder.
 */
#include "app/shipped_help.h"

#include "gui/view_service.h"
#include "platform/os/vfs.h"

namespace {

// The relative link to 1.html works because both pages are written into the same folder; renaming
// that table entry means changing this link too.
constexpr const char* kShippedIndexPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Lumetra Help</title></head>\n"
    "<body>\n<h1>Lumetra Help</h1>\n"
    "<p>The oscilloscope is used from its front panel or, with a mouse, from the menu bar and the\n"
    "context menus of the screen.</p>\n<h2>Contents</h2>\n<ul>\n"
    "<li><a href=\"1.html\">Running and stopping acquisition</a></li>\n"
    "</ul>\n</body></html>\n";
constexpr const char* kShippedRunPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Run and Stop</title></head>\n"
    "<body>\n<h1>Running and stopping acquisition</h1>\n"
    "<p>Run starts repeated acquisitions; Stop keeps the last waveform on the screen. Both are on\n"
    "the Control menu and on the bottom bar.</p>\n<p><a href=\"index.html\">Contents</a></p>\n"
    "</body></html>\n";
// One popup per line, as number=text, each ended by CR LF.
constexpr const char* kShippedPopupTexts =
    "1=Run and Stop start and stop the acquisition.\r\n"
    "2=Default Setup puts every setting back to its factory value; Undo Default Setup returns.\r\n";

struct sShippedPage {
  const char* name;
  const char* text;
};
// index.html must stay first: InstallShippedHelp tests entry 0 to decide whether help is already
// there.
constexpr sShippedPage kShippedPages[] = {
    {"index.html", kShippedIndexPage}, {"1.html", kShippedRunPage}, {"context.txt", kShippedPopupTexts}};

}  // namespace

bool InstallShippedHelp(const std::string& helpFile) {
  const std::string folder = HelpFolderOf(helpFile);
  // Without a folder, the bare page names would become the paths.
  if (folder.empty()) return false;
  if (plat::vfs::Exists(folder + kShippedPages[0].name)) return true;
  if (!plat::vfs::CreateDirectories(folder)) return false;
  for (const sShippedPage& page : kShippedPages)
    if (!plat::vfs::ReplaceFileContents(folder + page.name, page.text)) return false;
  return true;
}
