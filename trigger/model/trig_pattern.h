// The pattern editor: the per-source pattern of the pattern and state triggers, the rule that only
// the state clock holds an edge, the three hexadecimal texts kept in step with the pattern, and
// the programming of the pattern into the trigger driver.
#pragma once
#include <cstdint>
#include <string>

struct sControl;

// Pattern values.
constexpr int32_t kPatternHigh = 0, kPatternLow = 1, kPatternDontCare = 2;
constexpr int32_t kPatternRising = 3, kPatternFalling = 4, kPatternEither = 5;
inline bool IsPatternEdge(int32_t v) { return v >= kPatternRising && v <= kPatternEither; }
// The longest hexadecimal pattern text.
constexpr int32_t kPatternHexMaxChars = 6;

// No source other than the clock holds an edge.
bool IsPatternWellFormed();
// The number of pattern controls holding an edge.
int32_t PatternEdgeCount();
// The text of one of the three texts (0 whole pattern, 1 bus 1, 2 bus 2) for the current pattern;
// false while the pattern is not well formed.
bool BuildPatternText(int32_t text, std::string* out);
// Sets the pattern from a text as the text controls' notify does.
void ParsePatternText(int32_t text, const char* chars);

// The pattern control of a source 0-35 (null otherwise); the clock's (null without a clock).
sControl* GetPatternControl(int32_t source);
sControl* GetClockPatternControl();
int32_t GetPatternLastEdge();
