/*
 * Describes the chip's register window in two tables and gives access to it in two ways. Build
 * turns the declaration table into register, bit-field and RAM objects, bound either to a memory
 * window or to the simulator client, and the finders hand them out by kind and offset. The row
 * table serves direct access by row number, on which the self test is built. The hardware and
 * simulated maps each supply the byte and row access that the shared self test calls. Bit fields
 * of one register share a shadow held in the map, so the map must outlive the objects it hands
 * out.
 */
#include "hardware/memctl/quillon_regs.h"

#include <cstring>
#include <variant>

#include "hardware/memctl/quillon_sim_regs.h"

namespace {

// Each row starts with its byte offset and its width in bits. The position in the table is the row
// number that ReadReg and WriteReg take, and its parity picks the test pattern, so inserting a row
// renumbers and re-patterns those behind it. With fewer entries than kQuillonRegRows the rest
// would be zero rows at offset 0.
const sQuillonRegRow kRows[kQuillonRegRows] = {
    {0, 6, 1, 0, 0}, {1, 8, 1, 0, 0}, {2, 8, 1, 0, 0}, {3, 1, 1, 0, 0}, {4, 4, 1, 0, 0},
    {5, 5, 1, 0, 0}, {6, 1, 1, 0, 0}, {7, 8, 1, 0, 0}, {8, 32, 1, 0, 0}, {12, 32, 1, 0, 0},
    {16, 32, 1, 0, 0}, {20, 32, 1, 0, 0}, {24, 32, 1, 0, 0}, {28, 2, 1, 0, 0}, {29, 2, 1, 0, 0},
    {32, 32, 0, 1, 0}, {36, 1, 1, 0, 0}, {48, 1, 1, 0, 0}, {49, 8, 1, 0, 0}, {51, 7, 1, 0, 0},
    {52, 16, 1, 0, 0}, {54, 16, 1, 0, 0}, {56, 16, 1, 0, 0}, {58, 16, 1, 0, 0}, {60, 16, 1, 0, 0},
    {62, 16, 1, 0, 0}, {64, 16, 1, 0, 0}, {66, 16, 1, 0, 0}, {68, 16, 1, 0, 0}, {70, 16, 1, 0, 0},
    {72, 16, 1, 0, 0}, {74, 16, 1, 0, 0}, {79, 1, 1, 0, 0}, {80, 32, 0, 1, 0}, {87, 4, 0, 1, 0},
    {88, 11, 0, 1, 0}, {90, 11, 0, 1, 0}, {92, 28, 0, 1, 0}, {96, 28, 0, 1, 0},
    {100, 28, 0, 1, 0}, {104, 32, 0, 1, 0}, {110, 16, 0, 1, 0}, {112, 32, 0, 1, 0},
    {116, 2, 0, 1, 0}, {123, 3, 0, 0, 0}, {127, 3, 0, 0, 0}, {129, 3, 0, 0, 0}, {131, 3, 0, 0, 0},
    {133, 3, 0, 0, 0}, {135, 3, 0, 0, 0}, {137, 3, 0, 0, 0}, {139, 3, 0, 0, 0}, {141, 3, 0, 0, 0},
    {143, 3, 0, 0, 0}, {145, 3, 0, 0, 0}, {147, 3, 0, 0, 0}, {149, 3, 0, 0, 0}, {151, 3, 0, 0, 0},
    {153, 3, 0, 0, 0}, {155, 3, 0, 0, 0}, {157, 3, 0, 0, 0}, {159, 3, 0, 0, 0}, {161, 3, 0, 0, 0},
    {163, 3, 0, 0, 0}, {165, 3, 0, 0, 0}, {167, 3, 0, 0, 0}, {172, 4, 1, 0, 0}, {175, 0, 0, 0, 1},
    {176, 8, 1, 0, 0}, {177, 8, 1, 0, 0}, {178, 8, 1, 0, 0}, {179, 8, 1, 0, 0}, {180, 8, 1, 0, 0},
    {181, 8, 1, 0, 0}, {182, 8, 1, 0, 0}, {183, 8, 1, 0, 0}, {184, 8, 1, 0, 0}, {185, 8, 1, 0, 0},
    {186, 8, 1, 0, 0}, {187, 8, 1, 0, 0}, {188, 8, 1, 0, 0}, {189, 8, 1, 0, 0}, {190, 8, 1, 0, 0},
    {191, 8, 1, 0, 0}, {192, 32, 0, 1, 0}, {196, 32, 0, 1, 0}, {200, 32, 0, 1, 0},
    {204, 32, 0, 1, 0}, {208, 32, 0, 1, 0}, {212, 32, 0, 1, 0}, {216, 32, 0, 1, 0},
    {220, 32, 0, 1, 0}, {224, 32, 0, 1, 0}, {228, 32, 0, 1, 0}, {232, 32, 0, 1, 0},
    {236, 32, 0, 1, 0}, {240, 32, 0, 1, 0}, {244, 32, 0, 1, 0}, {248, 32, 0, 1, 0},
    {252, 32, 0, 1, 0}, {256, 18, 1, 0, 0}, {263, 2, 1, 0, 0}, {264, 8, 1, 0, 0},
    {265, 5, 1, 0, 0}, {266, 15, 1, 0, 0}, {268, 32, 1, 0, 0}, {272, 32, 1, 0, 0},
    {276, 28, 1, 0, 0}, {280, 6, 1, 0, 0}, {281, 5, 1, 0, 0}, {282, 8, 1, 0, 0},
    {283, 5, 1, 0, 0}, {284, 18, 1, 0, 0}, {288, 28, 1, 0, 0}, {292, 6, 0, 0, 0},
    {293, 7, 0, 0, 0}, {294, 8, 0, 0, 0}, {295, 3, 0, 0, 0}, {296, 4, 0, 0, 0}, {297, 8, 0, 0, 0},
    {298, 15, 0, 0, 0}, {304, 2, 1, 0, 0}, {319, 1, 0, 0, 0}, {323, 0, 0, 0, 1},
    {324, 3, 0, 0, 0}, {325, 0, 0, 0, 1}, {326, 5, 1, 0, 0}, {327, 3, 0, 0, 0}, {328, 8, 1, 0, 0},
    {329, 8, 1, 0, 0}, {331, 1, 0, 0, 0}, {332, 32, 1, 0, 0}, {336, 32, 1, 0, 0},
    {343, 8, 1, 0, 0}, {344, 32, 1, 0, 0}, {351, 8, 1, 0, 0}, {360, 32, 1, 0, 0},
    {367, 8, 1, 0, 0}, {368, 8, 0, 1, 0}, {369, 2, 0, 1, 0}, {376, 8, 0, 0, 0}, {377, 8, 0, 0, 0},
    {378, 8, 0, 0, 0}, {379, 8, 0, 0, 0}, {384, 11, 0, 0, 0}, {388, 28, 0, 0, 0},
    {392, 32, 0, 0, 0}, {396, 32, 0, 0, 0}, {400, 32, 0, 0, 0}, {404, 32, 0, 0, 0},
    {408, 32, 0, 0, 0}, {412, 32, 0, 0, 0}, {416, 32, 0, 0, 0}, {420, 32, 0, 0, 0},
    {424, 32, 0, 0, 0}, {428, 32, 0, 0, 0}, {432, 32, 0, 0, 0}, {436, 32, 0, 0, 0},
    {440, 32, 0, 0, 0}, {444, 32, 0, 0, 0}, {450, 1, 0, 0, 0}, {451, 5, 0, 0, 0},
    {452, 32, 0, 0, 0}, {456, 32, 0, 0, 0}, {460, 28, 0, 0, 0}, {467, 8, 0, 0, 1},
    {479, 0, 0, 0, 0}, {500, 32, 0, 1, 0}, {504, 16, 0, 1, 0}, {506, 16, 0, 1, 0},
    {508, 16, 0, 1, 0}, {510, 16, 0, 1, 0}, {512, 8, 0, 0, 0}, {513, 8, 0, 0, 0},
    {514, 1, 0, 0, 0}, {515, 1, 0, 0, 0}, {516, 3, 0, 0, 0}, {517, 1, 0, 0, 0}, {518, 1, 0, 0, 0},
    {519, 6, 0, 0, 0}, {523, 2, 0, 1, 0}, {527, 0, 0, 0, 1}, {531, 4, 0, 1, 0}, {535, 1, 0, 0, 0},
    {539, 1, 0, 0, 0}, {543, 8, 0, 0, 0}, {767, 0, 0, 0, 0},
};

// The kind selects the wrapper class in Build and is part of the key in the finders. A new kind
// needs a case in Build and an alternative in the variant of sObject; without the case its object
// holds a null pointer.
enum eKind : uint8_t {
  kLatch8, kLatch16, kLatch32, kReg8, kReg16, kReg32, kNoRd8, kNoRd16, kNoRd32, kRam,
};
// The objects in order: kind, chip offset, mask (RAM: word count), field shadow number.
struct sDecl {
  // The kind decides how the mask is read: the field's bits for a latch, the number of words for a
  // RAM, and nothing for a plain register, where it is 0.
  eKind kind;
  uint16_t offset;
  uint32_t mask;
  // Used by the 8-bit latches only, as an index into shadow8_. The 16-bit and 32-bit latches have
  // one shadow per width, whatever number stands here.
  uint8_t shadow;
};
// Latches on one offset must carry the same shadow number, else writing one field would put stale
// bits into its neighbours; the six fields at offset 0 all use shadow 0. The 16-bit latches all
// sit at offset 6 and the 32-bit ones at 384, because each width has a single shadow. RAM sizes
// count 16-bit words: 0x100 words at 1024 fill 512 bytes, up to the next RAM at 1536. An entry
// left out at the end would become an 8-bit latch with mask 0.
const sDecl kDecls[kQuillonRegObjects] = {
    {kLatch8, 0, 0x1, 0}, {kLatch8, 0, 0x2, 0}, {kLatch8, 0, 0x4, 0}, {kLatch8, 0, 0x8, 0},
    {kLatch8, 0, 0x10, 0}, {kLatch8, 0, 0x20, 0}, {kLatch8, 3, 0x1, 1}, {kLatch8, 4, 0x1, 2},
    {kLatch8, 4, 0x2, 2}, {kLatch8, 4, 0x4, 2}, {kLatch8, 4, 0x8, 2}, {kLatch16, 6, 0x1FE, 4},
    {kLatch16, 6, 0x1, 4}, {kLatch8, 264, 0xFC, 6}, {kLatch8, 264, 0x2, 6},
    {kLatch8, 264, 0x1, 6}, {kLatch8, 280, 0x1F, 7}, {kLatch8, 280, 0x20, 7},
    {kLatch8, 282, 0xF, 8}, {kLatch8, 282, 0x10, 8}, {kLatch8, 282, 0x20, 8},
    {kLatch8, 282, 0x40, 8}, {kLatch8, 282, 0x80, 8}, {kLatch8, 283, 0xF, 9},
    {kLatch8, 283, 0x10, 9}, {kLatch8, 48, 0x1, 10}, {kLatch8, 49, 0xF, 11},
    {kLatch8, 49, 0x40, 11}, {kLatch8, 49, 0x20, 11}, {kLatch8, 49, 0x10, 11},
    {kLatch8, 49, 0x80, 11}, {kLatch8, 51, 0x1, 12}, {kLatch8, 51, 0xE, 12},
    {kLatch8, 51, 0x70, 12}, {kLatch8, 51, 0x80, 12}, {kLatch8, 324, 0x3, 27},
    {kLatch8, 263, 0x3, 13}, {kLatch8, 292, 0x3, 14}, {kLatch8, 292, 0x3C, 14},
    {kLatch8, 293, 0x1F, 15}, {kLatch8, 293, 0x20, 15}, {kLatch8, 293, 0x40, 15},
    {kLatch8, 294, 0x1F, 16}, {kLatch8, 294, 0x20, 16}, {kLatch8, 294, 0x40, 16},
    {kLatch8, 294, 0x80, 16}, {kLatch8, 295, 0x7, 17}, {kLatch8, 331, 0x1, 18},
    {kLatch32, 384, 0x7, 20}, {kLatch32, 384, 0x8, 20}, {kLatch32, 384, 0x10, 20},
    {kLatch32, 384, 0x20, 20}, {kLatch32, 384, 0xC0, 20}, {kLatch32, 384, 0x100, 20},
    {kLatch32, 384, 0x200, 20}, {kLatch32, 384, 0x400, 20}, {kLatch8, 450, 0x1, 24},
    {kLatch8, 451, 0x1, 25}, {kLatch8, 451, 0x4, 25}, {kLatch8, 451, 0x8, 25},
    {kLatch8, 451, 0x10, 25}, {kLatch8, 304, 0x1, 26}, {kLatch8, 304, 0x2, 26},
    {kLatch8, 324, 0x4, 27}, {kLatch8, 516, 0x1, 28}, {kLatch8, 516, 0x2, 28},
    {kLatch8, 516, 0x4, 28}, {kLatch8, 512, 0xF, 29}, {kLatch8, 512, 0xF0, 29},
    {kLatch8, 513, 0xF, 30}, {kLatch8, 513, 0xF0, 30}, {kLatch8, 514, 0x1, 31},
    {kLatch8, 515, 0x1, 32}, {kLatch8, 517, 0x1, 33}, {kLatch8, 519, 0x1, 34},
    {kLatch8, 519, 0x2, 34}, {kLatch8, 519, 0x4, 34}, {kLatch8, 519, 0x8, 34},
    {kLatch8, 519, 0x10, 34}, {kLatch8, 79, 0x1, 35}, {kLatch8, 36, 0x1, 36},
    {kLatch8, 36, 0x2, 36}, {kReg16, 508, 0x0, 0}, {kReg16, 510, 0x0, 0}, {kNoRd8, 1, 0x0, 0},
    {kNoRd8, 2, 0x0, 0}, {kReg16, 504, 0x0, 0}, {kReg16, 506, 0x0, 0}, {kReg32, 32, 0x0, 0},
    {kNoRd32, 8, 0x0, 0}, {kNoRd32, 12, 0x0, 0}, {kNoRd32, 16, 0x0, 0}, {kNoRd32, 20, 0x0, 0},
    {kNoRd8, 5, 0x0, 0}, {kNoRd32, 24, 0x0, 0}, {kNoRd8, 28, 0x0, 0}, {kNoRd8, 29, 0x0, 0},
    {kNoRd8, 265, 0x0, 0}, {kNoRd16, 266, 0x0, 0}, {kNoRd32, 272, 0x0, 0}, {kNoRd32, 276, 0x0, 0},
    {kNoRd8, 281, 0x0, 0}, {kNoRd32, 268, 0x0, 0}, {kNoRd16, 52, 0x0, 0}, {kNoRd16, 54, 0x0, 0},
    {kNoRd16, 56, 0x0, 0}, {kNoRd16, 58, 0x0, 0}, {kNoRd16, 60, 0x0, 0}, {kNoRd16, 62, 0x0, 0},
    {kNoRd16, 64, 0x0, 0}, {kNoRd16, 66, 0x0, 0}, {kNoRd16, 68, 0x0, 0}, {kNoRd16, 70, 0x0, 0},
    {kNoRd16, 72, 0x0, 0}, {kNoRd16, 74, 0x0, 0}, {kReg32, 80, 0x0, 0}, {kReg8, 87, 0x0, 0},
    {kReg16, 88, 0x0, 0}, {kReg16, 90, 0x0, 0}, {kReg32, 92, 0x0, 0}, {kReg32, 96, 0x0, 0},
    {kReg32, 100, 0x0, 0}, {kReg16, 110, 0x0, 0}, {kReg32, 104, 0x0, 0}, {kReg32, 112, 0x0, 0},
    {kReg8, 116, 0x0, 0}, {kNoRd32, 332, 0x0, 0}, {kNoRd8, 343, 0x0, 0}, {kNoRd32, 336, 0x0, 0},
    {kNoRd8, 351, 0x0, 0}, {kNoRd32, 344, 0x0, 0}, {kNoRd8, 367, 0x0, 0}, {kNoRd32, 360, 0x0, 0},
    {kNoRd8, 325, 0x0, 0}, {kNoRd8, 326, 0x0, 0}, {kNoRd8, 327, 0x0, 0}, {kNoRd8, 172, 0x0, 0},
    {kNoRd8, 175, 0x0, 0}, {kNoRd8, 176, 0x0, 0}, {kNoRd8, 177, 0x0, 0}, {kNoRd8, 178, 0x0, 0},
    {kNoRd8, 179, 0x0, 0}, {kNoRd8, 180, 0x0, 0}, {kNoRd8, 181, 0x0, 0}, {kNoRd8, 182, 0x0, 0},
    {kNoRd8, 183, 0x0, 0}, {kNoRd8, 184, 0x0, 0}, {kNoRd8, 185, 0x0, 0}, {kNoRd8, 186, 0x0, 0},
    {kNoRd8, 187, 0x0, 0}, {kNoRd8, 188, 0x0, 0}, {kNoRd8, 189, 0x0, 0}, {kNoRd8, 190, 0x0, 0},
    {kNoRd8, 191, 0x0, 0}, {kReg32, 192, 0x0, 0}, {kReg32, 196, 0x0, 0}, {kReg32, 200, 0x0, 0},
    {kReg32, 204, 0x0, 0}, {kReg32, 208, 0x0, 0}, {kReg32, 212, 0x0, 0}, {kReg32, 216, 0x0, 0},
    {kReg32, 220, 0x0, 0}, {kReg32, 224, 0x0, 0}, {kReg32, 228, 0x0, 0}, {kReg32, 232, 0x0, 0},
    {kReg32, 236, 0x0, 0}, {kReg32, 240, 0x0, 0}, {kReg32, 244, 0x0, 0}, {kReg32, 248, 0x0, 0},
    {kReg32, 252, 0x0, 0}, {kNoRd32, 256, 0x0, 0}, {kNoRd32, 284, 0x0, 0}, {kNoRd32, 288, 0x0, 0},
    {kNoRd8, 296, 0x0, 0}, {kNoRd8, 297, 0x0, 0}, {kNoRd16, 298, 0x0, 0}, {kNoRd8, 323, 0x0, 0},
    {kReg8, 369, 0x0, 0}, {kReg32, 384, 0x0, 0}, {kNoRd32, 388, 0x0, 0}, {kReg32, 392, 0x0, 0},
    {kReg32, 396, 0x0, 0}, {kReg32, 400, 0x0, 0}, {kReg32, 404, 0x0, 0}, {kReg32, 408, 0x0, 0},
    {kReg32, 412, 0x0, 0}, {kReg32, 416, 0x0, 0}, {kReg32, 420, 0x0, 0}, {kReg32, 424, 0x0, 0},
    {kReg32, 428, 0x0, 0}, {kReg32, 432, 0x0, 0}, {kReg32, 436, 0x0, 0}, {kReg32, 440, 0x0, 0},
    {kReg32, 444, 0x0, 0}, {kNoRd8, 467, 0x0, 0}, {kNoRd8, 535, 0x0, 0}, {kNoRd8, 539, 0x0, 0},
    {kNoRd32, 452, 0x0, 0}, {kNoRd32, 456, 0x0, 0}, {kReg32, 460, 0x0, 0}, {kNoRd8, 543, 0x0, 0},
    {kNoRd8, 328, 0x0, 0}, {kNoRd8, 329, 0x0, 0}, {kReg8, 368, 0x0, 0}, {kReg8, 523, 0x0, 0},
    {kNoRd8, 527, 0x0, 0}, {kReg8, 376, 0x0, 0}, {kReg8, 377, 0x0, 0}, {kNoRd8, 378, 0x0, 0},
    {kNoRd8, 379, 0x0, 0}, {kNoRd8, 123, 0x0, 0}, {kNoRd8, 127, 0x0, 0}, {kNoRd8, 129, 0x0, 0},
    {kNoRd8, 131, 0x0, 0}, {kNoRd8, 133, 0x0, 0}, {kNoRd8, 135, 0x0, 0}, {kNoRd8, 137, 0x0, 0},
    {kNoRd8, 139, 0x0, 0}, {kNoRd8, 141, 0x0, 0}, {kNoRd8, 143, 0x0, 0}, {kNoRd8, 145, 0x0, 0},
    {kNoRd8, 147, 0x0, 0}, {kNoRd8, 149, 0x0, 0}, {kNoRd8, 151, 0x0, 0}, {kNoRd8, 153, 0x0, 0},
    {kNoRd8, 155, 0x0, 0}, {kNoRd8, 157, 0x0, 0}, {kNoRd8, 159, 0x0, 0}, {kNoRd8, 161, 0x0, 0},
    {kNoRd8, 163, 0x0, 0}, {kNoRd8, 165, 0x0, 0}, {kNoRd8, 167, 0x0, 0}, {kReg8, 518, 0x0, 0},
    {kReg8, 519, 0x0, 0}, {kReg8, 531, 0x0, 0}, {kReg8, 479, 0x0, 0}, {kReg8, 767, 0x0, 0},
    {kRam, 1024, 0x100, 0}, {kRam, 1536, 0x100, 0}, {kRam, 768, 0x10, 0}, {kRam, 800, 0x10, 0},
    {kRam, 832, 0x10, 0}, {kRam, 864, 0x10, 0}, {kRam, 896, 0x10, 0}, {kRam, 928, 0x10, 0},
    {kRam, 960, 0x10, 0}, {kRam, 992, 0x10, 0},
};

template <class T>
T Pattern(int32_t row, uint32_t widthBits) {
  // Even and odd rows get opposite bits, so neighbouring rows of equal width never expect the same
  // value. At width 6 an even row gets 0x2A and an odd one 0x15.
  const uint32_t p = (row % 2 == 0) ? 0xAAAAAAAAu : 0x55555555u;
  // Width 32 is handled apart, since shifting a 32-bit value by 32 is undefined.
  const uint32_t mask = widthBits >= 32 ? 0xFFFFFFFFu : (1u << widthBits) - 1u;
  return static_cast<T>(p & mask);
}

// count bytes from offset lie inside the window (and count is not 0).
bool InWindow(uint32_t offset, uint32_t count) {
  // Subtracting from the window size, after the offset is known to be inside, avoids the wrap that
  // offset + count could have.
  return count != 0 && offset < kQuillonWindowBytes && count <= kQuillonWindowBytes - offset;
}

}  // namespace

