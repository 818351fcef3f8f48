// The board-family factory: turns the instrument's model id into the objects of one board family
// (acquisition interface, hardware object, user-interface hooks, the four channel front ends and
// the correction, reconstruction and hardware filters) and deletes them again at shutdown, in the
// order the start-up and the shutdown call these functions. Every object is kept in its global
// pointer; the rest of the program reaches the family only through them.
//
// The families fill their rows of the creation table (InstallAcqFamily) before the start-up runs.
// A row, or an entry of a row, that no family filled makes the least family: the base objects of
// the acquisition framework, with HS front ends for the Velmar and Tolvi rows.
#pragma once
#include <cstdint>

class cAcqIF;
class cAcqStatus;
class cHwObj;
class cUserIntIF;
class cFrontEnd;
class cCorrectionFilter;
class cReconFilter;
class cHwFilter;

// Family indexes: the rows of the creation table, also the filters' family index.
constexpr int32_t kAcqFamilyKandor = 0;
constexpr int32_t kAcqFamilyVelmar = 1;
constexpr int32_t kAcqFamilyTolvi = 2;
constexpr int32_t kAcqFamilyCount = 3;

// One row of the creation table. Null entries make the least family's object.
struct sAcqFamilyMakers {
  cAcqIF* (*makeAcqIF)() = nullptr;
  cHwObj* (*makeHwObj)() = nullptr;
  cUserIntIF* (*makeUserIntIF)() = nullptr;
  // The acquisition status over the board's registers (the hardware object just made).
  cAcqStatus* (*makeAcqStatus)(cHwObj* hw) = nullptr;
  // The front end of a real input (index 0-3, channel group 9-12).
  cFrontEnd* (*makeFrontEnd)(int32_t input, int32_t group) = nullptr;
  // The external-trigger input as channel 4 of a two-channel model (Kandor).
  cFrontEnd* (*makeExtTrigFrontEnd)(int32_t input, int32_t group) = nullptr;
  // The family's channel correction filter for a bandwidth class (Velmar, Tolvi).
  cCorrectionFilter* (*makeCorrectionFilter)(int32_t bandwidthClass) = nullptr;
};
// Fills a family's row (a family outside 0-2 is ignored); an empty row puts the least family
// back.
void InstallAcqFamily(int32_t family, const sAcqFamilyMakers& makers);
// The family of a model id: 5-20 Kandor, 21-24 Velmar, 25 Tolvi, -1 none.
int32_t AcqFamilyOfModel(int32_t modelId);

// Creates the acquisition interface, the hardware object, the user-interface hooks and the
// acquisition status of the model's family (in that order), then runs cAcqIF::Init and
// cHwObj::CreateNvRam. The least family's hardware object has a plain-memory register window
// whose one word is both its status and its control register. A model id
// outside 5-25 belongs to no family: nothing is made, the critical-error box says so, and the
// application is asked to close (the start-up goes on without a board and stops in order).
void CreateAcqObjects(int32_t modelId);
// Frees the interface and the hooks, the status, then the hardware object (its NVRAM objects
// first).
void DeleteAcqObjects();

// Creates the four channel front ends and the two spare null front ends (channels 2 and 4) and
// fills the active table; each of the four is initialised, channel 1 first.
void CreateFrontEnds();
void DeleteFrontEnds();
// Channel index 1 (channel 2) or 3 (channel 4) uses its real or its spare null front end; other
// indexes change nothing.
void UseRealFrontEnd(int32_t index);
void UseNullFrontEnd(int32_t index);

// The two correction filters, the two reconstruction filters and the hardware filters (two, or
// four on a four-channel instrument).
void CreateCorrectionFilters();
void DeleteCorrectionFilters();

// The filters as made (null before CreateCorrectionFilters and after the delete).
extern cCorrectionFilter* g_pChannelCorrectionFilter;
extern cCorrectionFilter* g_pSecondCorrectionFilter;
extern cReconFilter* g_pReconFilters[2];
extern cHwFilter* g_pHwFilters[4];
