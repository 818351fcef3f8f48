/*
 * Keeps a working table of keyword pointers that starts as a copy of a constant master table and
 * can be changed slot by slot. ResetRemoteEnumKeywords fills it and must run before the first
 * lookup, since until then the slots hold null unless SetRemoteEnumKeyword has filled them.
 * RemoteEnumKeywordSlot hands out the address of a slot rather than its text, so a holder of that
 * address sees later changes. The functions share the table without a lock, so callers must not
 * change it while another thread reads it.
 */
#include "remote/enum_keywords.h"

namespace {

// Entries 0-457 of the master table, by index.
const char* const kMasterKeywords[kEnumKeywordsUsed] = {
    " ", "CMOS25", "CMOS33", "CMOS50", "AUTO", "BINary", "DECimal", "HEX", "NONE", "OCTal",
    "SIGNed", "CHANnel1", "CHANnel2", "CHANnel3", "CHANnel4", "CGRade", "LARGe", "MEDium", "SMALl",
    "ECL", "FORever", "FUNCtion1", "FUNCtion2", "FUNCtion3", "FUNCtion4", "HISTogram",
    "HORizontal", "LINear", "LOGarithmic", "MANual", "MANual", "WMEMory1", "WMEMory2", "WMEMory3",
    "WMEMory4", "0", "OFF", "OFFSet", "1", "ON", "PECL", "SAMPles", "SINGle", "TRIGgered", "TTL",
    "USER", "VERTical", "WAVeform", "WAVeforms", "525", "625", "875", "SOURce", "NEGative",
    "POSitive", "POLarity", "trigger on", "edge number", "RISing", "FALLing", "EITHer", "GT", "LT",
    "CHANnel1", "CHANnel2", "CHANnel3", "CHANnel4", "HIGH", "LOW", "DONTcare", "RISing", "FALLing",
    "RUNT", "SETup", "TRANsition", "PWIDth", "SETup", "HOLD", "SHOLd", "VOLT", "WATT", "AMPere",
    "OHM", "SECond", "REFLection", "GAIN", "DECibel", "CELSius", "UNKNown", "CONStant", "BLOCK_7",
    "BLOCK_3", "BLOCK_5", "BLOCK_1", "BLOCK_4", "BLOCK_0", "BLOCK_6", "BLOCK_2", "ALLBLOCKS",
    "SLICE_31", "SLICE_23", "SLICE_15", "SLICE_7", "SLICE_27", "SLICE_19", "SLICE_11", "SLICE_3",
    "SLICE_29", "SLICE_21", "SLICE_13", "SLICE_5", "SLICE_25", "SLICE_17", "SLICE_9", "SLICE_1",
    "SLICE_28", "SLICE_20", "SLICE_12", "SLICE_4", "SLICE_24", "SLICE_16", "SLICE_8", "SLICE_0",
    "SLICE_30", "SLICE_22", "SLICE_14", "SLICE_6", "SLICE_26", "SLICE_18", "SLICE_10", "SLICE_2",
    "ALLSLICES", "TIMing", "GAIN", "CONTrol", "CONFig", "POWER", "TEST", "ITESt", "CAL", "NORMal",
    "CONNect", "ENHance", "TDLY", "EDLY", "PATTern", "STATe", "DELay", "VIOLation", "TV", "COMM",
    "EDGE", "GLITch", "ADVanced", "ENTered", "EXITed", "LT", "LT", "GT", "GT", "RANGe", "POSitive",
    "NEGative", "RZ", "NRZ", "RISetime", "FALLtime", "NONE", "EYENRZ", "EYEAMI", "EYECMI",
    "PWIDth", "NWIDth", "FAPeriod", "FYPWidth", "FYNWidth", "FAPWidth", "FANWidth", "TMAX", "TMIN",
    "DIVisions", "CURRent", "D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D10",
    "D11", "D12", "D13", "D14", "D15", "D16", "D17", "D18", "D19", "D20", "D21", "D22", "D23",
    "D24", "D25", "D26", "D27", "D28", "D29", "D30", "D31", "BUS1", "BUS2", "BUS3", "BUS4",
    "AUXiliary", "LINE", "EXTernal", "ASCii", "BYTE", "WORD", "BINary", "COMPressed", "NORMal",
    "RAW", "INTerpolate", "AVERage", "VHIStogram", "HHIStogram", "VERSus", "PDETect", "RTIMe",
    "PDETect", "ETIMe", "RATio", "PERCent", "LEFT", "CENTer", "RIGHt", "ALL", "MAIN", "WINDow",
    "FRAMe", "GRID", "MINimum", "INFinite", "DISabled", "ENABled", "NONE", "IMP75", "IMP100",
    "IMP110", "IMP120", "AND", "NAND", "UPPer", "MIDDle", "LOWer", "FourCHannel", "TwoCHannel",
    "LTHan", "GTHan", "RECTangular", "HANNing", "FLATtop", "DIGital0", "DIGital1", "DIGital2",
    "DIGital3", "DIGital4", "DIGital5", "DIGital6", "DIGital7", "DIGital8", "DIGital9",
    "DIGital10", "DIGital11", "DIGital12", "DIGital13", "DIGital14", "DIGital15", "DIGital16",
    "DIGital17", "DIGital18", "DIGital19", "DIGital20", "DIGital21", "DIGital22", "DIGital23",
    "DIGital24", "DIGital25", "DIGital26", "DIGital27", "DIGital28", "DIGital29", "DIGital30",
    "DIGital31", "ISI", "SMOothing", "FILTer", "SerialTRigger", "NREJect", "UDTV", "DC", "AC",
    "LFReject", "HFReject", "GND", "DC50", "AC50", "LFR150", "LFR250", "LFR350", "VC", "DCO", "AC",
    "LFR1", "LFR2", "LFR3", "AC75", "LFR175", "LFR275", "LFR375", "ACO", "LFRO1", "LFRO2", "LFRO3",
    "WAVeforms", "MANual", "MEASurement", "DEBug", "STATs", "PASSFAIL", "VWAVeform", "EXTended",
    "CHANnel12", "CHANnel34", "CMAIN", "CREF", "CSARROW", "TINIT", "TDAC", "TDAC2", "TPIPELINE",
    "TPIPELINE2", "TTIMING", "TPIPELINE3", "TGAIN", "TFINAL", "CABLE", "OFFSET", "GAIN",
    "FLATNESS", "PEAKING", "TRIGHYST", "TRIGLVL", "AUXTRIG", "TRIGSKEW", "OSC100", "LTRIGDElay",
    "LTRIGDURation", "TODURation", "VEXTRIGDELay", "TRIGPROPDElay", "THRDELay", "TRIGFTEND",
    "EPREAMP", "LTRIG", "TRIGCHIPS", "TALL", "TDATA", "VERTical", "CHAN", "ALL", "QUILLONA1",
    "QUILLONA2", "QUILLONA3", "QUILLONA4", "QUILLOND1", "QUILLOND2", "PEEK", "POKE", "BPEEK",
    "BPOKe", "TEST", "HWACcess", "SOCKet", "TALL", "ZREGs", "ARAM", "ARAM_PCI", "PRBSgen", "CPRBS",
    "RPRBS", "RPSCALE", "TRIG_DEL", "CHECKCONFIG", "DUMPRAW", "ACQRAW", "ACQAVG", "ACQAVG_ADC_SL",
    "ROWSKIP", "ROWSKIP_ALL", "GN_OFF_SAT", "INTERP_CAL", "RAM_CAL", "INIT_QUILLONS",
    "UNINIT_QUILLONS", "STOP_ADC_CLK", "START_ADC_CLK", "ACQ_STATUS", "DTESt", "STESt", "RTESt",
    "POD1", "POD2", "POD3", "POD4", "PODALL", "DIGITAL", "AC", "TRIGOUT", "TBCLK", "ZERO", "ONE",
    "DPULse", "HOSC", "SOSC", "F150MHZ", "DINPut", "RF10MHZ", "HRESolution", "HIGH", "LOW", "PCI",
    "MEASurement", "MEAS1", "MEAS2", "MEAS3", "MEAS4", "MEAS5", "NEXT", "PREVious", "SINGle",
    "DIFFerential", "CLOCk", "NOTUSED", "MTRend", "MSPectrum", "FXEYENRZ", "FY1Peak", "FY1Npeak",
    "INCReased", "NREDuction", "STANdard",
};

// Holds pointers only and owns no text. Being static, it starts all null, and its slots keep their
// addresses for the life of the program.
const char* g_working[kEnumKeywordSlots] = {};

}  // namespace