// The bounds check for row numbers: ReadReg and WriteReg rely on the null to refuse a bad row.
const sQuillonRegRow* QuillonRegRow(int32_t row) {
  return row >= 0 && row < kQuillonRegRows ? &kRows[row] : nullptr;
}

// Rounds a width up to an access size: 11 bits take 2 bytes, 28 bits take 4, and the rows of width
// 0 take 1.
uint32_t QuillonAccessBytes(uint32_t widthBits) {
  return widthBits <= 8 ? 1 : widthBits <= 16 ? 2 : 4;
}

// Gives each slot its own 256 MB range of simulator addresses: slot 0 starts at 0x10000000, slot 5
// at 0x60000000.
uint32_t QuillonSimBase(int32_t slot) { return static_cast<uint32_t>(slot + 1) * 0x10000000u; }

// Reads through the pointer directly, so the window must be mapped. The XOR with 3 is the same
// byte-lane swap that Host applies to single bytes.
uint8_t GetChipIdByte(volatile const void* mappedBase) {
  const auto* p = static_cast<volatile const uint8_t*>(mappedBase) + (kQuillonChipIdOffset ^ 3u);
  return plat::mmio::Load(p);
}

// Ids 2 to 6 become 1 to 5; any other id gives 0, so 0 also stands for an unknown chip.
int32_t GetChipIdIndex(volatile const void* mappedBase) {
  const uint8_t id = GetChipIdByte(mappedBase);
  return id >= 2 && id <= 6 ? id - 1 : 0;
}

