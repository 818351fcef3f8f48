#include "analysis/masks/mask_neighbours.h"

#include <cstdio>
#include <ctime>

#include "core/contract.h"
#include "core/user_messages.h"

namespace {
cContract<cMaskNeighbours> g_maskNeighbours;
}  // namespace

void cMaskNeighbours::ShowMessage(int32_t number) { ShowUserMessage(number); }

void cMaskNeighbours::ShowMessageWith(int32_t number, const char* text) {
  ShowUserMessageWith(number, text, -1);
}

std::string cMaskNeighbours::TimeOfDay() {
  const std::time_t now = std::time(nullptr);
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
