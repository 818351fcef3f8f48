// The VISA calls of the small command-language tools, with their standard names, types and
// status values, over cInstrumentLink: a resource name is an address of instrument_link.h
// ("GPIB0::7::INSTR" reaches this computer's instrument). A write ends its message; a read ends
// at the end of a message or when the count is reached. An exception handler installed and
// enabled on a session (or on the resource manager, for its own calls) is called for every
// failing operation with an event whose VI_ATTR_STATUS and VI_ATTR_OPER_NAME name the failure.
#pragma once
#include <cstdint>

namespace visa {

using ViStatus = int32_t;
using ViObject = uint32_t;
using ViSession = ViObject;
using ViEvent = ViObject;
using ViEventType = uint32_t;
using ViAttr = uint32_t;
using ViAddr = void*;
using ViHndlr = ViStatus (*)(ViSession vi, ViEventType type, ViEvent event, ViAddr user);

constexpr ViStatus VI_SUCCESS = 0;
constexpr ViStatus VI_SUCCESS_MAX_CNT = 0x3FFF0006;
constexpr ViStatus VI_ERROR_INV_OBJECT = static_cast<ViStatus>(0xBFFF000E);
constexpr ViStatus VI_ERROR_RSRC_NFOUND = static_cast<ViStatus>(0xBFFF0011);
constexpr ViStatus VI_ERROR_INV_RSRC_NAME = static_cast<ViStatus>(0xBFFF0012);
constexpr ViStatus VI_ERROR_TMO = static_cast<ViStatus>(0xBFFF0015);
constexpr ViStatus VI_ERROR_NSUP_ATTR = static_cast<ViStatus>(0xBFFF001D);
constexpr ViStatus VI_ERROR_ALLOC = static_cast<ViStatus>(0xBFFF003C);
constexpr ViStatus VI_ERROR_IO = static_cast<ViStatus>(0xBFFF003E);
constexpr ViStatus VI_ERROR_CONN_LOST = static_cast<ViStatus>(0xBFFF00A6);

constexpr ViEventType VI_EVENT_EXCEPTION = 0xBFFF200E;
constexpr uint16_t VI_HNDLR = 2;
constexpr ViAttr VI_ATTR_TMO_VALUE = 0x3FFF001A;
constexpr ViAttr VI_ATTR_STATUS = 0x3FFF4025;
constexpr ViAttr VI_ATTR_OPER_NAME = 0xBFFF4042;
constexpr uint32_t VI_NULL = 0;
// The size of a status description or an operation name, terminator included.
constexpr uint32_t kViTextSize = 256;

ViStatus viOpenDefaultRM(ViSession* rm);
ViStatus viOpen(ViSession rm, const char* resource, uint32_t mode, uint32_t openTimeout,
                ViSession* vi);
ViStatus viClose(ViObject object);
ViStatus viSetAttribute(ViObject object, ViAttr attribute, uint64_t value);
// VI_ATTR_STATUS into a ViStatus, VI_ATTR_OPER_NAME into a char[kViTextSize], VI_ATTR_TMO_VALUE
// into a uint32_t.
ViStatus viGetAttribute(ViObject object, ViAttr attribute, void* value);
ViStatus viInstallHandler(ViSession vi, ViEventType type, ViHndlr handler, ViAddr user);
ViStatus viUninstallHandler(ViSession vi, ViEventType type, ViHndlr handler, ViAddr user);
ViStatus viEnableEvent(ViSession vi, ViEventType type, uint16_t mechanism, uint32_t context);
ViStatus viDisableEvent(ViSession vi, ViEventType type, uint16_t mechanism);
// The description of a status into a char[kViTextSize].
ViStatus viStatusDesc(ViObject object, ViStatus status, char* description);
ViStatus viRead(ViSession vi, uint8_t* buffer, uint32_t count, uint32_t* returned);
ViStatus viWrite(ViSession vi, const uint8_t* buffer, uint32_t count, uint32_t* returned);
ViStatus viClear(ViSession vi);

}  // namespace visa