// ---- the objects

// One register object of whichever kind its declaration gives.
struct cQuillonHwObjs::sObject {
  eKind kind;
  uint32_t offset;
  // Kept for the field finders, which tell latches on the same offset apart by it.
  uint32_t mask;
  // Owns the object through a pointer to its hardware class. Simulated variants are stored under
  // that same base type, so callers use one interface for both maps.
  std::variant<std::unique_ptr<cHwReg<u8>>, std::unique_ptr<cHwReg<u16>>,
               std::unique_ptr<cHwReg<u32>>, std::unique_ptr<cHwRegNoRd<u8>>,
               std::unique_ptr<cHwRegNoRd<u16>>, std::unique_ptr<cHwRegNoRd<u32>>,
               std::unique_ptr<cLatchBits<u8>>, std::unique_ptr<cLatchBits<u16>>,
               std::unique_ptr<cLatchBits<u32>>, std::unique_ptr<cHwRamNoRd<u16>>>
      reg;

  template <class T>
  T* As() const {
    // Asking for a type other than the one held gives null instead of a wrong cast.
    const auto* held = std::get_if<std::unique_ptr<T>>(&reg);
    return held ? held->get() : nullptr;
  }
};

// Defined here because destroying objects_ needs the complete sObject, which only this source has.
cQuillonHwObjs::~cQuillonHwObjs() = default;

