/*
 * Switches four channels between normal, off and paired use. The hardware SetMuxingMode applies a
 * mode to the channels through SetChannelMode, then updates the current depth and rate and passes
 * the muxed flag to the hardware variables. Paired channels get twice the normal depth and rate,
 * and channels switched off get zero. Asking for the current mode changes nothing.
 */
#include "acquisition/muxing_config.h"

#include <atomic>

#include "acquisition/acq_hw_vars.h"

namespace {

std::atomic<int32_t> g_hwMuxingConfigs{0};

// Channel modes of muxing modes 1-4, channels 0-3.
constexpr int32_t kPairings[4][kMuxedChannels] = {
    {kChannelPaired, kChannelOff, kChannelPaired, kChannelOff},
    {kChannelPaired, kChannelOff, kChannelOff, kChannelPaired},
    {kChannelOff, kChannelPaired, kChannelPaired, kChannelOff},
    {kChannelOff, kChannelPaired, kChannelOff, kChannelPaired},
};

bool ValidChannel(int32_t channel) { return channel >= 0 && channel < kMuxedChannels; }

}  // namespace

int32_t cMuxingConfig::SetMuxingMode(int32_t mode) {
  if (mode == mode_) return mode;
  OnMuxingModeChange(mode);
  mode_ = mode;
  return 1;
}

// Channels swap within 0-1 and within 2-3, so applying it twice gives the channel back; outside
// modes 1 to 4 nothing is swapped.
int32_t SwapChannelPair(int32_t channel, int32_t mode) {
  if (mode < 1 || mode > 4) return channel;
  switch (channel) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 3;
    case 3: return 2;
    default: return channel;
  }
}

cMuxingConfig* g_pMuxingConfig = nullptr;

int32_t HwMuxingConfigCount() { return g_hwMuxingConfigs.load(); }

// The paired values are fixed here as doubles: a = 1 and b = 1000000 give rate 2 and depth
// 2000000.
cHwMuxingConfig::cHwMuxingConfig(cAcqHwVars* vars, int32_t a, int32_t b)
    : vars_(vars), rate_(a), rate2_(2 * a), depth_(b), depth2_(2 * b), currentDepth_(b),
      currentRate_(a) {
  ++g_hwMuxingConfigs;
  for (sChannel& c : channels_) c = sChannel{};
}

cHwMuxingConfig::~cHwMuxingConfig() { --g_hwMuxingConfigs; }

void cHwMuxingConfig::SetChannelMode(int32_t channel, int32_t mode) {
  if (!ValidChannel(channel)) return;
  sChannel& c = channels_[channel];
  if (c.mode == mode) return;
  c.mode = mode;
  if (mode == kChannelOff) {
    c.depth = c.rate = 0;
  } else if (mode == kChannelPaired) {
    c.depth = depth2_;
    c.rate = rate2_;
  } else {
    c.depth = depth_;
    c.rate = rate_;
  }
}

int32_t cHwMuxingConfig::SetMuxingMode(int32_t mode) {
  if (mode == mode_) return mode;
  // Called before mode_ changes, so mode_ still holds the old mode during the call.
  OnMuxingModeChange(mode);
  if (mode == 0) {
    for (int32_t ch = 0; ch < kMuxedChannels; ++ch) SetChannelMode(ch, kChannelNormal);
    muxed_ = 0;
    currentDepth_ = depth_;
    currentRate_ = rate_;
  } else {
    // Each row marks one channel of 0-1 and one of 2-3 as paired and turns the other two off; mode
    // 1 keeps 0 and 2.
    if (mode >= 1 && mode <= 4)
      for (int32_t ch = 0; ch < kMuxedChannels; ++ch) SetChannelMode(ch, kPairings[mode - 1][ch]);
    muxed_ = 1;
    currentDepth_ = depth2_;
    currentRate_ = rate2_;
  }
  const int32_t result = vars_ ? vars_->SetMuxingFlag(muxed_) : 0;
  mode_ = mode;
  return result;
}

int32_t cHwMuxingConfig::GetChannelMode(int32_t channel) const {
  return ValidChannel(channel) ? channels_[channel].mode : kChannelOff;
}
int32_t cHwMuxingConfig::GetChannelDepth(int32_t channel) const {
  return ValidChannel(channel) ? channels_[channel].depth : 0;
}
int32_t cHwMuxingConfig::GetChannelRate(int32_t channel) const {
  return ValidChannel(channel) ? channels_[channel].rate : 0;
}
