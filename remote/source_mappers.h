// Source keywords to signals: the value of a parsed source keyword (CHANnel1-4 0-3, DIGital0-31
// 4-35, AUXiliary 36, LINE 37, EXTernal 39, WMEMory1-4 40-43, FUNCtion 44-51, HISTogram 52) is
// turned into the id of the signal it names, checked against what the instrument has.
//
// The mappers answer a signal id, or a negative value when the source cannot be used: -1 for an
// input that exists but cannot serve here, -2 for one the model lacks. They show the message
// that tells the user why (5, an empty message with a beep, or 15), so a handler only turns the
// negative answer into its own status.
#pragma once
#include <cstdint>

// Message shown for a source the model lacks, and for one that is no trigger source.
inline constexpr int32_t kNoSuchSourceMessage = 5;
inline constexpr int32_t kNotATriggerSourceMessage = 15;

// The source keyword for the external trigger input (counted as the fourth input).
inline constexpr int32_t kExternalSourceKeyword = 39;
// The source keyword of the auxiliary trigger input.
inline constexpr int32_t kAuxiliarySourceKeyword = 36;
// The source keyword of the power-line trigger input.
inline constexpr int32_t kLineSourceKeyword = 37;

// The signal of a channel keyword when that signal is installed; -1 (an input that cannot
// acquire) or -2 (none at all) otherwise, both with message 5.
int32_t SourceKeywordToSignal(int32_t index);
// A trigger source: the signal when it is one of the edge trigger's sources (the Alt form: one
// of the sources the trigger set-up offers), else message 15 and -1. EXTernal on a four-channel
// model and CHANnel3 or CHANnel4 on a two-channel model give message 5 and -2.
int32_t TriggerSourceToSignal(int32_t index);
int32_t TriggerSourceToSignalAlt(int32_t index);
// Any input: the signal when it is an input or a trigger source, else message 15 and -1.
int32_t AnySourceToSignal(int32_t index);

// The signal id of a source keyword without any check: channel keywords through the source
// groups, memories, functions and the histogram by their fixed ids; -1 for a value that names
// no signal.
int32_t SourceIndexToSignalId(int32_t index);
// The source keyword that names signal `signal` in a reply ("CHANnel1", "WMEMory2", "FUNCtion3",
// "AUXiliary", ...), with its long-form tail in lower case; "EXTernal" for the fourth input where
// the external trigger input works as a channel; "NONE" for -1, the choice of no source. Null for
// an id no source keyword names.
const char* SignalSourceKeyword(int32_t signal);
// Entry `index` of the source-group table (the channel or function number a keyword selects);
// -1 outside the table.
int32_t SourceGroupIndex(int32_t index);
// The kind of file the DISK store writes for a source keyword: 1 waveform, 6 setup; 0 outside
// the table.
int32_t SourceFileKind(int32_t index);
inline constexpr int32_t kSourceFileWaveform = 1;
inline constexpr int32_t kSourceFileSetup = 6;