// Builds the objects in table order. A client selects the simulated classes and simBase; without
// one the objects work on the window. Pointers that the finders gave out earlier are dead after
// the clear, so whoever holds them must look them up again.
void cQuillonHwObjs::Build(volatile uint8_t* window, cQuillonSimClient* client, uint32_t simBase) {
  objects_.clear();
  objects_.reserve(kQuillonRegObjects);
  for (const sDecl& d : kDecls) {
    sObject& o = objects_.emplace_back();
    o.kind = d.kind;
    o.offset = d.offset;
    o.mask = d.mask;
    // The simulated map passes no window, and no offset may be added to a null pointer.
    volatile uint8_t* at = window ? window + d.offset : nullptr;
    const uint32_t sim = simBase + d.offset;
    switch (d.kind) {
      case kLatch8:
        // Both variants get the address of the shared shadow inside this map, so a field write can
        // merge its bits with those of its neighbours, and the map must stay where it is while the
        // objects are in use.
        if (client)
          o.reg = std::unique_ptr<cLatchBits<u8>>(
              std::make_unique<cLatchSim<u8>>(sim, &shadow8_[d.shadow], d.mask, client));
        else
          o.reg = std::make_unique<cLatchBits<u8>>(at, &shadow8_[d.shadow], d.mask, 1);
        break;
      case kLatch16:
        if (client)
          o.reg = std::unique_ptr<cLatchBits<u16>>(
              std::make_unique<cLatchSim<u16>>(sim, &shadow16_, d.mask, client));
        else
          o.reg = std::make_unique<cLatchBits<u16>>(at, &shadow16_, d.mask, 1);
        break;
      case kLatch32:
        if (client)
          o.reg = std::unique_ptr<cLatchBits<u32>>(
              std::make_unique<cLatchSim<u32>>(sim, &shadow32_, d.mask, client));
        else
          o.reg = std::make_unique<cLatchBits<u32>>(at, &shadow32_, d.mask, 1);
        break;
// One case per plain register kind. The simulated object is converted to a pointer of its hardware
// base first, which selects the variant alternative that As later asks for.
#define VANTOR_QUILLON_REG(kind, T, Sim, Hw)                                           \
  case kind:                                                                          \
    if (client)                                                                       \
      o.reg = std::unique_ptr<Hw<T>>(std::make_unique<Sim<T>>(sim, client));          \
    else                                                                              \
      o.reg = std::make_unique<Hw<T>>(at, 1);                                         \
    break;
        VANTOR_QUILLON_REG(kReg8, u8, cHwRegSim, cHwReg)
        VANTOR_QUILLON_REG(kReg16, u16, cHwRegSim, cHwReg)
        VANTOR_QUILLON_REG(kReg32, u32, cHwRegSim, cHwReg)
        VANTOR_QUILLON_REG(kNoRd8, u8, cHwRegNoRdSim, cHwRegNoRd)
        VANTOR_QUILLON_REG(kNoRd16, u16, cHwRegNoRdSim, cHwRegNoRd)
        VANTOR_QUILLON_REG(kNoRd32, u32, cHwRegNoRdSim, cHwRegNoRd)
#undef VANTOR_QUILLON_REG
      case kRam:
        // For a RAM the mask carries the word count. The final 1 on the hardware side turns on the
        // half-word swap, so word 0 lies at byte 2 of the window and word 1 at byte 0.
        if (client)
          o.reg = std::unique_ptr<cHwRamNoRd<u16>>(
              std::make_unique<cHwRamNoRdSim>(sim, d.mask, client));
        else
          o.reg = std::make_unique<cHwRamNoRd<u16>>(at, d.mask, 1);
        break;
    }
  }
}

