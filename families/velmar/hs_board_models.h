// The HS layer's models of a board with Ostrel converters behind Quillon memory controllers (the
// Velmar and Tolvi boards): the source timing table, the muxing configuration and the window
// template over the family's variables, the memory-controller chips and the Ostrel manager's
// view, the converters' raw acquisitions and the HS inner loops, each behind its global while
// it lives. The muxing configuration and the window template take the place of the factory's
// plain ones.
#pragma once
#include <cstdint>
#include <memory>

class cAcqHwVars;
class cHSInterp;
class cHSMuxingConfig;
class cHSWindowTemplate;
class cOstrelMgrAccess;
class cOstrelQuillonAcquire;
class cOstrelQuillonAcquireAvg;
class cOstrelQuillonAcquireAvgAdcSlices;
class cOstrelQuillonAcquireStream;
class cOstrelQuillonDump;
class cSourceTimingTable;

namespace Velmar {

class cHSBoardModels {
 public:
  // The start-up trace's names of the steps (made, deleted).
  struct sStepNames {
    const char* models;
    const char* acquisitions;
    const char* loops;
    const char* deleteAcquisitions;
    const char* deleteModels;
  };
  cHSBoardModels();
  ~cHSBoardModels();
  cHSBoardModels(const cHSBoardModels&) = delete;
  cHSBoardModels& operator=(const cHSBoardModels&) = delete;

  // `built` hears each step's name once it is done. A muxing depth of one unpaired channel.
  void Create(cAcqHwVars* vars, int32_t maxDepth, int32_t muxingDepth, cOstrelMgrAccess* ostrel,
              cHSInterp* interp, const sStepNames& names, void (*built)(void*, const char*),
              void* context);
  // Takes everything back from the globals that still hold it, then deletes it.
  void Delete(const sStepNames& names);
  cHSMuxingConfig* Muxing() const { return muxing_.get(); }
  cHSWindowTemplate* WindowTemplate() const { return template_.get(); }

 private:
  cOstrelMgrAccess* ostrel_ = nullptr;
  cHSInterp* interp_ = nullptr;
  std::unique_ptr<cSourceTimingTable> timing_;
  std::unique_ptr<cHSMuxingConfig> muxing_;
  std::unique_ptr<cHSWindowTemplate> template_;
  std::unique_ptr<cOstrelQuillonAcquireStream> ostrelStream_;
  std::unique_ptr<cOstrelQuillonAcquire> ostrelAcquire_;
  std::unique_ptr<cOstrelQuillonAcquireAvg> ostrelAvg_;
  std::unique_ptr<cOstrelQuillonAcquireAvgAdcSlices> ostrelSlices_;
  std::unique_ptr<cOstrelQuillonDump> ostrelDump_;
};

}  // namespace Velmar
