// The "Analyze Jitter" dialog (799): jitter mode on or off, the jitter measurement and its three
// analyses (measurement histogram, trend, jitter spectrum) with the ways to their set-up
// dialogs, the thresholds, the jitter setup wizard and the measurement menu. The analyses can
// be chosen only in jitter mode with a jitter measurement placed and the serial decode shown.
#pragma once
#include <cstdint>

#include "core/signal_set.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

class CAnalyzeJitterDlg : public CScopeDlg {
 public:
  static constexpr int32_t kJitterModeId = 53103, kMeasurementLabelId = 26047,
                           kMeasurementId = 53115, kAnalysisGroupId = 26593,
                           kHistogramId = 53116, kHistogramSetupId = 56969, kTrendId = 53117,
                           kTrendSetupId = 56970, kSpectrumId = 53119, kSpectrumSetupId = 56971,
                           kThresholdsId = 56967, kWizardId = 56980, kAddMeasurementId = 53104;
  // The check colours of an analysis that is on (text, and the histogram's second colour).
  static constexpr int32_t kHistogramColour = 28, kHistogramSecondColour = 32, kTrendColour = 23,
                           kSpectrumColour = 24, kNoSecondColour = 255;

  CAnalyzeJitterDlg();
  BOOL OnInitDialog() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  void OnControlChanged(CScopeCtrl* changed) override;

  CScopeCheck& JitterMode() { return jitterMode_; }
  CScopeComboBox& Measurement() { return measurement_; }
  CScopeTitle& MeasurementLabel() { return measurementLabel_; }
  CScopeCheck& Histogram() { return histogram_; }
  CScopeCheck& Trend() { return trend_; }
  CScopeCheck& Spectrum() { return spectrum_; }
  CScopeButton& HistogramSetup() { return histogramSetup_; }
  CScopeButton& TrendSetup() { return trendSetup_; }
  CScopeButton& SpectrumSetup() { return spectrumSetup_; }

 private:
  CScopeCheck jitterMode_, histogram_, trend_, spectrum_;
  CScopeTitle measurementLabel_;
  CScopeGroupTitle analysisGroup_;
  CScopeComboBox measurement_;
  CScopeButton histogramSetup_, trendSetup_, spectrumSetup_, thresholds_, wizard_, addMeasurement_;
  int32_t defaultText_ = 0, defaultBack_ = 0;
};

// The placed measurement slots that a jitter analysis can follow (their types record a trend).
sSignalSet JitterMeasurementSlots();