// A linear search that returns the first object of the kind at the offset, or null. The kind
// matters: offset 384 is declared both as a 32-bit register and as eight latches, and Reg8(1) is
// null because offset 1 is declared as kNoRd8 only.
#define VANTOR_QUILLON_FIND(Name, Type, K)                            \
  Type* cQuillonHwObjs::Name(uint32_t offset) const {                 \
    for (const sObject& o : objects_)                                  \
      if (o.kind == K && o.offset == offset) return o.As<Type>();      \
    return nullptr;                                               \
  }
VANTOR_QUILLON_FIND(Reg8, cHwReg<u8>, kReg8)
VANTOR_QUILLON_FIND(Reg16, cHwReg<u16>, kReg16)
VANTOR_QUILLON_FIND(Reg32, cHwReg<u32>, kReg32)
VANTOR_QUILLON_FIND(NoRd8, cHwRegNoRd<u8>, kNoRd8)
VANTOR_QUILLON_FIND(NoRd16, cHwRegNoRd<u16>, kNoRd16)
VANTOR_QUILLON_FIND(NoRd32, cHwRegNoRd<u32>, kNoRd32)
VANTOR_QUILLON_FIND(Ram, cHwRamNoRd<u16>, kRam)
#undef VANTOR_QUILLON_FIND

