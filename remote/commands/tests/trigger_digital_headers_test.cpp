// Every header of the TRIGger, DIGital, POD and BUS trees, ENABle, DISable and the digital
// activity query, each form with a parameter it takes, and the error it leaves on a four-channel
// mixed-signal model with the trigger feature flag and the secondary trigger chip.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/instrument_info.h"
#include "remote/commands/command_rows.h"
#include "remote/commands/tests/setting_commands_fixture.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/tests/control_test_kit.h"

namespace {

using setting_test::SettingCommands;

// One row of the table below: a message to send and the error it must leave. A command with both a
// set form and a query has one entry for each, under the same path. The entries run from top to
// bottom on one simulated instrument, so a setting made by one entry is still in force for those
// after it, and moving an entry can change the error that it or a later one leaves.
struct sHeaderCase {
  // Must match the path text of the command row character for character, since the test looks it
  // up as a plain string. The <n> and the braces are part of that text:
  // "TRIGger:{LEVel|HTHReshold}" is a single row with two spellings, and a message using either
  // one, such as ":TRIG:LEV? CHAN1", stands for it.
  const char* path;  // the row
  // The complete message in short form, with numbers in place of <n> and a parameter the command
  // accepts on this model. For example, the row "DIGital<n>:SIZE" is sent as ":DIG3:SIZE MED" and
  // as ":DIG3:SIZE?".
  const char* message;
  // The SCPI error number expected afterwards, 0 when the message must leave none. The table uses
  // -113, undefined header, for user TV settings that the secondary trigger chip lacks, and -221,
  // settings conflict, for the low thresholds. The low thresholds need a violation trigger in
  // force, and no entry selects one: the only :TRIG:ADV:MODE setting in the table is PATT. An
  // entry that chose VIOL there could change what the LTHReshold entries after it leave.
  int error;
};

// clang-format off
const sHeaderCase kCases[] = {
    {"DISable", ":DIS DIG", 0},
    {"ENABle", ":ENAB DIG", 0},
    {"BUS<n>:BIT<n>", ":BUS1:BIT2 ON", 0},
    {"BUS<n>:BIT<n>", ":BUS1:BIT2?", 0},
    {"BUS<n>:BIT<n>:TESTLIMITS", ":BUS1:BIT2:TESTLIMITS?", 0},
    {"BUS<n>:BITS", ":BUS1:BITS 255", 0},
    {"BUS<n>:BITS", ":BUS1:BITS?", 0},
    {"BUS<n>:CLEar", ":BUS1:CLE", 0},
    {"BUS<n>:DISPlay", ":BUS1:DISP ON", 0},
    {"BUS<n>:DISPlay", ":BUS1:DISP?", 0},
    {"BUS<n>:DISPlay:TESTLIMITS", ":BUS1:DISP:TESTLIMITS?", 0},
    {"BUS<n>:LABel", ":BUS1:LAB \"AB\"", 0},
    {"BUS<n>:LABel", ":BUS1:LAB?", 0},
    {"DIGital<n>:DISPlay", ":DIG3:DISP ON", 0},
    {"DIGital<n>:DISPlay", ":DIG3:DISP?", 0},
    {"DIGital<n>:DISPlay:TESTLIMITS", ":DIG3:DISP:TESTLIMITS?", 0},
    {"DIGital<n>:LABel", ":DIG3:LAB \"AB\"", 0},
    {"DIGital<n>:LABel", ":DIG3:LAB?", 0},
    {"DIGital<n>:SIZE", ":DIG3:SIZE MED", 0},
    {"DIGital<n>:SIZE", ":DIG3:SIZE?", 0},
    {"DIGital<n>:SIZE:TESTLIMITS", ":DIG3:SIZE:TESTLIMITS?", 0},
    {"DIGital<n>:THReshold", ":DIG3:THR TTL", 0},
    {"DIGital<n>:THReshold", ":DIG3:THR?", 0},
    {"DIGital<n>:THReshold:TESTLIMITS", ":DIG3:THR:TESTLIMITS?", 0},
    {"POD<n>:DISPlay", ":POD1:DISP ON", 0},
    {"POD<n>:DISPlay", ":POD1:DISP?", 0},
    {"POD<n>:PSKew", ":POD1:PSK 0", 0},
    {"POD<n>:PSKew", ":POD1:PSK?", 0},
    {"POD<n>:PSKew:TESTLIMITS", ":POD1:PSK:TESTLIMITS?", 0},
    {"POD<n>:THReshold", ":POD1:THR TTL", 0},
    {"POD<n>:THReshold", ":POD1:THR?", 0},
    {"POD<n>:THReshold:TESTLIMITS", ":POD1:THR:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:COMM:BWIDth", ":TRIG:ADV:COMM:BWID 1E-7", 0},
    {"TRIGger:ADVanced:COMM:BWIDth", ":TRIG:ADV:COMM:BWID?", 0},
    {"TRIGger:ADVanced:COMM:ENCode", ":TRIG:ADV:COMM:ENC NRZ", 0},
    {"TRIGger:ADVanced:COMM:ENCode", ":TRIG:ADV:COMM:ENC?", 0},
    {"TRIGger:ADVanced:COMM:{LEVel|HTHReshold}", ":TRIG:ADV:COMM:LEV CHAN1,0.1", 0},
    {"TRIGger:ADVanced:COMM:{LEVel|HTHReshold}", ":TRIG:ADV:COMM:LEV? CHAN1", 0},
    {"TRIGger:ADVanced:COMM:PATTern", ":TRIG:ADV:COMM:PATT 1,0,1", 0},
    {"TRIGger:ADVanced:COMM:PATTern", ":TRIG:ADV:COMM:PATT?", 0},
    {"TRIGger:ADVanced:COMM:POLarity", ":TRIG:ADV:COMM:POL POS", 0},
    {"TRIGger:ADVanced:COMM:POLarity", ":TRIG:ADV:COMM:POL?", 0},
    {"TRIGger:ADVanced:COMM:SOURce", ":TRIG:ADV:COMM:SOUR CHAN1", 0},
    {"TRIGger:ADVanced:COMM:SOURce", ":TRIG:ADV:COMM:SOUR?", 0},
    {"TRIGger:ADVanced:DELay:EDLY:ARM:SLOPe", ":TRIG:ADV:DEL:EDLY:ARM:SLOP POS", 0},
    {"TRIGger:ADVanced:DELay:EDLY:ARM:SLOPe", ":TRIG:ADV:DEL:EDLY:ARM:SLOP?", 0},
    {"TRIGger:ADVanced:DELay:EDLY:ARM:SLOPe:TESTLIMITS", ":TRIG:ADV:DEL:EDLY:ARM:SLOP:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:DELay:EDLY:ARM:SOURce", ":TRIG:ADV:DEL:EDLY:ARM:SOUR CHAN1", 0},
    {"TRIGger:ADVanced:DELay:EDLY:ARM:SOURce", ":TRIG:ADV:DEL:EDLY:ARM:SOUR?", 0},
    {"TRIGger:ADVanced:DELay:EDLY:ARM:SOURce:TESTLIMITS", ":TRIG:ADV:DEL:EDLY:ARM:SOUR:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:DELay:EDLY:EVENt:DELay", ":TRIG:ADV:DEL:EDLY:EVEN:DEL 2", 0},
    {"TRIGger:ADVanced:DELay:EDLY:EVENt:DELay", ":TRIG:ADV:DEL:EDLY:EVEN:DEL?", 0},
    {"TRIGger:ADVanced:DELay:EDLY:EVENt:DELay:TESTLIMITS", ":TRIG:ADV:DEL:EDLY:EVEN:DEL:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:DELay:EDLY:EVENt:SLOPe", ":TRIG:ADV:DEL:EDLY:EVEN:SLOP POS", 0},
    {"TRIGger:ADVanced:DELay:EDLY:EVENt:SLOPe", ":TRIG:ADV:DEL:EDLY:EVEN:SLOP?", 0},
    {"TRIGger:ADVanced:DELay:EDLY:EVENt:SLOPe:TESTLIMITS", ":TRIG:ADV:DEL:EDLY:EVEN:SLOP:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:DELay:EDLY:EVENt:SOURce", ":TRIG:ADV:DEL:EDLY:EVEN:SOUR CHAN1", 0},
    {"TRIGger:ADVanced:DELay:EDLY:EVENt:SOURce", ":TRIG:ADV:DEL:EDLY:EVEN:SOUR?", 0},
    {"TRIGger:ADVanced:DELay:EDLY:EVENt:SOURce:TESTLIMITS", ":TRIG:ADV:DEL:EDLY:EVEN:SOUR:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:DELay:EDLY:TRIGger:SLOPe", ":TRIG:ADV:DEL:EDLY:TRIG:SLOP POS", 0},
    {"TRIGger:ADVanced:DELay:EDLY:TRIGger:SLOPe", ":TRIG:ADV:DEL:EDLY:TRIG:SLOP?", 0},
    {"TRIGger:ADVanced:DELay:EDLY:TRIGger:SOURce", ":TRIG:ADV:DEL:EDLY:TRIG:SOUR CHAN1", 0},
    {"TRIGger:ADVanced:DELay:EDLY:TRIGger:SOURce", ":TRIG:ADV:DEL:EDLY:TRIG:SOUR?", 0},
    {"TRIGger:ADVanced:DELay:MODE", ":TRIG:ADV:DEL:MODE TDLY", 0},
    {"TRIGger:ADVanced:DELay:MODE", ":TRIG:ADV:DEL:MODE?", 0},
    {"TRIGger:ADVanced:DELay:MODE:TESTLIMITS", ":TRIG:ADV:DEL:MODE:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:DELay:TDLY:ARM:SLOPe", ":TRIG:ADV:DEL:TDLY:ARM:SLOP POS", 0},
    {"TRIGger:ADVanced:DELay:TDLY:ARM:SLOPe", ":TRIG:ADV:DEL:TDLY:ARM:SLOP?", 0},
    {"TRIGger:ADVanced:DELay:TDLY:ARM:SLOPe:TESTLIMITS", ":TRIG:ADV:DEL:TDLY:ARM:SLOP:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:DELay:TDLY:ARM:SOURce", ":TRIG:ADV:DEL:TDLY:ARM:SOUR CHAN1", 0},
    {"TRIGger:ADVanced:DELay:TDLY:ARM:SOURce", ":TRIG:ADV:DEL:TDLY:ARM:SOUR?", 0},
    {"TRIGger:ADVanced:DELay:TDLY:ARM:SOURce:TESTLIMITS", ":TRIG:ADV:DEL:TDLY:ARM:SOUR:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:DELay:TDLY:DELay", ":TRIG:ADV:DEL:TDLY:DEL 1E-7", 0},
    {"TRIGger:ADVanced:DELay:TDLY:DELay", ":TRIG:ADV:DEL:TDLY:DEL?", 0},
    {"TRIGger:ADVanced:DELay:TDLY:DELay:TESTLIMITS", ":TRIG:ADV:DEL:TDLY:DEL:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:DELay:TDLY:TRIGger:SLOPe", ":TRIG:ADV:DEL:TDLY:TRIG:SLOP POS", 0},
    {"TRIGger:ADVanced:DELay:TDLY:TRIGger:SLOPe", ":TRIG:ADV:DEL:TDLY:TRIG:SLOP?", 0},
    {"TRIGger:ADVanced:DELay:TDLY:TRIGger:SLOPe:TESTLIMITS", ":TRIG:ADV:DEL:TDLY:TRIG:SLOP:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:DELay:TDLY:TRIGger:SOURce", ":TRIG:ADV:DEL:TDLY:TRIG:SOUR CHAN1", 0},
    {"TRIGger:ADVanced:DELay:TDLY:TRIGger:SOURce", ":TRIG:ADV:DEL:TDLY:TRIG:SOUR?", 0},
    {"TRIGger:ADVanced:DELay:TDLY:TRIGger:SOURce:TESTLIMITS", ":TRIG:ADV:DEL:TDLY:TRIG:SOUR:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:MODE", ":TRIG:ADV:MODE PATT", 0},
    {"TRIGger:ADVanced:MODE", ":TRIG:ADV:MODE?", 0},
    {"TRIGger:ADVanced:MODE:TESTLIMITS", ":TRIG:ADV:MODE:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:PATTern:CONDition", ":TRIG:ADV:PATT:COND ENT", 0},
    {"TRIGger:ADVanced:PATTern:CONDition", ":TRIG:ADV:PATT:COND?", 0},
    {"TRIGger:ADVanced:PATTern:LOGic", ":TRIG:ADV:PATT:LOG CHAN1,HIGH", 0},
    {"TRIGger:ADVanced:PATTern:LOGic", ":TRIG:ADV:PATT:LOG? CHAN1", 0},
    {"TRIGger:ADVanced:PATTern:THReshold:{LEVel|HTHReshold}", ":TRIG:ADV:PATT:THR:LEV CHAN1,0.1", 0},
    {"TRIGger:ADVanced:PATTern:THReshold:{LEVel|HTHReshold}", ":TRIG:ADV:PATT:THR:LEV? CHAN1", 0},
    {"TRIGger:ADVanced:PATTern:THReshold:{LEVel|HTHReshold}:TESTLIMITS", ":TRIG:ADV:PATT:THR:LEV:TESTLIMITS? CHAN1", 0},
    {"TRIGger:ADVanced:PATTern:THReshold:LOWer", ":TRIG:ADV:PATT:THR:LOW TTL", 0},
    {"TRIGger:ADVanced:PATTern:THReshold:LOWer", ":TRIG:ADV:PATT:THR:LOW?", 0},
    {"TRIGger:ADVanced:PATTern:THReshold:LOWer:TESTLIMITS", ":TRIG:ADV:PATT:THR:LOW:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:PATTern:THReshold:UPPer", ":TRIG:ADV:PATT:THR:UPP TTL", 0},
    {"TRIGger:ADVanced:PATTern:THReshold:UPPer", ":TRIG:ADV:PATT:THR:UPP?", 0},
    {"TRIGger:ADVanced:PATTern:THReshold:UPPer:TESTLIMITS", ":TRIG:ADV:PATT:THR:UPP:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:STATe:CLOCk", ":TRIG:ADV:STAT:CLOC CHAN1,RIS", 0},
    {"TRIGger:ADVanced:STATe:CLOCk", ":TRIG:ADV:STAT:CLOC?", 0},
    {"TRIGger:ADVanced:STATe:CONDition", ":TRIG:ADV:STAT:COND TRUE", 0},
    {"TRIGger:ADVanced:STATe:CONDition", ":TRIG:ADV:STAT:COND?", 0},
    {"TRIGger:ADVanced:STATe:LOGic", ":TRIG:ADV:STAT:LOG CHAN2,HIGH", 0},
    {"TRIGger:ADVanced:STATe:LOGic", ":TRIG:ADV:STAT:LOG? CHAN1", 0},
    {"TRIGger:ADVanced:STATe:LTYPe", ":TRIG:ADV:STAT:LTYP AND", 0},
    {"TRIGger:ADVanced:STATe:LTYPe", ":TRIG:ADV:STAT:LTYP?", 0},
    {"TRIGger:ADVanced:STATe:SLOPe", ":TRIG:ADV:STAT:SLOP POS", 0},
    {"TRIGger:ADVanced:STATe:SLOPe", ":TRIG:ADV:STAT:SLOP?", 0},
    {"TRIGger:ADVanced:STATe:THReshold:{LEVel|HTHReshold}", ":TRIG:ADV:STAT:THR:LEV CHAN1,0.1", 0},
    {"TRIGger:ADVanced:STATe:THReshold:{LEVel|HTHReshold}", ":TRIG:ADV:STAT:THR:LEV? CHAN1", 0},
    {"TRIGger:ADVanced:STATe:THReshold:{LEVel|HTHReshold}:TESTLIMITS", ":TRIG:ADV:STAT:THR:LEV:TESTLIMITS? CHAN1", 0},
    {"TRIGger:ADVanced:STATe:THReshold:LOWer", ":TRIG:ADV:STAT:THR:LOW TTL", 0},
    {"TRIGger:ADVanced:STATe:THReshold:LOWer", ":TRIG:ADV:STAT:THR:LOW?", 0},
    {"TRIGger:ADVanced:STATe:THReshold:LOWer:TESTLIMITS", ":TRIG:ADV:STAT:THR:LOW:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:STATe:THReshold:UPPer", ":TRIG:ADV:STAT:THR:UPP TTL", 0},
    {"TRIGger:ADVanced:STATe:THReshold:UPPer", ":TRIG:ADV:STAT:THR:UPP?", 0},
    {"TRIGger:ADVanced:STATe:THReshold:UPPer:TESTLIMITS", ":TRIG:ADV:STAT:THR:UPP:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:TV:MODE", ":TRIG:ADV:TV:MODE L525", 0},
    {"TRIGger:ADVanced:TV:MODE", ":TRIG:ADV:TV:MODE?", 0},
    {"TRIGger:ADVanced:TV:MODE:TESTLIMITS", ":TRIG:ADV:TV:MODE:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:TV:STV:FIELd", ":TRIG:ADV:TV:STV:FIEL 1", 0},
    {"TRIGger:ADVanced:TV:STV:FIELd", ":TRIG:ADV:TV:STV:FIEL?", 0},
    {"TRIGger:ADVanced:TV:STV:FIELd:TESTLIMITS", ":TRIG:ADV:TV:STV:FIEL:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:TV:STV:LINE", ":TRIG:ADV:TV:STV:LINE 10", 0},
    {"TRIGger:ADVanced:TV:STV:LINE", ":TRIG:ADV:TV:STV:LINE?", 0},
    {"TRIGger:ADVanced:TV:STV:LINE:TESTLIMITS", ":TRIG:ADV:TV:STV:LINE:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:TV:STV:SOURce", ":TRIG:ADV:TV:STV:SOUR CHAN1", 0},
    {"TRIGger:ADVanced:TV:STV:SOURce", ":TRIG:ADV:TV:STV:SOUR?", 0},
    {"TRIGger:ADVanced:TV:STV:SOURce:TESTLIMITS", ":TRIG:ADV:TV:STV:SOUR:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:TV:STV:SPOLarity", ":TRIG:ADV:TV:STV:SPOL POS", 0},
    {"TRIGger:ADVanced:TV:STV:SPOLarity", ":TRIG:ADV:TV:STV:SPOL?", 0},
    {"TRIGger:ADVanced:TV:STV:SPOLarity:TESTLIMITS", ":TRIG:ADV:TV:STV:SPOL:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:TV:STV:STANdard", ":TRIG:ADV:TV:STV:STAN 525", 0},
    {"TRIGger:ADVanced:TV:STV:STANdard", ":TRIG:ADV:TV:STV:STAN?", 0},
    {"TRIGger:ADVanced:TV:STV:STANdard:TESTLIMITS", ":TRIG:ADV:TV:STV:STAN:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:TV:UDTV:EDGE", ":TRIG:ADV:TV:UDTV:EDGE RIS",-113},
    {"TRIGger:ADVanced:TV:UDTV:EDGE", ":TRIG:ADV:TV:UDTV:EDGE?",-113},
    {"TRIGger:ADVanced:TV:UDTV:EDGE:TESTLIMITS", ":TRIG:ADV:TV:UDTV:EDGE:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:TV:UDTV:ENUMber", ":TRIG:ADV:TV:UDTV:ENUM 1", 0},
    {"TRIGger:ADVanced:TV:UDTV:ENUMber", ":TRIG:ADV:TV:UDTV:ENUM?", 0},
    {"TRIGger:ADVanced:TV:UDTV:ENUMber:TESTLIMITS", ":TRIG:ADV:TV:UDTV:ENUM:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:TV:UDTV:PGTHan", ":TRIG:ADV:TV:UDTV:PGTH 2.7E-5", 0},
    {"TRIGger:ADVanced:TV:UDTV:PGTHan", ":TRIG:ADV:TV:UDTV:PGTH?", 0},
    {"TRIGger:ADVanced:TV:UDTV:PGTHan:TESTLIMITS", ":TRIG:ADV:TV:UDTV:PGTH:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:TV:UDTV:PLTHan", ":TRIG:ADV:TV:UDTV:PLTH 2.7E-5",-113},
    {"TRIGger:ADVanced:TV:UDTV:PLTHan", ":TRIG:ADV:TV:UDTV:PLTH?", 0},
    {"TRIGger:ADVanced:TV:UDTV:PLTHan:TESTLIMITS", ":TRIG:ADV:TV:UDTV:PLTH:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:TV:UDTV:POLarity", ":TRIG:ADV:TV:UDTV:POL POS", 0},
    {"TRIGger:ADVanced:TV:UDTV:POLarity", ":TRIG:ADV:TV:UDTV:POL?", 0},
    {"TRIGger:ADVanced:TV:UDTV:POLarity:TESTLIMITS", ":TRIG:ADV:TV:UDTV:POL:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:TV:UDTV:SOURce", ":TRIG:ADV:TV:UDTV:SOUR CHAN1", 0},
    {"TRIGger:ADVanced:TV:UDTV:SOURce", ":TRIG:ADV:TV:UDTV:SOUR?", 0},
    {"TRIGger:ADVanced:TV:UDTV:SOURce:TESTLIMITS", ":TRIG:ADV:TV:UDTV:SOUR:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:MODE", ":TRIG:ADV:VIOL:MODE SET", 0},
    {"TRIGger:ADVanced:VIOLation:MODE", ":TRIG:ADV:VIOL:MODE?", 0},
    {"TRIGger:ADVanced:VIOLation:PWIDth:DIRection", ":TRIG:ADV:VIOL:PWID:DIR GTH", 0},
    {"TRIGger:ADVanced:VIOLation:PWIDth:DIRection", ":TRIG:ADV:VIOL:PWID:DIR?", 0},
    {"TRIGger:ADVanced:VIOLation:PWIDth:DIRection:TESTLIMITS", ":TRIG:ADV:VIOL:PWID:DIR:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:PWIDth:POLarity", ":TRIG:ADV:VIOL:PWID:POL POS", 0},
    {"TRIGger:ADVanced:VIOLation:PWIDth:POLarity", ":TRIG:ADV:VIOL:PWID:POL?", 0},
    {"TRIGger:ADVanced:VIOLation:PWIDth:POLarity:TESTLIMITS", ":TRIG:ADV:VIOL:PWID:POL:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:PWIDth:SOURce", ":TRIG:ADV:VIOL:PWID:SOUR CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:PWIDth:SOURce", ":TRIG:ADV:VIOL:PWID:SOUR?", 0},
    {"TRIGger:ADVanced:VIOLation:PWIDth:SOURce:TESTLIMITS", ":TRIG:ADV:VIOL:PWID:SOUR:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:PWIDth:WIDTh", ":TRIG:ADV:VIOL:PWID:WIDT 2E-9", 0},
    {"TRIGger:ADVanced:VIOLation:PWIDth:WIDTh", ":TRIG:ADV:VIOL:PWID:WIDT?", 0},
    {"TRIGger:ADVanced:VIOLation:PWIDth:WIDTh:TESTLIMITS", ":TRIG:ADV:VIOL:PWID:WIDT:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:CSOurce", ":TRIG:ADV:VIOL:SET:HOLD:CSO CHAN2", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:CSOurce", ":TRIG:ADV:VIOL:SET:HOLD:CSO?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:CSOurce:EDGE", ":TRIG:ADV:VIOL:SET:HOLD:CSO:EDGE RIS", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:CSOurce:EDGE", ":TRIG:ADV:VIOL:SET:HOLD:CSO:EDGE?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:CSOurce:EDGE:TESTLIMITS", ":TRIG:ADV:VIOL:SET:HOLD:CSO:EDGE:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:CSOurce:LEVel", ":TRIG:ADV:VIOL:SET:HOLD:CSO:LEV CHAN1,0.1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:CSOurce:LEVel", ":TRIG:ADV:VIOL:SET:HOLD:CSO:LEV? CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:CSOurce:LEVel:TESTLIMITS", ":TRIG:ADV:VIOL:SET:HOLD:CSO:LEV:TESTLIMITS? CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:CSOurce:TESTLIMITS", ":TRIG:ADV:VIOL:SET:HOLD:CSO:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:DSOurce", ":TRIG:ADV:VIOL:SET:HOLD:DSO CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:DSOurce", ":TRIG:ADV:VIOL:SET:HOLD:DSO?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:DSOurce:HTHReshold", ":TRIG:ADV:VIOL:SET:HOLD:DSO:HTHR CHAN1,0.1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:DSOurce:HTHReshold", ":TRIG:ADV:VIOL:SET:HOLD:DSO:HTHR? CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:DSOurce:LTHReshold", ":TRIG:ADV:VIOL:SET:HOLD:DSO:LTHR CHAN1,0.1", -221},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:DSOurce:LTHReshold", ":TRIG:ADV:VIOL:SET:HOLD:DSO:LTHR? CHAN1", -221},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:TIME", ":TRIG:ADV:VIOL:SET:HOLD:TIME 2E-9", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:TIME", ":TRIG:ADV:VIOL:SET:HOLD:TIME?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:HOLD:TIME:TESTLIMITS", ":TRIG:ADV:VIOL:SET:HOLD:TIME:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:MODE", ":TRIG:ADV:VIOL:SET:MODE SHOL", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:MODE", ":TRIG:ADV:VIOL:SET:MODE?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:MODE:TESTLIMITS", ":TRIG:ADV:VIOL:SET:MODE:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:CSOurce", ":TRIG:ADV:VIOL:SET:SET:CSO CHAN2", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:CSOurce", ":TRIG:ADV:VIOL:SET:SET:CSO?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:CSOurce:EDGE", ":TRIG:ADV:VIOL:SET:SET:CSO:EDGE RIS", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:CSOurce:EDGE", ":TRIG:ADV:VIOL:SET:SET:CSO:EDGE?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:CSOurce:EDGE:TESTLIMITS", ":TRIG:ADV:VIOL:SET:SET:CSO:EDGE:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:CSOurce:LEVel", ":TRIG:ADV:VIOL:SET:SET:CSO:LEV CHAN1,0.1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:CSOurce:LEVel", ":TRIG:ADV:VIOL:SET:SET:CSO:LEV? CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:CSOurce:LEVel:TESTLIMITS", ":TRIG:ADV:VIOL:SET:SET:CSO:LEV:TESTLIMITS? CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:CSOurce:TESTLIMITS", ":TRIG:ADV:VIOL:SET:SET:CSO:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:DSOurce", ":TRIG:ADV:VIOL:SET:SET:DSO CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:DSOurce", ":TRIG:ADV:VIOL:SET:SET:DSO?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:DSOurce:HTHReshold", ":TRIG:ADV:VIOL:SET:SET:DSO:HTHR CHAN1,0.1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:DSOurce:HTHReshold", ":TRIG:ADV:VIOL:SET:SET:DSO:HTHR? CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:DSOurce:LTHReshold", ":TRIG:ADV:VIOL:SET:SET:DSO:LTHR CHAN1,0.1", -221},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:DSOurce:LTHReshold", ":TRIG:ADV:VIOL:SET:SET:DSO:LTHR? CHAN1", -221},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:TIME", ":TRIG:ADV:VIOL:SET:SET:TIME 2E-9", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:TIME", ":TRIG:ADV:VIOL:SET:SET:TIME?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SETup:TIME:TESTLIMITS", ":TRIG:ADV:VIOL:SET:SET:TIME:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:CSOurce", ":TRIG:ADV:VIOL:SET:SHOL:CSO CHAN2", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:CSOurce", ":TRIG:ADV:VIOL:SET:SHOL:CSO?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:CSOurce:EDGE", ":TRIG:ADV:VIOL:SET:SHOL:CSO:EDGE RIS", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:CSOurce:EDGE", ":TRIG:ADV:VIOL:SET:SHOL:CSO:EDGE?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:CSOurce:EDGE:TESTLIMITS", ":TRIG:ADV:VIOL:SET:SHOL:CSO:EDGE:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:CSOurce:LEVel", ":TRIG:ADV:VIOL:SET:SHOL:CSO:LEV CHAN1,0.1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:CSOurce:LEVel", ":TRIG:ADV:VIOL:SET:SHOL:CSO:LEV? CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:CSOurce:LEVel:TESTLIMITS", ":TRIG:ADV:VIOL:SET:SHOL:CSO:LEV:TESTLIMITS? CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:CSOurce:TESTLIMITS", ":TRIG:ADV:VIOL:SET:SHOL:CSO:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:DSOurce", ":TRIG:ADV:VIOL:SET:SHOL:DSO CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:DSOurce", ":TRIG:ADV:VIOL:SET:SHOL:DSO?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:DSOurce:HTHReshold", ":TRIG:ADV:VIOL:SET:SHOL:DSO:HTHR CHAN1,0.1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:DSOurce:HTHReshold", ":TRIG:ADV:VIOL:SET:SHOL:DSO:HTHR? CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:DSOurce:LTHReshold", ":TRIG:ADV:VIOL:SET:SHOL:DSO:LTHR CHAN1,0.1", -221},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:DSOurce:LTHReshold", ":TRIG:ADV:VIOL:SET:SHOL:DSO:LTHR? CHAN1", -221},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:{HTIMe|HOLDTIME}", ":TRIG:ADV:VIOL:SET:SHOL:HTIM 2E-9", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:{HTIMe|HOLDTIME}", ":TRIG:ADV:VIOL:SET:SHOL:HTIM?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:{HTIMe|HOLDTIME}:TESTLIMITS", ":TRIG:ADV:VIOL:SET:SHOL:HTIM:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:{STIMe|SETUPTIME}", ":TRIG:ADV:VIOL:SET:SHOL:STIM 2E-9", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:{STIMe|SETUPTIME}", ":TRIG:ADV:VIOL:SET:SHOL:STIM?", 0},
    {"TRIGger:ADVanced:VIOLation:SETup:SHOLd:{STIMe|SETUPTIME}:TESTLIMITS", ":TRIG:ADV:VIOL:SET:SHOL:STIM:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:GTHan", ":TRIG:ADV:VIOL:TRAN:GTH 2E-9", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:GTHan", ":TRIG:ADV:VIOL:TRAN:GTH?", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:GTHan:TESTLIMITS", ":TRIG:ADV:VIOL:TRAN:GTH:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:LTHan", ":TRIG:ADV:VIOL:TRAN:LTH 2E-9", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:LTHan", ":TRIG:ADV:VIOL:TRAN:LTH?", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:LTHan:TESTLIMITS", ":TRIG:ADV:VIOL:TRAN:LTH:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:SOURce", ":TRIG:ADV:VIOL:TRAN:SOUR CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:SOURce", ":TRIG:ADV:VIOL:TRAN:SOUR?", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:SOURce:{LEVel|HTHReshold}", ":TRIG:ADV:VIOL:TRAN:SOUR:LEV CHAN1,0.1", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:SOURce:{LEVel|HTHReshold}", ":TRIG:ADV:VIOL:TRAN:SOUR:LEV? CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:SOURce:{LEVel|HTHReshold}:TESTLIMITS", ":TRIG:ADV:VIOL:TRAN:SOUR:LEV:TESTLIMITS? CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:SOURce:LTHReshold", ":TRIG:ADV:VIOL:TRAN:SOUR:LTHR CHAN1,0.1", -221},
    {"TRIGger:ADVanced:VIOLation:TRANsition:SOURce:LTHReshold", ":TRIG:ADV:VIOL:TRAN:SOUR:LTHR? CHAN1", -221},
    {"TRIGger:ADVanced:VIOLation:TRANsition:SOURce:LTHReshold:TESTLIMITS", ":TRIG:ADV:VIOL:TRAN:SOUR:LTHR:TESTLIMITS? CHAN1", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:SOURce:TESTLIMITS", ":TRIG:ADV:VIOL:TRAN:SOUR:TESTLIMITS?", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:TYPE", ":TRIG:ADV:VIOL:TRAN:TYPE RIS", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:TYPE", ":TRIG:ADV:VIOL:TRAN:TYPE?", 0},
    {"TRIGger:ADVanced:VIOLation:TRANsition:TYPE:TESTLIMITS", ":TRIG:ADV:VIOL:TRAN:TYPE:TESTLIMITS?", 0},
    {"TRIGger:EDGE:COUPling", ":TRIG:EDGE:COUP DC", 0},
    {"TRIGger:EDGE:COUPling", ":TRIG:EDGE:COUP?", 0},
    {"TRIGger:EDGE:COUPling:TESTLIMITS", ":TRIG:EDGE:COUP:TESTLIMITS?", 0},
    {"TRIGger:EDGE:SLOPe", ":TRIG:EDGE:SLOP POS", 0},
    {"TRIGger:EDGE:SLOPe", ":TRIG:EDGE:SLOP?", 0},
    {"TRIGger:EDGE:SLOPe:TESTLIMITS", ":TRIG:EDGE:SLOP:TESTLIMITS?", 0},
    {"TRIGger:EDGE:SOURce", ":TRIG:EDGE:SOUR CHAN1", 0},
    {"TRIGger:EDGE:SOURce", ":TRIG:EDGE:SOUR?", 0},
    {"TRIGger:EDGE:SOURce:TESTLIMITS", ":TRIG:EDGE:SOUR:TESTLIMITS?", 0},
    {"TRIGger:GLITch:POLarity", ":TRIG:GLIT:POL POS", 0},
    {"TRIGger:GLITch:POLarity", ":TRIG:GLIT:POL?", 0},
    {"TRIGger:GLITch:POLarity:TESTLIMITS", ":TRIG:GLIT:POL:TESTLIMITS?", 0},
    {"TRIGger:GLITch:SOURce", ":TRIG:GLIT:SOUR CHAN1", 0},
    {"TRIGger:GLITch:SOURce", ":TRIG:GLIT:SOUR?", 0},
    {"TRIGger:GLITch:SOURce:TESTLIMITS", ":TRIG:GLIT:SOUR:TESTLIMITS?", 0},
    {"TRIGger:GLITch:WIDTh", ":TRIG:GLIT:WIDT 2E-9", 0},
    {"TRIGger:GLITch:WIDTh", ":TRIG:GLIT:WIDT?", 0},
    {"TRIGger:GLITch:WIDTh:TESTLIMITS", ":TRIG:GLIT:WIDT:TESTLIMITS?", 0},
    {"TRIGger:HOLDoff", ":TRIG:HOLD 1E-7", 0},
    {"TRIGger:HOLDoff", ":TRIG:HOLD?", 0},
    {"TRIGger:HOLDoff:TESTLIMITS", ":TRIG:HOLD:TESTLIMITS?", 0},
    {"TRIGger:HYSTeresis", ":TRIG:HYST NORM", 0},
    {"TRIGger:HYSTeresis", ":TRIG:HYST?", 0},
    {"TRIGger:HYSTeresis:TESTLIMITS", ":TRIG:HYST:TESTLIMITS?", 0},
    {"TRIGger:{LEVel|HTHReshold}", ":TRIG:LEV CHAN1,0.1", 0},
    {"TRIGger:{LEVel|HTHReshold}", ":TRIG:LEV? CHAN1", 0},
    {"TRIGger:{LEVel|HTHReshold}:LIMits", ":TRIG:LEV:LIM? CHAN1", 0},
    {"TRIGger:{LEVel|HTHReshold}:TESTLIMITS", ":TRIG:LEV:TESTLIMITS? CHAN1", 0},
    {"TRIGger:LTHReshold", ":TRIG:LTHR CHAN1,0.1", -221},
    {"TRIGger:LTHReshold", ":TRIG:LTHR? CHAN1", -221},
    {"TRIGger:LTHReshold:TESTLIMITS", ":TRIG:LTHR:TESTLIMITS? CHAN1", 0},
    {"TRIGger:MODE", ":TRIG:MODE EDGE", 0},
    {"TRIGger:MODE", ":TRIG:MODE?", 0},
    {"TRIGger:MODE:TESTLIMITS", ":TRIG:MODE:TESTLIMITS?", 0},
    {"TRIGger:SETup", ":TRIG:SET?", 0},
    {"TRIGger:SWEep", ":TRIG:SWE AUTO", 0},
    {"TRIGger:SWEep", ":TRIG:SWE?", 0},
    {"TRIGger:SWEep:TESTLIMITS", ":TRIG:SWE:TESTLIMITS?", 0},
    {"SERVice:ACTivity", ":SERV:ACT", 0},
    {"SERVice:ACTivity", ":SERV:ACT? HEX", 0},
};
// clang-format on

