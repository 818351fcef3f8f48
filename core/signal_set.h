// Signal ids and signal sets.
//
// Every signal has a fixed small id (its creation index). Groups of signals travel as
// `sSignalSet` values: which signals a cycle acquired, which need analysis, which a math function
// reads. The same 128-bit set also carries other small id spaces (control-group numbers, the
// allowed entry values of a multiple-choice control, operator kinds). `sSignalSetIter` walks the
// members in ascending order. Both are plain values: no allocation, copied freely.
#pragma once
#include <cstdint>

// The 56 signals, in creation order.
constexpr int32_t kFirstAnalogChannel = 0;    // 0-3
constexpr int32_t kAnalogChannelCount = 4;
constexpr int32_t kFirstDigitalChannel = 4;   // 4-35: two pods of 16
constexpr int32_t kDigitalChannelCount = 32;
constexpr int32_t kAcquiredSignalCount = 36;  // ids 0-35
constexpr int32_t kFirstBus = 36;             // 36-39
constexpr int32_t kBusCount = 4;
constexpr int32_t kFirstMemory = 40;          // 40-43
constexpr int32_t kMemoryCount = 4;
constexpr int32_t kFirstFunction = 44;        // 44-51
constexpr int32_t kFunctionCount = 8;
constexpr int32_t kHistogramSignal = 52;
constexpr int32_t kDatabaseSignal = 53;
constexpr int32_t kDigitalMarkerSignal = 54;
constexpr int32_t kSerialTriggerSignal = 55;
constexpr int32_t kSignalCount = 56;

// The acquisition channel group of a signal id: 0-3 the analog channels, 4 the first pod
// (ids 4-19), 5 the second (ids 20-35).
constexpr int32_t ChannelGroupOfSignal(int32_t id) { return id <= 3 ? id : (id - 4) / 16 + 4; }

// A set of ids 0..highest (highest + 1 is the set's size, 1 to 128). Id n is bit n % 32 of
// word n / 32.
//
// The unchecked operations (Add, Remove, Test) take any id: ids outside 0-127 are ignored
// (Test reports them absent), so nothing is ever written outside the four words. Members above
// `highest` can exist after an Add; they count for Count and IsEmpty, but Contains reports them
// absent, the iterator never reaches them and Complement clears them.
struct sSignalSet {
  uint32_t highest = 127;
  uint32_t words[4] = {0, 0, 0, 0};

  constexpr sSignalSet() = default;
  // Empty set of the given size (sizes outside 1-128 are taken as 128 and 1).
  constexpr explicit sSignalSet(int32_t size) : highest(SizeToHighest(size)) {}
  // `member` == size gives the full set 0..size-1, else the single member.
  constexpr sSignalSet(int32_t size, int32_t member) : highest(SizeToHighest(size)) {
    if (member == size) {
      for (uint32_t id = 0; id <= highest; ++id) Add(static_cast<int32_t>(id));
    } else {
      Add(member);
    }
  }
  // Every id first..last inclusive (none when first > last).
  constexpr sSignalSet(int32_t size, int32_t first, int32_t last) : highest(SizeToHighest(size)) {
    for (int32_t id = first < 0 ? 0 : first; id <= last && id < 128; ++id) Add(id);
  }
  // The `count` ids of the array.
  constexpr sSignalSet(int32_t size, const int32_t* ids, int32_t count) : highest(SizeToHighest(size)) {
    for (int32_t i = 0; ids && i < count; ++i) Add(ids[i]);
  }

