// The numbered phrase table: control names, entry names, readout captions, measurement error
// captions, self-test words and source labels are referred to by number, so that a phrase is
// replaced in one place for all its users. Texts are display-font bytes.
#pragma once
#include <cstddef>

constexpr int kPhraseCount = 1598;
// Entries 0 to 1529 come from the constant list; the rest start empty.
constexpr int kConstantPhraseCount = 1530;
// Source names the label code rewrites: 16-byte buffers (15 characters and a NUL).
constexpr int kFirstEditablePhrase = 800;
constexpr int kLastEditablePhrase = 868;
constexpr size_t kEditablePhraseSize = 16;
// Entries 869 to 873, 969 and 1405 to 1410 are run-time texts of their owners, empty at start.
constexpr size_t kRunTimePhraseSize = 32;

// Users read entry n directly; an entry is never null once the table has been reset (it is reset
// once before the program's own code runs, and again by the start-up sequence).
extern const char* gPhraseTable[kPhraseCount];

// Points entries 0 to 1529 at the constant list (and at the editable and run-time buffers, whose
// texts are kept) and empties the rest.
void ResetPhraseTable();
// Entry n points to `text`, which must outlive its use; n outside 0-1597 changes nothing.
void SetPhrase(const char* text, int n);
// Entry n, or "" outside the table.
const char* GetPhrase(int n);
// The buffer behind an editable or run-time entry and its size; null (size 0) for other entries.
char* GetPhraseBuffer(int n, size_t& size);
// Copies `text` (cut to fit) into the buffer behind entry n; false when n has none.
bool SetPhraseBufferText(int n, const char* text);
