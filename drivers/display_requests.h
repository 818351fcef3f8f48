// The display board's side of the scope device, as the graphics layer uses it: the board window
// (checked for its whole size), the shared page, the board's frame period, and the requests that
// the device hands on to the display board's driver. Every request goes out only while the
// device is open; without it nothing is sent and the answer is false. The graphics layer does
// not act on the answers.
#pragma once
#include <cstdint>

// The display board's memory window and the page shared with its driver.
constexpr uint32_t kDisplayWindowSize = 0x2000000;  // 32 MiB
constexpr uint32_t kDisplaySharedPageSize = 0x1000;

// The mapped display board window, resolved for its whole size; null while the device is not
// open or the mapping is smaller than a board window.
uint8_t* ResolveDisplayWindow();
// The board's frame period in seconds (0x222414, ticks of 500 ns); `fallback` without a device
// or when the board answers nothing usable.
double ReadDisplayFramePeriod(double fallback);
// Persistence command 1, 2, 4 or 5 (four bytes).
bool SendDisplayPersistence(uint32_t command);
// The decay command: {3, step x 65536, rate code, count flag} (sixteen bytes).
bool SendDisplayDecay(const uint32_t words[4]);
// The waveform area: {0, bottom - top, 0, right - left}.
bool SendDisplayArea(int32_t height, int32_t width);
// Palette colour 20 as red, green and blue bytes.
bool SendDisplayBackground(uint8_t red, uint8_t green, uint8_t blue);
