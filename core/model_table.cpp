/*
 * Builds two constant tables and answers board id lookups from them. Three constexpr helpers each
 * fill one family's record shape, so a table row names only what differs between models. A board
 * id goes through the second table to a model id, which is also the index of the record in the
 * first. Ids with no model of their own end at record 0, a placeholder, so the result of a lookup
 * can index the model table without a further check. Nothing is written after initialisation, so
 * lookups need no lock.
 */
#include "core/model_table.h"

namespace {

// A record with no capability bits, so it matches no feature mask; it still reports 4 analog
// channels and a 10 ns resolution.
constexpr sModelEntry Placeholder(int32_t id) {
  return {id, "FRAME?", 0, 4, 0, 0, 0, 1e-8f, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0.0f};
}

// The two board ids of a Kandor model share one record shape.
constexpr sModelEntry Kandor(int32_t id, const char (&number)[7], uint32_t flags, int32_t channels,
                             int32_t pods, float resolution, int32_t divisor, int32_t filter,
                             float bandwidth) {
  // The values are positional and must follow the field order of sModelEntry. The external trigger
  // input counts as a channel on the 2-channel models only.
  sModelEntry e{id, {}, flags, channels, pods, channels == 2 ? 1 : 0, 0, resolution, 1, 1, 1, 1,
                0, 1, 1, 0, divisor, filter, bandwidth};
  // The braces above zeroed all 8 characters, so copying 6 leaves two NULs and the number stays
  // terminated. The char[7] parameter makes a literal of any other length fail to compile.
  for (int i = 0; i < 6; ++i) e.modelNumber[i] = number[i];
  return e;
}

// Fixes what these models share: flags 33 (0x21, known and real), 4 channels, no pods and no
// hardware divisor. Rate mode, resolution, muxing, filter and bandwidth vary by row.
constexpr sModelEntry Velmar(int32_t id, const char (&number)[7], int32_t rateMode,
                             float resolution, int32_t muxing, int32_t filter, float bandwidth) {
  sModelEntry e{id, {}, 33, 4, 0, 0, rateMode, resolution, 0, muxing, 1, 0, 0, 1, 0, 1, 0,
                filter, bandwidth};
  for (int i = 0; i < 6; ++i) e.modelNumber[i] = number[i];
  return e;
}

}  // namespace

// Each row's first argument must equal its position, because a model id is used directly as the
// index. Neighbouring Kandor rows differ only in that id. Flags 37 (0x25) add the mixed-signal bit
// 0x04 to 33, together with 2 pods.
const sModelEntry g_ModelTable[kModelCount] = {
    Placeholder(0),
    Placeholder(1),
    Placeholder(2),
    Placeholder(3),
    Placeholder(4),
    Kandor(5, "71230B", 33, 2, 0, 5e-10f, 4, 1, 6e8f),
    Kandor(6, "71230B", 33, 2, 0, 5e-10f, 4, 1, 6e8f),
    Kandor(7, "71233A", 33, 2, 0, 2e-10f, 16, 0, 1e9f),
    Kandor(8, "71233A", 33, 2, 0, 2e-10f, 16, 0, 1e9f),
    Kandor(9, "71231B", 33, 4, 0, 5e-10f, 4, 1, 6e8f),
    Kandor(10, "71231B", 33, 4, 0, 5e-10f, 4, 1, 6e8f),
    Kandor(11, "71232B", 33, 4, 0, 2e-10f, 4, 0, 1e9f),
    Kandor(12, "71232B", 33, 4, 0, 2e-10f, 4, 0, 1e9f),
    Kandor(13, "71230D", 37, 2, 2, 5e-10f, 4, 1, 6e8f),
    Kandor(14, "71230D", 37, 2, 2, 5e-10f, 4, 1, 6e8f),
    Kandor(15, "71233D", 37, 2, 2, 2e-10f, 4, 0, 1e9f),
    Kandor(16, "71233D", 37, 2, 2, 2e-10f, 4, 0, 1e9f),
    Kandor(17, "71231D", 37, 4, 2, 5e-10f, 4, 1, 6e8f),
    Kandor(18, "71231D", 37, 4, 2, 5e-10f, 4, 1, 6e8f),
    Kandor(19, "71232D", 37, 4, 2, 2e-10f, 4, 0, 1e9f),
    Kandor(20, "71232D", 37, 4, 2, 2e-10f, 4, 0, 1e9f),
    Velmar(21, "71255A", 0, 5e-12f, 0, 0, 6e9f),
    Velmar(22, "71254A", 0, 5e-12f, 0, 1, 4e9f),
    Velmar(23, "71253A", 0, 1e-11f, 0, 2, 2.5e9f),
    Velmar(24, "71252A", 1, 1e-11f, 0, 2, 2e9f),
    // The Tolvi board shares the Velmar record shape, with muxing.
    Velmar(25, "71257B", 0, 5e-12f, 1, 0, 1e10f),
};

namespace {
constexpr int32_t BoardIdModel(int32_t boardId) {
  // One unbroken run shifted by 3: board 8 gives model 5 and board 26 gives model 23.
  if (boardId >= 8 && boardId <= 26) return boardId - 3;
  // The last two boards break the run, with their models in reverse order: 27 gives 25 and 28
  // gives 24.
  if (boardId == 27) return 25;
  if (boardId == 28) return 24;
  return 0;
}
}  // namespace

// Each B(n) yields four consecutive entries, so 16 uses in steps of 4 fill all 64. B(24), for
// example, expands to models 21, 22, 23, 25, and B(28) to 24, 0, 0, 0.
const int32_t g_BoardIdToModel[kBoardIdCount] = {
#define B(n) BoardIdModel(n), BoardIdModel(n + 1), BoardIdModel(n + 2), BoardIdModel(n + 3)
    B(0),  B(4),  B(8),  B(12), B(16), B(20), B(24), B(28),
    B(32), B(36), B(40), B(44), B(48), B(52), B(56), B(60),
#undef B
};

int32_t ModelIdFromBoardId(int32_t boardId) {
  // Both bounds are tested before the array is touched; the never-read id 64 is the first value
  // the upper bound turns away, and it gets placeholder 0.
  if (boardId < 0 || boardId >= kBoardIdCount) return 0;
  return g_BoardIdToModel[boardId];
}
