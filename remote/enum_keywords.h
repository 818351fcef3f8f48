// The remote enum keyword table: the names under which the choice values of controls travel over
// the remote interface. The controls point their entries' remote names at slots of the working
// table; other subsystems may change slots at run time (names that depend on the model or a
// mode), and every start-up restores the working table from the master.
#pragma once
#include <cstdint>

inline constexpr int32_t kEnumKeywordSlots = 490;
// Slots 0-457 hold keywords; the rest are empty.
inline constexpr int32_t kEnumKeywordsUsed = 458;

// Restores every working slot from the master table (start-up).
void ResetRemoteEnumKeywords();
// The working slot n (its address, for a control's remote name); null outside 0-489.
const char* const* RemoteEnumKeywordSlot(int32_t n);
// Changes working slot n (the text must outlive its use); false outside 0-489.
bool SetRemoteEnumKeyword(int32_t n, const char* text);