#define VANTOR_QUILLON_FIND_FIELD(Name, T, K)                                            \
  cLatchBits<T>* cQuillonHwObjs::Name(uint32_t offset, T mask) const {                   \
    for (const sObject& o : objects_)                                                     \
      if (o.kind == K && o.offset == offset && o.mask == mask) return o.As<cLatchBits<T>>(); \
    return nullptr;                                                                       \
  }
VANTOR_QUILLON_FIND_FIELD(Latch8, u8, kLatch8)
VANTOR_QUILLON_FIND_FIELD(Latch16, u16, kLatch16)
VANTOR_QUILLON_FIND_FIELD(Latch32, u32, kLatch32)
#undef VANTOR_QUILLON_FIND_FIELD

void cQuillonHwObjs::SetLast(uint32_t bytes, uintptr_t address) {
  (bytes == 1 ? last8_ : bytes == 2 ? last16_ : last32_) = address;
}

// ---- self test

void cQuillonHwObjs::Record(int32_t row, uint32_t expected, uint32_t read, bool* ok, bool* stop) {
  // Each mismatch overwrites the one before, so after a run the record describes the last one
  // found. In the byte pass the two values are single bytes.
  mismatch_.row = row;
  mismatch_.expected = expected;
  mismatch_.read = read;
  *ok = false;
  // The limit was already passed in an earlier run: stop at once and leave the count as it is.
  if (mismatch_.count > 10) {
    *stop = true;
    return;
  }
  // Ten mismatches are tolerated; the eleventh raises the count to 11 and ends the search.
  if (++mismatch_.count > 10) *stop = true;
}

