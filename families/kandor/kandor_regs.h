// The Kandor board's register map: the board-control registers and every latch field the family
// drives (offsets and masks in drivers/kandor/kandor_board_map.h), each an object of
// acquisition/hw_reg.h over the Kandor register base. The base is the
// acquisition board's window when the board is there and the display board's otherwise (then
// every object lands in the display board's memory, and the acquisition board's control bytes are
// the display board's); a few registers are the display board's own and always lie in its window.
//
// The objects come in blocks, one per register (or group of registers), made by one Create
// function each in bring-up order and freed by the matching Delete; each block lives behind a
// global of its own and its members are the register objects. The fields of one register share
// the block's shadow word: writing one field rewrites the register with the others' last values,
// and nothing is ever read back from the board. No field inverts.
#pragma once
#include <cstdint>

#include "acquisition/hw_reg.h"
#include "drivers/kandor/kandor_board_map.h"

namespace Kandor {

using namespace kandor::board;

// Where the objects lie.
struct sKandorWindows {
  uint8_t* acquisition = nullptr;  // null without the acquisition board
  uint8_t* display = nullptr;
  bool monolTimer = false;         // the board timer is the display board's
  uint8_t* Base() const { return acquisition != nullptr ? acquisition : display; }
};

template <class T>
using Reg = cHwReg<T>;
template <class T>
using Field = cLatchBits<T>;

struct sBoardControl {
  explicit sBoardControl(const sKandorWindows& w);
  Reg<unsigned short> acqStatus, displayAcqStatus, readBack;
  Reg<unsigned char> displayControl, acqControl, displayEvent, acqEvent;
  // The timer board's registers.
  Reg<unsigned short> timerCountLow;
  Reg<unsigned int> timerCount;
  Reg<unsigned short> timerCountHigh;
  Reg<unsigned int> timerControl;
  cHwRegNoRd<unsigned char> panelOut;
  Reg<unsigned char> panelIn;
  cHwRegNoRd<unsigned char> displayByte;
  Reg<unsigned short> displayWord;
  // The shared status and control bytes: the timer board's control and event bytes.
  Reg<unsigned char>* timerControlByte;
  Reg<unsigned char>* timerEventByte;
};

struct sControlFields {  // 0xA15900
  explicit sControlFields(uint8_t* base);
  unsigned int shadow = 0;
  Field<unsigned int> arm, trigPath, memCtl, preAcqClear, primaryTrigOption, measureNode,
      testDacRange, calMode, calRoute;
};

struct sSelectFields {  // 0xA15800
  explicit sSelectFields(uint8_t* base);
  unsigned short shadow = 0;
  Field<unsigned short> sarrowClock1, sarrowClock0, primaryStrobeA, krnSelect, dacStrobe,
      pllStrobe;
};

struct sSarrowDataField {  // 0xA12880
  explicit sSarrowDataField(uint8_t* base);
  unsigned short shadow = 0;
  Field<unsigned short> data;
};

struct sStrobeFields {  // 0xA15840
  explicit sStrobeFields(uint8_t* base);
  unsigned short shadow = 0;
  Field<unsigned short> calTrigRoute, trigStrobe2, trigStrobe1, primaryStrobeB, sarrowLine1,
      sarrowLine0;
};

// The front-end relay and offset-range fields of 0xA159C0 and 0xA15A00, by channel.
struct sRelayFields {
  sRelayFields(uint8_t* base, int32_t revision);
  ~sRelayFields();
  unsigned short shadowE = 0, shadowF = 0;
  Field<unsigned short>* atten25Coil0[kChannels] = {};
  Field<unsigned short>* atten25Coil1[kChannels] = {};
  Field<unsigned short>* acCoupling[kChannels] = {};
  Field<unsigned short>* atten10[kChannels] = {};
  Field<unsigned short>* offsetRange[kChannels] = {};
};

struct sProbeClockFields {  // 0xA15940
  explicit sProbeClockFields(uint8_t* base);
  unsigned short shadow = 0;
  Field<unsigned short> probeLine0, probeLine1, probeLine2, adcClockA, adcClockB;
};

struct sOverloadClears {  // 0xA15CC0 .. 0xA15D80, a byte each
  explicit sOverloadClears(uint8_t* base);
  unsigned char shadow[kChannels] = {};
  Field<unsigned char> ch0, ch1, ch2, ch3;
  Field<unsigned char>* Channel(int32_t c);
};

// The "Imp Sel" coil fields of 0xA15A40, by channel.
struct sCoilFields {
  sCoilFields(uint8_t* base, int32_t revision);
  ~sCoilFields();
  unsigned short shadowG = 0;
  Field<unsigned short>* impSelCoil0[kChannels] = {};
  Field<unsigned short>* impSelCoil1[kChannels] = {};
};

struct sAcqControlFields {  // 0xA110C0
  explicit sAcqControlFields(uint8_t* base);
  unsigned int shadow = 0;
  Field<unsigned int> trigOutEnable, calSignalRoute, calRouteA, calRouteB, calRouteC, lowControl,
      reservedA, reservedB;
};

inline sBoardControl* g_pBoardControl = nullptr;
inline sControlFields* g_pControlFields = nullptr;
inline sSelectFields* g_pSelectFields = nullptr;
inline sSarrowDataField* g_pSarrowData = nullptr;
inline sStrobeFields* g_pStrobeFields = nullptr;
inline sRelayFields* g_pRelayFields = nullptr;
inline sProbeClockFields* g_pProbeClockFields = nullptr;
inline sOverloadClears* g_pOverloadClears = nullptr;
inline sCoilFields* g_pCoilFields = nullptr;
inline sAcqControlFields* g_pAcqControlFields = nullptr;

void CreateBoardControl(const sKandorWindows& windows);
void DeleteBoardControl();
void CreateControlFields(uint8_t* base);
void DeleteControlFields();
void CreateSelectFields(uint8_t* base);
void DeleteSelectFields();
void CreateSarrowDataField(uint8_t* base);
void DeleteSarrowDataField();
void CreateStrobeFields(uint8_t* base);
void DeleteStrobeFields();
void CreateRelayFields(uint8_t* base, int32_t revision);
void DeleteRelayFields();
void CreateProbeClockFields(uint8_t* base);
void DeleteProbeClockFields();
void CreateOverloadClears(uint8_t* base);
void DeleteOverloadClears();
void CreateCoilFields(uint8_t* base, int32_t revision);
void DeleteCoilFields();
void CreateAcqControlFields(uint8_t* base);
void DeleteAcqControlFields();

// The latch-field blocks (all but the board-control registers) in bring-up order, and freed in
// reverse.
void CreateLatchFields(uint8_t* base, int32_t revision);
void DeleteLatchFields();
// Every block above in bring-up order, and all of them freed in reverse.
void CreateRegisterMap(const sKandorWindows& windows, int32_t revision);
void DeleteRegisterMap();

}  // namespace Kandor
