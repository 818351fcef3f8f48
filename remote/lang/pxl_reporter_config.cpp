// The status model of this instrument: the register tree and the table that says, for every
// reportable code, what happens to the error queue and to the registers.
#include "remote/lang/pxl_reporter.h"

namespace {

// Describes, as constant data, what each reportable code does and how the status registers feed
// one another. A reported code is matched to an entry, the entry points to an action, and the
// action either names an error for the queue or a register bit to set. Register rows hold
// transition filters, parent, parent bit, own index and default enable, so a summary climbs from
// row to row until it reaches row 0. The exported handles are addresses of these rows, and the
// configuration record ties all tables together. Per-session values live in the reporter, so every
// session can share this data.
constexpr sPxlRegisterDef kRegisters[14] = {
    {0x0000, 0x0000, nullptr, 0, 0, 0x0020},           // STB
    {0xFFFF, 0x0000, &kRegisters[0], 0, 1, 0xFFFF},    // TER
    {0xFFFF, 0x0000, &kRegisters[0], 1, 2, 0xFFFF},    // UER
    {0xFFFF, 0x0000, &kRegisters[0], 2, 3, 0xFFFF},    // 3
    {0xFFFF, 0x0000, &kRegisters[0], 4, 4, 0xFFFF},    // 4
    {0x00FF, 0x0000, &kRegisters[0], 5, 5, 0x00FF},    // ESR
    {0xFFFF, 0x0000, &kRegisters[0], 7, 6, 0xFFFF},    // OPER
    {0xFFFF, 0x0000, &kRegisters[6], 0, 7, 0xFFFF},    // ADER
    {0xFFFF, 0x0000, &kRegisters[6], 5, 8, 0xFFFF},    // AER
    {0x0000, 0x0000, &kRegisters[6], 8, 9, 0x0000},    // 9
    {0x003F, 0x0000, &kRegisters[6], 9, 10, 0x003F},   // MTER
    {0x0000, 0x0000, &kRegisters[6], 10, 11, 0x0000},  // 11
    {0xFFFF, 0x0000, &kRegisters[6], 11, 12, 0xFFFF},  // ATER
    {0x000F, 0x0000, &kRegisters[6], 12, 13, 0x000F},  // OVLR
};

// Position must equal the index field of the row pointed to, because the configuration promises
// this list by index. Inserting a register in the middle means renumbering the index fields, the
// parent references and the exported handles together.
constexpr pxl_register kRegisterList[14] = {
    &kRegisters[0],  &kRegisters[1],  &kRegisters[2],  &kRegisters[3],  &kRegisters[4],
    &kRegisters[5],  &kRegisters[6],  &kRegisters[7],  &kRegisters[8],  &kRegisters[9],
    &kRegisters[10], &kRegisters[11], &kRegisters[12], &kRegisters[13],
};

// Error queued with the caller's explanatory text, without one, and an event bit set.
constexpr sPxlAction QueueText(int16_t number, const char* text) {
  // The initialiser is positional: next, kind, bit, number, text, catalog. A null next ends the
  // chain, so the code triggers this one action. The bit and catalog stay null because kind 3 uses
  // just the number and the text.
  return {nullptr, PXL_ACTION_QUEUE_TEXT, nullptr, number, text, nullptr};
}
constexpr sPxlAction Queue(int16_t number, const char* text) {
  // Differs from QueueText in the kind alone, which decides whether the caller's wording is kept.
  // Codes -45 and 22 both queue -222 "Data out of range", but the first can carry an explanatory
  // text and the second does not.
  return {nullptr, PXL_ACTION_QUEUE, nullptr, number, text, nullptr};
}
constexpr sPxlAction SetEvent(const sPxlBitRef* bit) {
  // Nothing is queued, so the number stays 0 and the text null. This table uses kinds 0, 3 and 5;
  // the condition and catalog kinds remain available to other configurations.
  return {nullptr, PXL_ACTION_SET_EVENT, bit, 0, nullptr, nullptr};
}

// Each reference pairs a bit number with the register that owns it. It needs static storage, since
// the actions below keep its address in constant expressions.
constexpr sPxlBitRef kBit_ADER_0 = {0, &kRegisters[7]};
constexpr sPxlBitRef kBit_AER_0 = {0, &kRegisters[8]};
constexpr sPxlBitRef kBit_ATER_0 = {0, &kRegisters[12]};
// In the IEEE 488.2 standard event register, bit 0 is operation complete. The register's default
// enable of 0x00FF lets it through to status byte bit 5.
constexpr sPxlBitRef kBit_ESR_0 = {0, &kRegisters[5]};
// This is a bit position, not a mask: 6 stands for 0x40, the user request bit of the standard
// event register.
constexpr sPxlBitRef kBit_ESR_6 = {6, &kRegisters[5]};
// Bit 7, mask 0x80, is the power-on bit and the highest one that the register's 0x00FF filter and
// enable cover.
constexpr sPxlBitRef kBit_ESR_7 = {7, &kRegisters[5]};
// The six mask test bits 0 to 5 together make 0x3F, exactly the default filter and enable of their
// register. A seventh bit would need both defaults widened, or its summary would stay masked.
constexpr sPxlBitRef kBit_MTER_0 = {0, &kRegisters[10]};
constexpr sPxlBitRef kBit_MTER_1 = {1, &kRegisters[10]};
constexpr sPxlBitRef kBit_MTER_2 = {2, &kRegisters[10]};
constexpr sPxlBitRef kBit_MTER_3 = {3, &kRegisters[10]};
constexpr sPxlBitRef kBit_MTER_4 = {4, &kRegisters[10]};
constexpr sPxlBitRef kBit_MTER_5 = {5, &kRegisters[10]};
// Bits 0 to 3 match the 0x000F filter and enable in the overload row. Any one of them can
// therefore raise the summary in operation status bit 12 under the defaults.
constexpr sPxlBitRef kBit_OVLR_0 = {0, &kRegisters[13]};
constexpr sPxlBitRef kBit_OVLR_1 = {1, &kRegisters[13]};
constexpr sPxlBitRef kBit_OVLR_2 = {2, &kRegisters[13]};
constexpr sPxlBitRef kBit_OVLR_3 = {3, &kRegisters[13]};
constexpr sPxlBitRef kBit_TER_0 = {0, &kRegisters[1]};

// Negative codes all use QueueText, so the reporter can attach details to them. The number is what
// the remote client reads, and several codes may share it: -88 and -5 both queue -321. Going back
// from a number to a code is therefore ambiguous.
constexpr sPxlAction kA_m88 = QueueText(-321, "Out of memory");
// Nine internal codes, from -84 down to -28 in magnitude, collapse into -310. The client sees the
// same error for all of them, so the explanatory text is what can tell them apart.
constexpr sPxlAction kA_m84 = QueueText(-310, "System error");
constexpr sPxlAction kA_m83 = QueueText(-310, "System error");
constexpr sPxlAction kA_m82 = QueueText(-310, "System error");
constexpr sPxlAction kA_m81 = QueueText(-310, "System error");
constexpr sPxlAction kA_m80 = QueueText(-310, "System error");
// Code -78 is also the fallback of pxl_reporter_code_of_number. Because it has an action of its
// own, an unknown number passed through that lookup and reported again appears as -310.
constexpr sPxlAction kA_m78 = QueueText(-310, "System error");
constexpr sPxlAction kA_m67 = QueueText(-120, "Numeric data error");
constexpr sPxlAction kA_m66 = QueueText(-272, "Macro execution error");
constexpr sPxlAction kA_m65 = QueueText(-104, "Data type error");
constexpr sPxlAction kA_m64 = QueueText(-100, "Command error");
constexpr sPxlAction kA_m59 = QueueText(-114, "Header suffix out of range");
constexpr sPxlAction kA_m58 = QueueText(-123, "Exponent too large");
constexpr sPxlAction kA_m57 = QueueText(-224, "Illegal parameter value");
constexpr sPxlAction kA_m56 = QueueText(-310, "System error");
constexpr sPxlAction kA_m54 = QueueText(-105, "GET not allowed");
constexpr sPxlAction kA_m53 = QueueText(-134, "Suffix too long");
constexpr sPxlAction kA_m52 = QueueText(-223, "Too much data");
constexpr sPxlAction kA_m50 = QueueText(-178, "Expression data not allowed");
constexpr sPxlAction kA_m49 = QueueText(-168, "Block data not allowed");
constexpr sPxlAction kA_m48 = QueueText(-158, "String data not allowed");
constexpr sPxlAction kA_m47 = QueueText(-148, "Character data not allowed");
constexpr sPxlAction kA_m46 = QueueText(-128, "Numeric data not allowed");
// The same number and text appear for code -11, so a client cannot separate the two by number. The
// internal codes stay distinct.
constexpr sPxlAction kA_m45 = QueueText(-222, "Data out of range");
constexpr sPxlAction kA_m43 = QueueText(-103, "Invalid separator");
constexpr sPxlAction kA_m42 = QueueText(-276, "Macro recursion error");
// Written out in full, but with the same fields as QueueText would give. A change to that helper
// has to be repeated here and in the other written-out actions for -34, -30 and -15.
constexpr sPxlAction kA_m41 = {
    nullptr, PXL_ACTION_QUEUE_TEXT, nullptr, -183, "Invalid inside macro definition", nullptr};
constexpr sPxlAction kA_m40 = QueueText(-310, "System error");
constexpr sPxlAction kA_m39 = QueueText(-101, "Invalid character");
constexpr sPxlAction kA_m38 = QueueText(-108, "Parameter not allowed");
constexpr sPxlAction kA_m37 = QueueText(-109, "Missing parameter");
constexpr sPxlAction kA_m36 = QueueText(-278, "Macro header not found");
constexpr sPxlAction kA_m35 = QueueText(-273, "Illegal macro label");
constexpr sPxlAction kA_m34 = {
    nullptr, PXL_ACTION_QUEUE_TEXT, nullptr, -277, "Macro redefinition not allowed", nullptr};
constexpr sPxlAction kA_m33 = QueueText(-113, "Undefined header");
constexpr sPxlAction kA_m32 = QueueText(-113, "Undefined header");
constexpr sPxlAction kA_m31 = QueueText(-131, "Invalid suffix");
constexpr sPxlAction kA_m30 = {
    nullptr, PXL_ACTION_QUEUE_TEXT, nullptr, -181, "Invalid outside macro definition", nullptr};
constexpr sPxlAction kA_m28 = QueueText(-310, "System error");
constexpr sPxlAction kA_m27 = QueueText(-224, "Illegal parameter value");
constexpr sPxlAction kA_m26 = QueueText(-171, "Invalid expression");
constexpr sPxlAction kA_m25 = QueueText(-171, "Invalid expression");
constexpr sPxlAction kA_m24 = QueueText(-170, "Expression error");
constexpr sPxlAction kA_m23 = QueueText(-124, "Too many digits");
constexpr sPxlAction kA_m22 = QueueText(-150, "String data error");
constexpr sPxlAction kA_m21 = QueueText(-151, "Invalid string data");
constexpr sPxlAction kA_m20 = QueueText(-121, "Invalid character in number");
constexpr sPxlAction kA_m19 = QueueText(-101, "Invalid character");
constexpr sPxlAction kA_m18 = QueueText(-161, "Invalid block data");
constexpr sPxlAction kA_m17 = QueueText(-121, "Invalid character in number");
constexpr sPxlAction kA_m16 = QueueText(-112, "Program mnemonic too long");
// The -4xx numbers are the SCPI query errors, which concern the exchange of queries and responses.
// Here they cover codes -15 to -12 and the general case -10.
constexpr sPxlAction kA_m15 = {
    nullptr, PXL_ACTION_QUEUE_TEXT, nullptr, -440, "Query UNTERMINATED after indefinite response",
    nullptr};
constexpr sPxlAction kA_m14 = QueueText(-430, "Query DEADLOCKED");
constexpr sPxlAction kA_m13 = QueueText(-410, "Query INTERRUPTED");
constexpr sPxlAction kA_m12 = QueueText(-420, "Query UNTERMINATED");
constexpr sPxlAction kA_m11 = QueueText(-222, "Data out of range");
constexpr sPxlAction kA_m10 = QueueText(-400, "Query error");
constexpr sPxlAction kA_m9 = QueueText(-138, "Suffix not allowed");
constexpr sPxlAction kA_m8 = QueueText(-200, "Execution error");
constexpr sPxlAction kA_m6 = QueueText(-102, "Syntax error");
constexpr sPxlAction kA_m5 = QueueText(-321, "Out of memory");
// Positive codes use Queue. Where the queued number is positive it equals the code, as 1 does
// here; positive numbers lie outside the negative range that SCPI reserves for its standard
// errors.
constexpr sPxlAction kA_p1 = Queue(1, "M1.Message");
constexpr sPxlAction kA_p6 = Queue(6, "M6.Message");
constexpr sPxlAction kA_p7 = Queue(7, "M7.Message");
constexpr sPxlAction kA_p8 = Queue(8, "M8.Message");
constexpr sPxlAction kA_p11 = Queue(11, "M11.Message");
constexpr sPxlAction kA_p15 = Queue(15, "M15.Message");
// Codes 22 and 24 give up their own numbers for the standard -222. Either one queues a record that
// looks the same to a client reading number and text.
constexpr sPxlAction kA_p22 = Queue(-222, "Data out of range");
constexpr sPxlAction kA_p24 = Queue(-222, "Data out of range");
constexpr sPxlAction kA_p25 = Queue(25, "M25.Message");
constexpr sPxlAction kA_p26 = Queue(26, "M26.Message");
constexpr sPxlAction kA_p28 = Queue(-220, "Parameter error");
constexpr sPxlAction kA_p30 = Queue(30, "M30.Message");
constexpr sPxlAction kA_p31 = Queue(31, "M31.Message");
constexpr sPxlAction kA_p38 = Queue(38, "M38.Message");
constexpr sPxlAction kA_p39 = Queue(39, "M39.Message");
constexpr sPxlAction kA_p40 = Queue(40, "M40.Message");
constexpr sPxlAction kA_p41 = Queue(41, "M41.Message");
constexpr sPxlAction kA_p50 = Queue(50, "M50.Message");
// The code and the queued number need not agree: code 53 is looked up in the table, yet the client
// receives -241. Callers must report 53, because -241 is not an entry code.
constexpr sPxlAction kA_p53 = Queue(-241, "Hardware missing");
constexpr sPxlAction kA_p58 = Queue(58, "M58.Message");
constexpr sPxlAction kA_p59 = Queue(59, "M59.Message");
constexpr sPxlAction kA_p68 = Queue(68, "M68.Message");
constexpr sPxlAction kA_p69 = Queue(-258, "Media protected");
constexpr sPxlAction kA_p72 = Queue(72, "M72.Message");
constexpr sPxlAction kA_p74 = Queue(74, "M74.Message");
constexpr sPxlAction kA_p79 = Queue(79, "M79.Message");
constexpr sPxlAction kA_p85 = Queue(85, "M85.Message");
constexpr sPxlAction kA_p88 = Queue(88, "M88.Message");
// The disk and file codes map to standard mass storage errors where one fits, such as 106 to -254.
// Neighbours such as 107 to 109 keep their own positive numbers.
constexpr sPxlAction kA_p102 = Queue(-250, "Low level disk error");
constexpr sPxlAction kA_p104 = Queue(-257, "File name error");
constexpr sPxlAction kA_p105 = Queue(-256, "File name not found");
constexpr sPxlAction kA_p106 = Queue(-254, "Media full");
constexpr sPxlAction kA_p107 = Queue(107, "M107.Message");
constexpr sPxlAction kA_p108 = Queue(108, "M108.Message");
constexpr sPxlAction kA_p109 = Queue(109, "M109.Message");
constexpr sPxlAction kA_p110 = Queue(-253, "Corrupt media");
constexpr sPxlAction kA_p111 = Queue(111, "M111.Message");
constexpr sPxlAction kA_p112 = Queue(112, "M112.Message");
constexpr sPxlAction kA_p113 = Queue(113, "M113.Message");
constexpr sPxlAction kA_p114 = Queue(-255, "Directory full");
constexpr sPxlAction kA_p115 = Queue(115, "M115.Message");
constexpr sPxlAction kA_p116 = Queue(116, "M116.Message");
constexpr sPxlAction kA_p120 = Queue(120, "M120.Message");
constexpr sPxlAction kA_p125 = Queue(125, "M125.Message");
constexpr sPxlAction kA_p126 = Queue(126, "M126.Message");
constexpr sPxlAction kA_p128 = Queue(128, "M128.Message");
constexpr sPxlAction kA_p129 = Queue(129, "M129.Message");
constexpr sPxlAction kA_p130 = Queue(130, "M130.Message");
constexpr sPxlAction kA_p136 = Queue(136, "M136.Message");
constexpr sPxlAction kA_p137 = Queue(-221, "Settings conflict");
constexpr sPxlAction kA_p140 = Queue(140, "M140.Message");
constexpr sPxlAction kA_p141 = Queue(141, "M141.Message");
constexpr sPxlAction kA_p143 = Queue(143, "M143.Message");
constexpr sPxlAction kA_p150 = Queue(150, "M150.Message");
constexpr sPxlAction kA_p159 = Queue(159, "M159.Message");
constexpr sPxlAction kA_p160 = Queue(160, "M160.Message");
constexpr sPxlAction kA_p161 = Queue(161, "M161.Message");
constexpr sPxlAction kA_p164 = Queue(164, "M164.Message");
constexpr sPxlAction kA_p165 = Queue(165, "M165.Message");
constexpr sPxlAction kA_p166 = Queue(166, "M166.Message");
constexpr sPxlAction kA_p167 = Queue(167, "M167.Message");
constexpr sPxlAction kA_p168 = Queue(168, "M168.Message");
constexpr sPxlAction kA_p169 = Queue(169, "M169.Message");
// Numbers in the -3xx range are device-specific errors in SCPI. Codes 198 and 199 are the last
// ones in the table that queue an error; the entries after them only set event bits.
constexpr sPxlAction kA_p198 = Queue(-301, "Impedance cannot be changed with this probe attached");
constexpr sPxlAction kA_p199 = {
    nullptr, PXL_ACTION_QUEUE, nullptr, -302, "Coupling cannot be changed with this probe attached",
    nullptr};
// From here on reporting a code leaves the error queue alone and marks an event. With default
// enables, code 295 sets auto trigger bit 0, whose summary goes to operation status bit 11 and
// from there to status byte bit 7.
constexpr sPxlAction kA_p295 = SetEvent(&kBit_ATER_0);
// The trigger register hangs directly below the status byte, so its summary reaches bit 0 without
// passing through operation status.
constexpr sPxlAction kA_p296 = SetEvent(&kBit_TER_0);
constexpr sPxlAction kA_p298 = SetEvent(&kBit_AER_0);
constexpr sPxlAction kA_p299 = SetEvent(&kBit_ESR_0);
constexpr sPxlAction kA_p300 = SetEvent(&kBit_ESR_6);
constexpr sPxlAction kA_p301 = SetEvent(&kBit_ESR_7);
// The order is crossed here: 312 sets bit 1 and 313 sets bit 0. Do not derive the bit from the
// code by subtraction.
constexpr sPxlAction kA_p312 = SetEvent(&kBit_MTER_1);
constexpr sPxlAction kA_p313 = SetEvent(&kBit_MTER_0);
constexpr sPxlAction kA_p319 = SetEvent(&kBit_OVLR_0);
constexpr sPxlAction kA_p320 = SetEvent(&kBit_OVLR_1);
constexpr sPxlAction kA_p321 = SetEvent(&kBit_OVLR_2);
constexpr sPxlAction kA_p322 = SetEvent(&kBit_OVLR_3);
// The other mask test bits continue at 323 to 326 for bits 2 to 5, apart from the first two, since
// 319 to 322 belong to the overload register.
constexpr sPxlAction kA_p323 = SetEvent(&kBit_MTER_2);
constexpr sPxlAction kA_p324 = SetEvent(&kBit_MTER_3);
constexpr sPxlAction kA_p325 = SetEvent(&kBit_MTER_4);
constexpr sPxlAction kA_p326 = SetEvent(&kBit_MTER_5);
constexpr sPxlAction kA_p327 = SetEvent(&kBit_ADER_0);

// An entry joins the code to its action; the action itself does not know which code led to it. In
// the names m stands for a negative code and p for a positive one, and the suffix must match both
// the code and the action.
constexpr sPxlErrorEntry kE_m88 = {-88, &kA_m88};
constexpr sPxlErrorEntry kE_m84 = {-84, &kA_m84};
constexpr sPxlErrorEntry kE_m83 = {-83, &kA_m83};
constexpr sPxlErrorEntry kE_m82 = {-82, &kA_m82};
constexpr sPxlErrorEntry kE_m81 = {-81, &kA_m81};
constexpr sPxlErrorEntry kE_m80 = {-80, &kA_m80};
constexpr sPxlErrorEntry kE_m78 = {-78, &kA_m78};
constexpr sPxlErrorEntry kE_m67 = {-67, &kA_m67};
constexpr sPxlErrorEntry kE_m66 = {-66, &kA_m66};
constexpr sPxlErrorEntry kE_m65 = {-65, &kA_m65};
constexpr sPxlErrorEntry kE_m64 = {-64, &kA_m64};
constexpr sPxlErrorEntry kE_m59 = {-59, &kA_m59};
constexpr sPxlErrorEntry kE_m58 = {-58, &kA_m58};
constexpr sPxlErrorEntry kE_m57 = {-57, &kA_m57};
constexpr sPxlErrorEntry kE_m56 = {-56, &kA_m56};
constexpr sPxlErrorEntry kE_m54 = {-54, &kA_m54};
constexpr sPxlErrorEntry kE_m53 = {-53, &kA_m53};
constexpr sPxlErrorEntry kE_m52 = {-52, &kA_m52};
constexpr sPxlErrorEntry kE_m50 = {-50, &kA_m50};
constexpr sPxlErrorEntry kE_m49 = {-49, &kA_m49};
constexpr sPxlErrorEntry kE_m48 = {-48, &kA_m48};
constexpr sPxlErrorEntry kE_m47 = {-47, &kA_m47};
constexpr sPxlErrorEntry kE_m46 = {-46, &kA_m46};
constexpr sPxlErrorEntry kE_m45 = {-45, &kA_m45};
constexpr sPxlErrorEntry kE_m43 = {-43, &kA_m43};
constexpr sPxlErrorEntry kE_m42 = {-42, &kA_m42};
constexpr sPxlErrorEntry kE_m41 = {-41, &kA_m41};
constexpr sPxlErrorEntry kE_m40 = {-40, &kA_m40};
constexpr sPxlErrorEntry kE_m39 = {-39, &kA_m39};
constexpr sPxlErrorEntry kE_m38 = {-38, &kA_m38};
constexpr sPxlErrorEntry kE_m37 = {-37, &kA_m37};
constexpr sPxlErrorEntry kE_m36 = {-36, &kA_m36};
constexpr sPxlErrorEntry kE_m35 = {-35, &kA_m35};
constexpr sPxlErrorEntry kE_m34 = {-34, &kA_m34};
constexpr sPxlErrorEntry kE_m33 = {-33, &kA_m33};
constexpr sPxlErrorEntry kE_m32 = {-32, &kA_m32};
constexpr sPxlErrorEntry kE_m31 = {-31, &kA_m31};
constexpr sPxlErrorEntry kE_m30 = {-30, &kA_m30};
constexpr sPxlErrorEntry kE_m28 = {-28, &kA_m28};
constexpr sPxlErrorEntry kE_m27 = {-27, &kA_m27};
constexpr sPxlErrorEntry kE_m26 = {-26, &kA_m26};
constexpr sPxlErrorEntry kE_m25 = {-25, &kA_m25};
constexpr sPxlErrorEntry kE_m24 = {-24, &kA_m24};
constexpr sPxlErrorEntry kE_m23 = {-23, &kA_m23};
constexpr sPxlErrorEntry kE_m22 = {-22, &kA_m22};
constexpr sPxlErrorEntry kE_m21 = {-21, &kA_m21};
constexpr sPxlErrorEntry kE_m20 = {-20, &kA_m20};
constexpr sPxlErrorEntry kE_m19 = {-19, &kA_m19};
constexpr sPxlErrorEntry kE_m18 = {-18, &kA_m18};
constexpr sPxlErrorEntry kE_m17 = {-17, &kA_m17};
constexpr sPxlErrorEntry kE_m16 = {-16, &kA_m16};
constexpr sPxlErrorEntry kE_m15 = {-15, &kA_m15};
constexpr sPxlErrorEntry kE_m14 = {-14, &kA_m14};
constexpr sPxlErrorEntry kE_m13 = {-13, &kA_m13};
constexpr sPxlErrorEntry kE_m12 = {-12, &kA_m12};
constexpr sPxlErrorEntry kE_m11 = {-11, &kA_m11};
constexpr sPxlErrorEntry kE_m10 = {-10, &kA_m10};
constexpr sPxlErrorEntry kE_m9 = {-9, &kA_m9};
constexpr sPxlErrorEntry kE_m8 = {-8, &kA_m8};
constexpr sPxlErrorEntry kE_m6 = {-6, &kA_m6};
constexpr sPxlErrorEntry kE_m5 = {-5, &kA_m5};
// There is no entry for code 0, nor for the gaps between the listed codes, so the table must not
// be indexed by code.
constexpr sPxlErrorEntry kE_p1 = {1, &kA_p1};
constexpr sPxlErrorEntry kE_p6 = {6, &kA_p6};
constexpr sPxlErrorEntry kE_p7 = {7, &kA_p7};
constexpr sPxlErrorEntry kE_p8 = {8, &kA_p8};
constexpr sPxlErrorEntry kE_p11 = {11, &kA_p11};
constexpr sPxlErrorEntry kE_p15 = {15, &kA_p15};
constexpr sPxlErrorEntry kE_p22 = {22, &kA_p22};
constexpr sPxlErrorEntry kE_p24 = {24, &kA_p24};
constexpr sPxlErrorEntry kE_p25 = {25, &kA_p25};
constexpr sPxlErrorEntry kE_p26 = {26, &kA_p26};
constexpr sPxlErrorEntry kE_p28 = {28, &kA_p28};
constexpr sPxlErrorEntry kE_p30 = {30, &kA_p30};
constexpr sPxlErrorEntry kE_p31 = {31, &kA_p31};
constexpr sPxlErrorEntry kE_p38 = {38, &kA_p38};
constexpr sPxlErrorEntry kE_p39 = {39, &kA_p39};
constexpr sPxlErrorEntry kE_p40 = {40, &kA_p40};
constexpr sPxlErrorEntry kE_p41 = {41, &kA_p41};
constexpr sPxlErrorEntry kE_p50 = {50, &kA_p50};
constexpr sPxlErrorEntry kE_p53 = {53, &kA_p53};
constexpr sPxlErrorEntry kE_p58 = {58, &kA_p58};
constexpr sPxlErrorEntry kE_p59 = {59, &kA_p59};
constexpr sPxlErrorEntry kE_p68 = {68, &kA_p68};
constexpr sPxlErrorEntry kE_p69 = {69, &kA_p69};
constexpr sPxlErrorEntry kE_p72 = {72, &kA_p72};
constexpr sPxlErrorEntry kE_p74 = {74, &kA_p74};
constexpr sPxlErrorEntry kE_p79 = {79, &kA_p79};
constexpr sPxlErrorEntry kE_p85 = {85, &kA_p85};
constexpr sPxlErrorEntry kE_p88 = {88, &kA_p88};
constexpr sPxlErrorEntry kE_p102 = {102, &kA_p102};
constexpr sPxlErrorEntry kE_p104 = {104, &kA_p104};
constexpr sPxlErrorEntry kE_p105 = {105, &kA_p105};
constexpr sPxlErrorEntry kE_p106 = {106, &kA_p106};
constexpr sPxlErrorEntry kE_p107 = {107, &kA_p107};
constexpr sPxlErrorEntry kE_p108 = {108, &kA_p108};
constexpr sPxlErrorEntry kE_p109 = {109, &kA_p109};
constexpr sPxlErrorEntry kE_p110 = {110, &kA_p110};
constexpr sPxlErrorEntry kE_p111 = {111, &kA_p111};
constexpr sPxlErrorEntry kE_p112 = {112, &kA_p112};
constexpr sPxlErrorEntry kE_p113 = {113, &kA_p113};
constexpr sPxlErrorEntry kE_p114 = {114, &kA_p114};
constexpr sPxlErrorEntry kE_p115 = {115, &kA_p115};
constexpr sPxlErrorEntry kE_p116 = {116, &kA_p116};
constexpr sPxlErrorEntry kE_p120 = {120, &kA_p120};
constexpr sPxlErrorEntry kE_p125 = {125, &kA_p125};
constexpr sPxlErrorEntry kE_p126 = {126, &kA_p126};
constexpr sPxlErrorEntry kE_p128 = {128, &kA_p128};
constexpr sPxlErrorEntry kE_p129 = {129, &kA_p129};
constexpr sPxlErrorEntry kE_p130 = {130, &kA_p130};
constexpr sPxlErrorEntry kE_p136 = {136, &kA_p136};
constexpr sPxlErrorEntry kE_p137 = {137, &kA_p137};
constexpr sPxlErrorEntry kE_p140 = {140, &kA_p140};
constexpr sPxlErrorEntry kE_p141 = {141, &kA_p141};
constexpr sPxlErrorEntry kE_p143 = {143, &kA_p143};
constexpr sPxlErrorEntry kE_p150 = {150, &kA_p150};
constexpr sPxlErrorEntry kE_p159 = {159, &kA_p159};
constexpr sPxlErrorEntry kE_p160 = {160, &kA_p160};
constexpr sPxlErrorEntry kE_p161 = {161, &kA_p161};
constexpr sPxlErrorEntry kE_p164 = {164, &kA_p164};
constexpr sPxlErrorEntry kE_p165 = {165, &kA_p165};
constexpr sPxlErrorEntry kE_p166 = {166, &kA_p166};
constexpr sPxlErrorEntry kE_p167 = {167, &kA_p167};
constexpr sPxlErrorEntry kE_p168 = {168, &kA_p168};
constexpr sPxlErrorEntry kE_p169 = {169, &kA_p169};
constexpr sPxlErrorEntry kE_p198 = {198, &kA_p198};
constexpr sPxlErrorEntry kE_p199 = {199, &kA_p199};
constexpr sPxlErrorEntry kE_p295 = {295, &kA_p295};
constexpr sPxlErrorEntry kE_p296 = {296, &kA_p296};
constexpr sPxlErrorEntry kE_p298 = {298, &kA_p298};
constexpr sPxlErrorEntry kE_p299 = {299, &kA_p299};
constexpr sPxlErrorEntry kE_p300 = {300, &kA_p300};
constexpr sPxlErrorEntry kE_p301 = {301, &kA_p301};
constexpr sPxlErrorEntry kE_p312 = {312, &kA_p312};
constexpr sPxlErrorEntry kE_p313 = {313, &kA_p313};
constexpr sPxlErrorEntry kE_p319 = {319, &kA_p319};
constexpr sPxlErrorEntry kE_p320 = {320, &kA_p320};
constexpr sPxlErrorEntry kE_p321 = {321, &kA_p321};
constexpr sPxlErrorEntry kE_p322 = {322, &kA_p322};
constexpr sPxlErrorEntry kE_p323 = {323, &kA_p323};
constexpr sPxlErrorEntry kE_p324 = {324, &kA_p324};
constexpr sPxlErrorEntry kE_p325 = {325, &kA_p325};
constexpr sPxlErrorEntry kE_p326 = {326, &kA_p326};
constexpr sPxlErrorEntry kE_p327 = {327, &kA_p327};

// Ascending order is required: the negative codes run from -88 to -5, then the positive ones from
// 1 to 327. A new code needs an action, an entry, its sorted place here, and a higher count both
// here and in kConfig. If the array size is raised without adding an element, the last pointer is
// null.
constexpr const sPxlErrorEntry* kEntries[143] = {
    &kE_m88,  &kE_m84,  &kE_m83,  &kE_m82,  &kE_m81,  &kE_m80,  &kE_m78,  &kE_m67,  &kE_m66,
    &kE_m65,  &kE_m64,  &kE_m59,  &kE_m58,  &kE_m57,  &kE_m56,  &kE_m54,  &kE_m53,  &kE_m52,
    &kE_m50,  &kE_m49,  &kE_m48,  &kE_m47,  &kE_m46,  &kE_m45,  &kE_m43,  &kE_m42,  &kE_m41,
    &kE_m40,  &kE_m39,  &kE_m38,  &kE_m37,  &kE_m36,  &kE_m35,  &kE_m34,  &kE_m33,  &kE_m32,
    &kE_m31,  &kE_m30,  &kE_m28,  &kE_m27,  &kE_m26,  &kE_m25,  &kE_m24,  &kE_m23,  &kE_m22,
    &kE_m21,  &kE_m20,  &kE_m19,  &kE_m18,  &kE_m17,  &kE_m16,  &kE_m15,  &kE_m14,  &kE_m13,
    &kE_m12,  &kE_m11,  &kE_m10,  &kE_m9,   &kE_m8,   &kE_m6,   &kE_m5,   &kE_p1,   &kE_p6,
    &kE_p7,   &kE_p8,   &kE_p11,  &kE_p15,  &kE_p22,  &kE_p24,  &kE_p25,  &kE_p26,  &kE_p28,
    &kE_p30,  &kE_p31,  &kE_p38,  &kE_p39,  &kE_p40,  &kE_p41,  &kE_p50,  &kE_p53,  &kE_p58,
    &kE_p59,  &kE_p68,  &kE_p69,  &kE_p72,  &kE_p74,  &kE_p79,  &kE_p85,  &kE_p88,  &kE_p102,
    &kE_p104, &kE_p105, &kE_p106, &kE_p107, &kE_p108, &kE_p109, &kE_p110, &kE_p111, &kE_p112,
    &kE_p113, &kE_p114, &kE_p115, &kE_p116, &kE_p120, &kE_p125, &kE_p126, &kE_p128, &kE_p129,
    &kE_p130, &kE_p136, &kE_p137, &kE_p140, &kE_p141, &kE_p143, &kE_p150, &kE_p159, &kE_p160,
    &kE_p161, &kE_p164, &kE_p165, &kE_p166, &kE_p167, &kE_p168, &kE_p169, &kE_p198, &kE_p199,
    &kE_p295, &kE_p296, &kE_p298, &kE_p299, &kE_p300, &kE_p301, &kE_p312, &kE_p313, &kE_p319,
    &kE_p320, &kE_p321, &kE_p322, &kE_p323, &kE_p324, &kE_p325, &kE_p326, &kE_p327,
};

// Widens the 16-bit version_value of the record it is given, so the result is never negative; for
// kConfig it is 312.
int32_t config_version(const sPxlReporterConfig* c) { return c->version_value; }
// The record has static storage and must not be released. The call changes nothing and returns the
// negative status -78 whatever record is passed.
pxl_status config_destroy(const sPxlReporterConfig*) { return -78; }

// The counts 143 and 14 must match the two arrays. Texts are cut to 80 characters and share a
// 512-byte ring: 30 queued errors with full texts would need 2400 bytes, so a queued record can
// end up without its text. The status byte and standard event handles must point into the same
// register list. The 1 makes queued errors drive status byte bit 2, which register 3 also feeds.
constexpr sPxlReporterConfig kConfig = {
    config_version, config_destroy, 143, kEntries, 80, 512, 30, 14, kRegisterList,
    &kRegisters[0], &kRegisters[5], 1,   312,
};

}  // namespace

