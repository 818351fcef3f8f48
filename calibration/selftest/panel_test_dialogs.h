// The entry points of the front-panel test dialogs (the knob and key dialog 227, the LED dialog
// 331) that the families' key handlers call, and the error box they may show. The dialogs
// install their implementation while they are open; until then, and after, nothing happens.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// How a front-panel test dialog pictures a key, a knob or an LED.
enum ePanelPicture : int32_t {
  kPictureKey = 0,        // most keys
  kPictureChannelKey,     // the channel keys
  kPictureMeasKey,        // "Meas" and the two marker keys
  kPictureSmallKeyRight,  // the small keys right of the marker keys
  kPictureSmallKeyLeft,   // the small keys left of them
  kPictureKnob,           // a knob: its position frame and the directions seen
  kPictureKeyLed,         // the LED of a key
  kPictureSmallLed,       // a small LED beside its label
  kPictureChannelLed,     // a channel key's LED
  kPictureSourceLed,      // a trigger source's LED
};

// A key, knob or LED that the family registers with the open dialog: its test code (the index
// the family's handlers use), the dialog control that pictures it, and how.
struct sKeyTestEntry {
  int32_t code;
  int32_t controlId;
  int32_t picture;
};

class cPanelTestDialogs {
 public:
  virtual ~cPanelTestDialogs() = default;
  virtual void MarkKey(int32_t /*item*/) {}
  virtual void HandleKey(int32_t /*item*/, int32_t /*state*/) {}
  virtual void AllKeysSeen(int32_t /*show*/) {}
  virtual void AllLedsOff() {}
  virtual void HandleLed(int32_t /*button*/, int32_t /*on*/) {}
  virtual void LightLed(int32_t /*led*/) {}
  // The application's modal message box; 1 for the first button.
  virtual int32_t ShowMessageBox(int32_t /*owner*/, const std::string& /*text*/,
                                 const std::string& /*title*/) {
    return 1;
  }
};
cPanelTestDialogs& PanelTestDialogs();  // never null
void InstallPanelTestDialogs(std::unique_ptr<cPanelTestDialogs> impl);  // null: nothing happens

void KnobKeyTestMarkKey(int32_t item);
void KnobKeyTestHandleKey(int32_t item, int32_t state);
void KnobKeyTestAllKeysSeen(int32_t show);
void LedTestAllLedsOff();
void LedTestHandleLed(int32_t button, int32_t on);
void LedTestLightLed(int32_t led);