// Saves the tested rows, fills them with patterns, checks them first as whole registers and then
// byte by byte, and puts the saved values back. It goes through ReadReg, WriteReg and ReadBytes,
// so the same test runs on hardware and simulated maps.
bool cQuillonHwObjs::TestRegisters() {
  // A count above 10 survives into the next run, which then ends at its first mismatch and skips
  // the byte pass.
  if (mismatch_.count <= 10) mismatch_.count = 0;
  uint32_t saved[kQuillonRegRows] = {};
  // Saving is finished before the first pattern is written, so no saved value can be a pattern. A
  // row that cannot be read keeps 0.
  for (int32_t r = 0; r < kQuillonRegRows; ++r)
    if (kRows[r].tested) ReadReg(r, &saved[r]);
  // All patterns are written before any is read back, so a write that spills into another register
  // can show up there.
  for (int32_t r = 0; r < kQuillonRegRows; ++r)
    if (kRows[r].tested) WriteReg(r, Pattern<uint32_t>(r, kRows[r].width), 1);
  bool ok = true, stop = false;
  for (int32_t r = 0; r < kQuillonRegRows && !stop; ++r) {
    if (!kRows[r].tested) continue;
    uint32_t v = 0;
    ReadReg(r, &v);
    const uint32_t p = Pattern<uint32_t>(r, kRows[r].width);
    // ReadReg does not mask its result, so bits above the row's width must read as 0 for the row
    // to pass.
    if (v != p) Record(r, p, v, &ok, &stop);
  }
  // Left out when the first pass hit the limit, whether in this run or an earlier one.
  for (int32_t r = 0; r < kQuillonRegRows && !stop && mismatch_.count <= 10; ++r) {
    if (!kRows[r].tested) continue;
    const uint32_t n = QuillonAccessBytes(kRows[r].width);
    const uint32_t p = Pattern<uint32_t>(r, kRows[r].width);
    for (uint32_t m = 0; m < n && !stop; ++m) {
      uint8_t b = 0;
      ReadBytes(kRows[r].offset + m, &b, 1);
      // The lowest offset holds the most significant byte. An even row of 28 bits expects
      // 0x0AAAAAAA, hence 0x0A at its first offset and 0xAA at the other three.
      const uint8_t want = static_cast<uint8_t>(p >> (8 * (n - 1 - m)));
      if (b != want) Record(r, want, b, &ok, &stop);
    }
  }
  // Runs after an early stop too, because the loops above only end and never return; otherwise
  // patterns would stay in the registers. Bank argument 1 selects the plain offsets.
  for (int32_t r = 0; r < kQuillonRegRows; ++r)
    if (kRows[r].tested) WriteReg(r, saved[r], 1);
  return ok;
}

// ---- hardware map

cHwQuillonHwObjs::cHwQuillonHwObjs(volatile void* base, bool mapped) : mapped_(mapped && base) {
  // A null base counts as not mapped, whatever the caller says, and leads to the private image.
  if (mapped_) {
    window_ = static_cast<volatile uint8_t*>(base);
  } else {
    // Without hardware the registers live in this zeroed memory, so they read back what was last
    // stored.
    image_ = std::make_unique<uint8_t[]>(kQuillonWindowBytes);
    std::memset(image_.get(), 0, kQuillonWindowBytes);
    window_ = image_.get();
  }
  // On a 64-bit host this keeps only the low half of the address; the accesses below go through
  // window_ instead.
  base_ = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window_));
  // The null client makes Build choose the hardware classes; the simulator base is then unused.
  Build(window_, nullptr, 0);
  SetLast(1, reinterpret_cast<uintptr_t>(window_));
  SetLast(2, reinterpret_cast<uintptr_t>(window_));
  SetLast(4, reinterpret_cast<uintptr_t>(window_));
}

cHwQuillonHwObjs::~cHwQuillonHwObjs() = default;

// Translates a chip offset into a host address. The chip puts the most significant byte at the
// lowest offset of a 32-bit word, so bytes are swapped by 3 and half-words by 2: byte 5 is found
// at 6, half-word 54 at 52, and word 8 stays at 8. The offset must be a multiple of the access
// size.
volatile uint8_t* cHwQuillonHwObjs::Host(uint32_t offset, uint32_t bytes) const {
  const uint32_t lane = bytes == 1 ? 3u : bytes == 2 ? 2u : 0u;
  return window_ + (offset ^ lane);
}