// Drops every replacement made through SetRemoteEnumKeyword and restores the master texts. It can
// be called again at any time between uses: slot addresses handed out earlier stay valid and then
// show the restored text, for example "CHANnel1" in slot 11.
void ResetRemoteEnumKeywords() {
  // Runs over all the slots, not just the used ones, so that a text set beyond the end of the
  // master table is cleared to null too. The test on n also keeps the read inside the master
  // table.
  for (int32_t n = 0; n < kEnumKeywordSlots; ++n)
    g_working[n] = n < kEnumKeywordsUsed ? kMasterKeywords[n] : nullptr;
}

// The caller can read the slot, and the slots after it, as an array of keyword pointers, but
// cannot write through the result; changes go through SetRemoteEnumKeyword.
const char* const* RemoteEnumKeywordSlot(int32_t n) {
  // A null result means that the index is out of range. An empty slot gives a valid address that
  // holds null, so a caller has to test both.
  return n >= 0 && n < kEnumKeywordSlots ? &g_working[n] : nullptr;
}

// Changes one slot by index, not by keyword. The same text can stand in several slots (29 and 30
// both start as "MANual"), and replacing one leaves the other as it was.
bool SetRemoteEnumKeyword(int32_t n, const char* text) {
  if (n < 0 || n >= kEnumKeywordSlots) return false;
  // The pointer is stored, not the characters, so the text must live until the slot is set again
  // or the table is reset. Null is accepted and empties the slot.
  g_working[n] = text;
  return true;
}
