// The front ends of the four analog inputs. The front-end table holds one per input 0-3; an input
// the model does not have is served by a null front end (no input: kind 2, no controls, empty
// limits). The hardware operations of the base class do nothing; the board families derive their
// front ends from it.
//
// This holds what the start-up and the shutdown need; the limit, set and programming operations
// are added here.
#pragma once
#include <cstdint>

struct sControl;

class cFrontEnd {
 public:
  virtual ~cFrontEnd() = default;
  // 0 an acquiring input, 1 a trigger-only input, 2 no input.
  virtual int32_t GetInputKind() const { return 0; }
  // The null-terminated control list of the channel group.
  virtual const sControl* const* GetControlList() const;
  // Binds the channel's front-panel keys and knobs.
  virtual void AfterInit() {}
};

class cNullFrontEnd final : public cFrontEnd {
 public:
  int32_t GetInputKind() const override { return 2; }
};

// The front end of input n (0-3), or null outside the table or before CreateFrontEnds.
cFrontEnd* GetFrontEnd(int32_t n);

// Create and delete the four front ends (real or null by family and model).
void CreateFrontEnds();
void DeleteFrontEnds();
// Make input n (the third or fourth input of a two-channel model) use its real or its null front
// end.
void UseRealFrontEnd(int32_t n);
void UseNullFrontEnd(int32_t n);

// Create and delete the family's correction, reconstruction and hardware filters.
void CreateCorrectionFilters();
void DeleteCorrectionFilters();