// Refuses a null buffer, a count of 0 or a range that leaves the window before touching anything.
bool cHwQuillonHwObjs::ReadBytes(uint32_t offset, uint8_t* buffer, uint32_t count) {
  if (!buffer || !InWindow(offset, count)) return false;
  for (uint32_t k = 0; k < count; ++k) {
    // The swap is applied to each byte on its own, so a range may cross word borders: offsets 2 to
    // 5 are read from host bytes 1, 0, 7 and 6.
    volatile uint8_t* p = Host(offset + k, 1);
    SetLast(1, reinterpret_cast<uintptr_t>(p));
    buffer[k] = plat::mmio::Load(p);
  }
  return true;
}

// Stores the same value at each of the count offsets, one byte access at a time; it does not copy
// a buffer.
bool cHwQuillonHwObjs::WriteBytes(uint32_t offset, uint8_t value, uint32_t count) {
  if (!InWindow(offset, count)) return false;
  for (uint32_t k = 0; k < count; ++k) {
    volatile uint8_t* p = Host(offset + k, 1);
    SetLast(1, reinterpret_cast<uintptr_t>(p));
    plat::mmio::Store(p, value);
  }
  return true;
}

bool cHwQuillonHwObjs::ReadReg(int32_t row, uint32_t* value) {
  const sQuillonRegRow* r = QuillonRegRow(row);
  // On refusal the caller's value stays untouched, which is why the self test starts its variables
  // at 0.
  if (!r || r->notReadable || !value) return false;
  const uint32_t n = QuillonAccessBytes(r->width);
  volatile uint8_t* p = Host(r->offset, n);
  SetLast(n, reinterpret_cast<uintptr_t>(p));
  // One load of the full access size, so a wide register is never put together from separate
  // reads.
  if (n == 1) *value = plat::mmio::Load(p);
  else if (n == 2) *value = plat::mmio::Load(reinterpret_cast<volatile uint16_t*>(p));
  else *value = plat::mmio::Load(reinterpret_cast<volatile uint32_t*>(p));
  return true;
}

// Stores straight into the window and bypasses the register objects, whose shadows keep their old
// value. Code that later writes through such an object sends that shadow's bits again.
bool cHwQuillonHwObjs::WriteReg(int32_t row, uint32_t value, int32_t activeBank) {
  const sQuillonRegRow* r = QuillonRegRow(row);
  if (!r || r->notWritable) return false;
  const uint32_t n = QuillonAccessBytes(r->width);
  // Bank 0 moves the access to the second bank; any other number uses the row's own offset.
  volatile uint8_t* p = Host(r->offset + (activeBank == 0 ? kQuillonSecondBank : 0), n);
  SetLast(n, reinterpret_cast<uintptr_t>(p));
  // The value is cut to the access size: 0x1FF written to a one-byte row stores 0xFF.
  if (n == 1) plat::mmio::Store(p, static_cast<uint8_t>(value));
  else if (n == 2) plat::mmio::Store(reinterpret_cast<volatile uint16_t*>(p), static_cast<uint16_t>(value));
  else plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(p), value);
  return true;
}

// ---- simulated map

cSimQuillonHwObjs::cSimQuillonHwObjs(uint32_t simBase, cQuillonSimClient* client)
    : client_(client) {
  base_ = simBase;
  // The client must not be null: Build would then pick the hardware classes over a null window. It
  // is used on every later access, so it must outlive this map.
  Build(nullptr, client, simBase);
  SetLast(1, simBase);
  SetLast(2, simBase);
  SetLast(4, simBase);
}

cSimQuillonHwObjs::~cSimQuillonHwObjs() = default;

bool cSimQuillonHwObjs::ReadBytes(uint32_t offset, uint8_t* buffer, uint32_t count) {
  if (!buffer || !InWindow(offset, count)) return false;
  // One client request per byte at the plain chip offset. There is no lane swap here, unlike in
  // Host.
  for (uint32_t k = 0; k < count; ++k)
    buffer[k] = static_cast<uint8_t>(client_->ReadRegister(1, base_ + offset + k));
  return true;
}

bool cSimQuillonHwObjs::WriteBytes(uint32_t offset, uint8_t value, uint32_t count) {
  if (!InWindow(offset, count)) return false;
  // The range was checked as a whole, so either every byte is requested or none is.
  for (uint32_t k = 0; k < count; ++k) client_->WriteRegister(1, base_ + offset + k, value);
  return true;
}

// Asks for the whole register in one request of its access size, under the same refusals as the
// hardware map.
bool cSimQuillonHwObjs::ReadReg(int32_t row, uint32_t* value) {
  const sQuillonRegRow* r = QuillonRegRow(row);
  if (!r || r->notReadable || !value) return false;
  *value = client_->ReadRegister(QuillonAccessBytes(r->width), base_ + r->offset);
  return true;
}

bool cSimQuillonHwObjs::WriteReg(int32_t row, uint32_t value, int32_t activeBank) {
  const sQuillonRegRow* r = QuillonRegRow(row);
  if (!r || r->notWritable) return false;
  // The value goes to the client uncut, along with the access size; the bank rule is that of the
  // hardware map.
  client_->WriteRegister(QuillonAccessBytes(r->width),
                         base_ + r->offset + (activeBank == 0 ? kQuillonSecondBank : 0), value);
  return true;
}

// Passed straight to the client; no register or shadow of this map changes.
void cSimQuillonHwObjs::SetTwoChannel(int32_t slot, int32_t on) { client_->SetTwoChannel(slot, on); }

void cSimQuillonHwObjs::StepStimulus() { client_->StepTrigger(); }