  constexpr sSignalSet& Add(int32_t id) {
    if (InWords(id)) words[id >> 5] |= 1u << (id & 31);
    return *this;
  }
  // The word index of the id (id / 32) after adding it.
  constexpr int32_t AddIndex(int32_t id) {
    Add(id);
    return id >> 5;
  }
  constexpr sSignalSet& Remove(int32_t id) {
    if (InWords(id)) words[id >> 5] &= ~(1u << (id & 31));
    return *this;
  }
  constexpr bool Test(int32_t id) const { return InWords(id) && (words[id >> 5] >> (id & 31) & 1u) != 0; }
  constexpr bool Contains(int32_t id) const {
    return id >= 0 && static_cast<uint32_t>(id) <= highest && Test(id);
  }
  constexpr sSignalSet& UnionWith(const sSignalSet& other) {
    if (&other != this)
      for (int i = 0; i < 4; ++i) words[i] |= other.words[i];
    return *this;
  }
  constexpr sSignalSet& IntersectWith(const sSignalSet& other) {
    if (&other != this)
      for (int i = 0; i < 4; ++i) words[i] &= other.words[i];
    return *this;
  }
  // Size of a, members of a and b.
  static constexpr sSignalSet Union(const sSignalSet& a, const sSignalSet& b) {
    sSignalSet r = a;
    for (int i = 0; i < 4; ++i) r.words[i] |= b.words[i];
    return r;
  }
  constexpr sSignalSet& Complement() {
    for (auto& w : words) w = ~w;
    if (highest < 127) {
      const uint32_t next = highest + 1;
      const uint32_t word = next / 32;
      words[word] &= (1u << (next % 32)) - 1u;  // whole word cleared when next % 32 == 0
      for (uint32_t i = word + 1; i < 4; ++i) words[i] = 0;
    }
    return *this;
  }
  constexpr sSignalSet Complemented() const {
    sSignalSet r = *this;
    r.Complement();
    return r;
  }
  constexpr void Clear() { words[0] = words[1] = words[2] = words[3] = 0; }
  constexpr int32_t Count() const {
    int32_t n = 0;
    for (uint32_t w : words) n += __builtin_popcount(w);
    return n;
  }
  constexpr bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
  constexpr int32_t Size() const { return static_cast<int32_t>(highest) + 1; }

  constexpr bool operator==(const sSignalSet& o) const {
    return highest == o.highest && words[0] == o.words[0] && words[1] == o.words[1] &&
           words[2] == o.words[2] && words[3] == o.words[3];
  }

 private:
  static constexpr bool InWords(int32_t id) { return id >= 0 && id < 128; }
  static constexpr uint32_t SizeToHighest(int32_t size) {
    return size < 1 ? 0u : size > 128 ? 127u : static_cast<uint32_t>(size - 1);
  }
};
static_assert(sizeof(sSignalSet) == 20);

// Walks the members of a set (not owned) in ascending order, up to its `highest`.
struct sSignalSetIter {
  const sSignalSet* set;
  uint32_t position = 0;
  uint32_t word = 0;
  uint32_t bit = 0;

  explicit sSignalSetIter(const sSignalSet& s) : set(&s) {}
  void Reset() { position = word = bit = 0; }
  // The next member at or after the position; false (out untouched) past `highest`.
  bool Next(int32_t& id) {
    while (position <= set->highest) {
      const bool member = (set->words[word] >> bit & 1u) != 0;
      const uint32_t here = position;
      Advance();
      if (member) {
        id = static_cast<int32_t>(here);
        return true;
      }
    }
    return false;
  }
  // Positions the iterator on an id (the next Next starts there); ids below 0 are taken as 0.
  void SeekTo(int32_t id) { Seek(id < 0 ? 0u : static_cast<uint32_t>(id)); }
  // Next, reported as its acquisition channel group; the further members of a digital pod are
  // skipped, so each group is reported once.
  bool NextChannelGroup(int32_t& group) {
    int32_t id = 0;
    if (!Next(id)) return false;
    group = ChannelGroupOfSignal(id);
    if (id > 3) Seek(static_cast<uint32_t>((group - 4) * 16 + 20));
    return true;
  }

 private:
  void Advance() {
    ++position;
    if (++bit == 32) {
      bit = 0;
      ++word;
    }
  }
  void Seek(uint32_t p) {
    position = p;
    word = p / 32;
    bit = p % 32;
  }
};