bool OfTheseTrees(const std::string& path) {
  // rfind with position 0 can match only at the start of the path, so this is a prefix test that
  // never searches further in. The trailing colon keeps a root from matching a longer word that
  // merely begins the same way: "BUS<n>:BITS" passes through "BUS<n>:". SERVice:ACTivity has no
  // colon because the command itself is wanted, not only headers below it; the rest of the SERVice
  // tree stays out.
  for (const char* root : {"TRIGger:", "DIGital<n>:", "POD<n>:", "BUS<n>:", "SERVice:ACTivity"})
    if (path.rfind(root, 0) == 0) return true;
  // These two are whole commands with no tree below them, so they are compared for equality. A
  // prefix test would also take in any other row whose name starts with the same letters.
  return path == "ENABle" || path == "DISable";
}

// Puts the instrument into the one state that the expected errors of the table are written for:
// the mixed-signal model, its analog inputs active and the debug controls for the activity query
// in place. The base fixture supplies the message helpers and the ordinary controls. The two
// global source sets outlive a test, so they are copied on the way in and put back on the way out.
class TriggerDigitalHeaders : public SettingCommands {
 protected:
  // The order matters. The base fixture comes first, then the copies of the global sets, then the
  // model, then what is derived from the model, and last the extra controls. The copies have to be
  // taken before the model and channel set calls, or TearDown would put back sets already altered
  // for this test.
  void SetUp() override {
    // Runs before everything else here because the later steps build on the environment it
    // prepares. The copies below therefore hold the sets as the base fixture leaves them.
    SettingCommands::SetUp();
    // Nothing in this class assigns to this set before TearDown. It is kept because the model and
    // channel set calls below work on global state, and the next test in the same process must not
    // inherit their result.
    saved_ = g_TriggerCapableSources;
    savedInputs_ = g_ActiveInputs;
    // Only names the model. SelectModel takes no argument, so the id has to be in place before
    // that call.
    g_InstrumentInfo.SetForcedModelId(kMixedSignalModel);
    g_InstrumentInfo.SelectModel();
    // Takes no argument and so works from global state. It must follow SelectModel, or the channel
    // sets would be built for whichever model was selected before.
    BuildChannelSets();
    // Tells the base fixture about the same model. Both this call and the forced id use the class
    // constant, so the instrument information and the fixture cannot end up on different models.
    UseModel(kMixedSignalModel);
    // Inputs are numbered from zero: on this four-channel model the loop adds 0, 1, 2 and 3, which
    // stand for CHAN1 to CHAN4. The count comes from the selected model, so the loop has to stay
    // below SelectModel. Inputs already in the set are not removed first.
    for (int32_t n = 0; n < g_InstrumentInfo.GetAnalogChannelCount(); ++n) g_ActiveInputs.Add(n);
    // The memory-controller debug controls the activity reading goes through.
    kit_.OneOfN(41, 7, {0, 1, 2, 3, 4, 5}, 0, 0);
    // This control lists twelve values, 0 to 11, while its neighbours 7 and 9 list six, 0 to 5.
    // Each list belongs to its id, so the lines are not interchangeable.
    kit_.OneOfN(41, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0, 0);
    kit_.OneOfN(41, 9, {0, 1, 2, 3, 4, 5}, 0, 0);
    kit_.Int(41, 86, 0, INT32_MAX, 1, 0);
    kit_.Momentary(41, 97);
    // Comes after the last declaration so that all five controls are in the kit when it is
    // installed. The SERVice:ACTivity entries at the end of the table are the ones that depend on
    // them. A control added for a new entry has to be declared above this line.
    kit_.Install();
  }
  // Runs even when expectations in the test have failed, so the global sets are put back in that
  // case too.
  void TearDown() override {
    // The base fixture finishes first and the sets are restored after it. Whatever its teardown
    // does to them, the values left for the next test are the saved ones.
    SettingCommands::TearDown();
    g_TriggerCapableSources = saved_;
    // Takes away the analog inputs added in SetUp, together with any change the messages of the
    // table made to the set.
    g_ActiveInputs = savedInputs_;
  }
  // The errors in the table hold for this model and not for every other one. A model without
  // digital channels refuses DIG sources, and one without edge coupling answers :TRIG:EDGE:COUP
  // with -113, where the table expects 0. Changing this id means going through the expected errors
  // again.
  static constexpr int32_t kMixedSignalModel = 17;

