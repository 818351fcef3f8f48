// The channel muxing configuration: which of the five muxing modes is set (0 none; 1-4 the
// channel pairings), which channels are on, off or paired, and the rate and depth values that go
// with each. A paired channel runs at twice the rate and depth on its partner's converters while
// the partner is off.
//
//   cMuxingConfig     the mode alone (boards that do not mux);
//   cHwMuxingConfig   the channel table and the family's notification (HS families derive from
//                     it, acquisition/hs/hs_muxing_config.h).
#pragma once
#include <cstdint>

class cAcqHwVars;

// Channel modes.
enum : int32_t {
  kChannelOff = 0,
  kChannelNormal = 1,
  kChannelPaired = 2,
};
// The mode before the first change (no mode): the first SetMuxingMode always takes effect.
constexpr int32_t kMuxingModeNone = 5;
constexpr int32_t kMuxedChannels = 4;

class cMuxingConfig {
 public:
  virtual ~cMuxingConfig() = default;
  // Sets the mode; an unchanged mode is not notified. The base stores it and answers 1 on a change.
  virtual int32_t SetMuxingMode(int32_t mode);
  virtual bool IsMuxed() const { return false; }
  virtual bool IsPairedActive() const { return false; }
  virtual int32_t GetChannelMode(int32_t /*channel*/) const { return kChannelNormal; }
  virtual int32_t GetChannelDepth(int32_t /*channel*/) const { return 0; }
  virtual int32_t GetChannelRate(int32_t /*channel*/) const { return 0; }
  virtual int32_t GetCurrentDepth() const { return 0; }
  virtual int32_t GetMaxRecordDepth(int32_t /*flag*/, int32_t /*kind*/, int32_t /*source*/,
                                    int32_t /*chipCount*/) {
    return 0;
  }
  virtual int32_t GetCurrentRate() const { return 0; }
  // The family's notice of a new mode (before the channels change).
  virtual void OnMuxingModeChange(int32_t /*mode*/) {}

  int32_t GetMode() const { return mode_; }

 protected:
  int32_t mode_ = kMuxingModeNone;
};

// The partner of a channel under a muxing mode: 0<->1 and 2<->3 in modes 1-4; other modes and
// channels unchanged.
int32_t SwapChannelPair(int32_t channel, int32_t mode);

class cHwMuxingConfig : public cMuxingConfig {
 public:
  // a: the rate value, b: the depth value of one unpaired channel.
  cHwMuxingConfig(cAcqHwVars* vars, int32_t a, int32_t b);
  ~cHwMuxingConfig() override;

  int32_t SetMuxingMode(int32_t mode) override;
  bool IsMuxed() const override { return muxed_ != 0; }
  bool IsPairedActive() const override { return muxed_ != 0 && MemCtlMuxingMode() == 1; }
  int32_t GetChannelMode(int32_t channel) const override;
  int32_t GetChannelDepth(int32_t channel) const override;
  int32_t GetChannelRate(int32_t channel) const override;
  int32_t GetCurrentDepth() const override { return currentDepth_; }
  int32_t GetCurrentRate() const override { return currentRate_; }

  void SetChannelMode(int32_t channel, int32_t mode);
  cAcqHwVars* Vars() const { return vars_; }

 protected:
  // The memory controller's muxing mode (its hardware variables); the HS layer asks the chips.
  virtual int32_t MemCtlMuxingMode() const { return 1; }

  cAcqHwVars* vars_;
  int32_t rate_, rate2_, depth_, depth2_;
  int32_t muxed_ = 0;
  int32_t currentDepth_, currentRate_;
  struct sChannel {
    int32_t mode = 0, depth = 0, rate = 0;
  } channels_[kMuxedChannels];
};

// Live cHwMuxingConfig objects.
int32_t HwMuxingConfigCount();

// The family's muxing configuration (made with the acquisition interface).
extern cMuxingConfig* g_pMuxingConfig;
