// The routines the operator-kind table names, each with its evaluator (math/eval_*.cpp).
#pragma once
#include <cstdint>

struct sDerivedDef;

#define VANTOR_DERIVED_ROUTINES(X)                                                                \
  X(BuildBusFromChannels)                                                                         \
  X(AccumulateDatabase)                                                                           \
  X(AccumulateVertHistogram)                                                                      \
  X(AccumulateHorzHistogram)                                                                      \
  X(AccumulateMeasHistogram) X(MagnifySource) X(ConstantWaveform) X(InvertByMultiply)             \
      X(AddSubConstant) X(AddSubConstants) X(SubtractFromConstant) X(MulDivSources)               \
          X(MulDivConstant) X(MulDivConstants) X(DivideConstantBySource) X(VersusSources)         \
              X(VersusSourceConstant) X(VersusConstantSource) X(VersusConstants)                  \
                  X(IntegrateSource) X(IntegrateConstant) X(DifferentiateSource)                  \
                      X(DifferentiateConstant) X(MinMaxSource) X(MinMaxConstant)                  \
                          X(AverageSource) \
                              X(MeasurementTrend) X(SmoothSource) X(BuildDigitalMarkers)          \
                                  X(RecoverClock) X(LowPassFilterSource) X(HighPassFilterSource)  \
                                      X(AbsoluteValueSource) X(PathTransform) X(SliceTransform)   \
                                          X(ReserveVersusBuffers) X(ReleaseVersusBuffers)         \
                                                         \
                                                  X(ReserveAverageBuffers)                        \
                                                      X(ReleaseAverageBuffers)                    \
                                                          X(ReserveMeasurementBuffers)            \
                                                              X(ReserveClockRecoveryBuffers)      \
                                                                  X(ReleaseClockRecoveryBuffers)  \
                                                                      X(ReleaseFilterBuffers)     \
                                                                          X(ReleaseMagnifyBuffers)

#define VANTOR_DECLARE_ROUTINE(name) int32_t name(sDerivedDef& d);
VANTOR_DERIVED_ROUTINES(VANTOR_DECLARE_ROUTINE)
#undef VANTOR_DECLARE_ROUTINE


// codes); 0 when the memory cannot be had.
// The common validate and release routines (math/eval_buffers.cpp): the primary record sized
// for the longest source window plus 2 points, and freed.
int32_t ReserveDerivedBuffers(sDerivedDef& d);
int32_t ReleaseDerivedBuffers(sDerivedDef& d);
// Add, subtract and common mode of two signals: fills the arithmetic parameters from the sources'
// scales and runs the two-source builder.
int32_t AddSubSources(sDerivedDef& d);

// The FFT kinds (the FFT engine): magnitude of a source, the fixed spectrum of a constant, phase
// of a source, and their buffers.
int32_t FftMagnitudeSource(sDerivedDef& d);
int32_t FftConstant(sDerivedDef& d);
int32_t FftPhaseSource(sDerivedDef& d);
int32_t ReserveFftBuffers(sDerivedDef& d);
int32_t ReleaseFftBuffers(sDerivedDef& d);