 private:
  // Full copies, not references, so changes to the globals during the test do not reach them. They
  // are filled in SetUp and mean nothing before it has run.
  sSignalSet saved_, savedInputs_;
  // A member rather than a local of SetUp, so the kit lives as long as the fixture object.
  // GoogleTest destroys that object only after TearDown, so the kit is still there for every
  // message and for the base teardown.
  settings_test::Kit kit_;
};

// Checks two things: that each message leaves the error written beside it, and that no command row
// of these trees is absent from the table. A new command in one of the trees fails this test until
// an entry for it is added. As this is a single test, SetUp runs once and all entries share one
// instrument. The :TRIG:EDGE:SLOP entries, for example, stand above the one that sets the source
// to CHAN1, so they work on the source the setup left.
TEST_F(TriggerDigitalHeaders, EveryHeaderGivesItsReplyOrError) {
  // Paths for which at least one message was sent. A set form and its query share a path and
  // collapse into one element: the two "TRIGger:SWEep" entries count once.
  std::set<std::string> covered;
  for (const sHeaderCase& c : kCases) {
    // Sends the message without judging it here. The verdict comes from the error read below, and
    // the text of a query's answer is not compared.
    Internal(c.message);
    // Lets the effects of the message finish before the error is read, so that an error raised by
    // the follow-up work is charged to this entry and not to the next one.
    Settle();
    // Reading takes one entry from the error queue, so the first error is the one compared. EXPECT
    // rather than ASSERT lets the loop go on after a mismatch, and one run lists every message
    // that is off.
    EXPECT_EQ(Error(), c.error) << c.message;
    // Empties the error queue so that nothing left by this message is read as the result of the
    // next. It clears status and errors only; the settings made so far stay as they are.
    Internal("*CLS");
    // Recorded whether or not the error matched, so a failing entry is reported once, as a wrong
    // error, and not a second time as an uncovered row.
    covered.insert(c.path);
  }
  // Goes from the command table to the list of cases, and rows outside these trees are passed
  // over. A row without an entry fails with its own path in the message, and so does a row whose
  // entry has its path misspelt. One entry is enough to cover a row, so when a command has both a
  // set form and a query, the second has to be added to the table by hand.
  for (const sCommandRow& row : CommandRows())
    if (OfTheseTrees(row.path)) EXPECT_TRUE(covered.count(row.path)) << row.path;
}

}  // namespace
