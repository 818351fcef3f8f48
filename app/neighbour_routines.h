// Small routines that serve other subsystems but live with the core: the colour-grade decay
// settings read by the derived-signal evaluation, the "Adjusting" dialog's close, auto-close
// timer and row table, and the keyword-list match callbacks of the remote command parser's
// enumerated arguments.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/ui/windef.h"

// ---- colour-grade decay (written by the display settings, read by the database evaluation)

// Non-zero: signals of operator kind 4 (database, colour grade) decay with time. Starts 0.
extern std::atomic<int32_t> g_DecayEnabled;
// The least time between two decay steps, milliseconds. Starts 1000.
extern std::atomic<uint32_t> g_DecayIntervalMs;
// The share removed at each decay step, percent (fixed).
extern std::atomic<int32_t> g_DecayPercentage;

// Stores the decay interval and returns it.
uint32_t SetDecayInterval(uint32_t intervalMs);
void SetDecayEnabled(int32_t enabled);
// The interval of a decay time in seconds (the display's "Vastview Decay Time"): times 1000 and
// truncated toward zero. A negative or not-a-number time gives 0; a time beyond the 32-bit range
// gives the largest interval.
uint32_t DecayIntervalFromSeconds(float seconds);

// ---- the "Adjusting" dialog (dialog 388)

constexpr int32_t kAdjustDialogId = 388;
constexpr int32_t kAdjustDialogEndCode = 2;
constexpr int32_t kAutoCloseTimerMode = 2;

// A dialog's auto-close timer: the seconds and mode it was last given, and whether its window
// timer runs.
class cAutoCloseTimer {
 public:
  static constexpr UINT_PTR kTimerId = 0x388;

  // The dialog's window (null while it has none).
  void SetWindow(HWND window) { window_ = window; }
  HWND Window() const { return window_; }
  // Stores seconds and mode; when the window exists, kills a running timer first (stopping there
  // when that fails) and, for seconds above 0, starts the window timer with seconds x 1000 ms.
  void Set(int32_t seconds, int32_t mode);
  int32_t Seconds() const { return seconds_; }
  int32_t Mode() const { return mode_; }
  bool Running() const { return running_; }

 private:
  HWND window_;
  int32_t seconds_ = 0;
  int32_t mode_ = 0;
  bool running_ = false;
};

// Closes dialog 388 with end code 2 through the dialog manager; 1 when it was open, else 0.
int32_t CloseAdjustDialog();
// When dialog 388 is registered, restarts its auto-close timer with these seconds and mode 2;
// nothing otherwise.
void RestartAdjustDialogTimer(int32_t seconds);
// The auto-close timer of the registered "Adjusting" dialog (null while none is registered). The
// dialog installs its own when it is built.
inline cAutoCloseTimer* (*g_pfnAdjustDialogTimer)() = nullptr;

// The row table of the "Adjusting" dialog: eight row records and the eight pointers to them
// through which the dialog walks its rows.
struct sAdjustRow {
  int32_t group = 0;
  int32_t id = 0;
  HWND label;
  HWND value;
};
constexpr int32_t kAdjustRowCount = 8;
struct sAdjustDlgRows {
  sAdjustRow rows[kAdjustRowCount];
  sAdjustRow* table[kAdjustRowCount] = {};
};
// Entry i of the table points to row i (nothing for null).
void BindAdjustRows(sAdjustDlgRows* dialog);

// ---- keyword-list match callbacks of enumerated arguments

// Parser statuses.
constexpr int16_t kMatchIllegalKeyword = -27;
constexpr int16_t kMatchNoKeywordList = -28;
// The result type of an enumerated value.
constexpr int32_t kMatchResultEnum = 12;

// The keyword list of a parse node: keyword texts up to a null entry (short form, NUL, rest of the
// long form, as the parser's keyword tables keep them) and one value per keyword.
struct sEnumKeywordList {
  const char* const* keywords;
  const int16_t* values;
};

// A token as the parser hands it: a signed 16-bit character count, then the characters (not
// terminated).
struct sEnumToken {
  int16_t count;
  const char* chars;
};

// The result record, fields in order.
struct sEnumMatchResult {
  int32_t type;
  int32_t value;
  int16_t kept;     // left alone
  int32_t cleared;  // cleared on a match
  int32_t cleared2; // cleared by the third variant
};

// Matches the token against the list: at the first keyword that matches, the result's value is
// the keyword's value, its type 12 and its first cleared word 0, and the status is 0. No list:
// -28; no keyword matches (also an empty list): -27. A token with a negative count matches
// nothing. The two ignored words are the parser's.
int16_t MatchEnumKeyword(const sEnumToken* token, int32_t ignored1, sEnumMatchResult* result,
                         int32_t ignored2, const sEnumKeywordList* list);
// The same.
int16_t MatchEnumKeyword2(const sEnumToken* token, int32_t ignored1, sEnumMatchResult* result,
                          int32_t ignored2, const sEnumKeywordList* list);
// The same, also clearing the second word.
int16_t MatchEnumKeyword3(const sEnumToken* token, int32_t ignored1, sEnumMatchResult* result,
                          int32_t ignored2, const sEnumKeywordList* list);