// Hands out the address of the one static record. It stays valid for the whole run, and the caller
// does not own it.
const sPxlReporterConfig* pxl_standard_reporter_config() { return &kConfig; }

// Namespace-scope constants have internal linkage by default; the extern declarations in the
// header make these visible to other files. Their values are constant addresses, so they are ready
// before any dynamic initialisation runs. The default enable 0x0020 selects bit 5 alone, so by
// default only the standard event summary can request service.
const pxl_register PXL_REG_STB = &kRegisters[0];
const pxl_register PXL_REG_TER = &kRegisters[1];
const pxl_register PXL_REG_UER = &kRegisters[2];
const pxl_register PXL_REG_3 = &kRegisters[3];
const pxl_register PXL_REG_4 = &kRegisters[4];
const pxl_register PXL_REG_ESR = &kRegisters[5];
// No code in the table sets a bit here directly; the bits come from the summaries of the seven
// registers below it. Its own summary is status byte bit 7.
const pxl_register PXL_REG_OPER = &kRegisters[6];
const pxl_register PXL_REG_ADER = &kRegisters[7];
const pxl_register PXL_REG_AER = &kRegisters[8];
// Both filters and the enable default to zero, so no condition change is latched and no summary
// rises to operation status bit 8 until a session changes them.
const pxl_register PXL_REG_9 = &kRegisters[9];
const pxl_register PXL_REG_MTER = &kRegisters[10];
// Starts fully masked like register 9; its summary position is operation status bit 10.
const pxl_register PXL_REG_11 = &kRegisters[11];
const pxl_register PXL_REG_ATER = &kRegisters[12];
// The index here, as in each handle above, must follow the row order of kRegisters. A wrong index
// would still compile and would silently address another register.
const pxl_register PXL_REG_OVLR = &kRegisters[13];
