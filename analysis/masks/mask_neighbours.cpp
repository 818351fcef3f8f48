/*
 * Supplies the working defaults of the mask test's outside services and holds the installed
 * implementation. The panel functions look the text window up by name at each call and do nothing
 * when it does not exist, so the navigation can write without checking.
 */
#include "analysis/masks/mask_neighbours.h"

#include <cstdio>
#include <ctime>

#include "core/contract.h"
#include "core/user_messages.h"
#include "display/text_win.h"

namespace {
cContract<cMaskNeighbours> g_maskNeighbours;
constexpr const char* kNavigationPanel = "Navigation";
}  // namespace

void cMaskNeighbours::ShowNavigationPanel() {
  // A window already on view is not shown a second time.
  if (sTextWin* w = FindTextWin(kNavigationPanel); w != nullptr && !IsTextWinShown(w)) ShowTextWin(w);
}
void cMaskNeighbours::HideNavigationPanel() {
  if (sTextWin* w = FindTextWin(kNavigationPanel)) HideTextWin(w);
}
void cMaskNeighbours::WriteNavigation(int32_t row, int32_t column, const std::string& text) {
  if (sTextWin* w = FindTextWin(kNavigationPanel)) PrintTextWinAt(w, row, column, text.c_str());
}
void cMaskNeighbours::ClearNavigationRow(int32_t row) {
  if (sTextWin* w = FindTextWin(kNavigationPanel)) ClearTextWinRow(w, row);
}

void cMaskNeighbours::ShowMessage(int32_t number) { ShowUserMessage(number); }

void cMaskNeighbours::ShowMessageWith(int32_t number, const char* text) {
  ShowUserMessageWith(number, text, -1);
}

std::string cMaskNeighbours::TimeOfDay() {
  const std::time_t now = std::time(nullptr);
  // localtime_r fills this local structure, so no static buffer is shared between threads. The
  // text needs eight characters and a terminator.
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

cMaskNeighbours& MaskNeighbours() { return g_maskNeighbours.Get(); }
void InstallMaskNeighbours(std::unique_ptr<cMaskNeighbours> impl) {
  g_maskNeighbours.Install(std::move(impl));
}
