// The texts the probe pages show, built from the probe of an input and its settings record: the
// calibration page's status, and the setup page's header, probe system text and head model line.
// Each is a list of lines in the rich-text markup of the status windows ("&B" bold, "&U"
// underline, "&E" end of marking, "&C0&" colour 0).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using ProbeTextLines = std::vector<std::string>;

// The colour markup every status line starts with.
inline constexpr char kProbeTextColour[] = "&C0&";

// An attenuation as the pages show it: "%8.4f:1" below 1, else "%8.1f:1".
std::string FormatPageAttenuation(float attenuation);
// The calibration page's status text of input n.
ProbeTextLines ProbeCalStatusText(int32_t n);
// The setup page's header: "&BNo Probe Detected&E", "User Defined Probe", or the model and its
// description (one line when together they take at most 24 characters), the serial number and
// the bandwidth.
ProbeTextLines ProbeSetupHeaderText(int32_t n);
// The setup page's probe system text: the calibration statuses and the attenuation in force.
ProbeTextLines ProbeSystemText(int32_t n);
// The setup page's characteristics of the probe of input n: a blank line, "&UCharacteristics"
// and those of bandwidth, resistance, capacitance, maximum input and the ranges that apply, then
// the pointer to the documentation; nothing when no characteristic applies.
ProbeTextLines ProbeCharacteristicsText(int32_t n);
// The setup page's line of the selected head: its entry's label (with heads in use), its model
// and suffix; "&BNo Head Selected" without a head.
ProbeTextLines ProbeHeadModelLines(int32_t n);
// The description of the adapter chosen in slot `slot` of input n: at most five words, one
// bold line each; nothing for an empty slot.
ProbeTextLines ProbeAdapterLines(int32_t n, int32_t slot);
// The display text of input n's selected head entry ("" without one).
std::string SelectedHeadText(int32_t n);
