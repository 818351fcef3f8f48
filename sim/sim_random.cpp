#include "sim/sim_random.h"

#include <cmath>

namespace sim {
namespace sim_random {

// Marsaglia and Tsang's ziggurat for the standard normal: 256 layers of equal area under the
// half density, the base layer ending in the tail beyond kTailStart.
constexpr int32_t kLayers = 256;
constexpr double kTailStart = 3.6541528853610088;
constexpr double kLayerArea = 0.00492867323399;  // each layer's area, the base's with its tail
constexpr uint64_t kLayerMask = kLayers - 1;
constexpr int32_t kSignBit = 8;
constexpr int32_t kUniformShift = 11;  // the top 53 bits of a mix
constexpr double kUniformScale = 1.0 / 9007199254740992.0;
constexpr uint64_t kRedrawKey = 0xA0761D6478BD642Full;

double HalfDensity(double x) { return std::exp(-0.5 * x * x); }

// x[i]: the right edge of layer i (x[0] the base's reach, its area spread over the tail); f[i]
// the density there; a draw u x[i] below x[i + 1] lies in the layer's rectangle for certain.
struct sZiggurat {
  double x[kLayers + 1] = {};
  double f[kLayers + 1] = {};
  sZiggurat() {
    x[0] = kLayerArea / HalfDensity(kTailStart);
    x[1] = kTailStart;
    f[0] = HalfDensity(x[0]);
    f[1] = HalfDensity(x[1]);
    for (int32_t i = 2; i < kLayers; ++i) {
      x[i] = std::sqrt(-2.0 * std::log(kLayerArea / x[i - 1] + f[i - 1]));
      f[i] = HalfDensity(x[i]);
    }
    x[kLayers] = 0.0;
    f[kLayers] = 1.0;
  }
};

const sZiggurat kZiggurat;

double Uniform53(uint64_t bits) {
  return (static_cast<double>(bits >> kUniformShift) + 0.5) * kUniformScale;
}

}  // namespace sim_random

double GaussianOf(uint64_t key) {
  using namespace sim_random;
  const sZiggurat& z = kZiggurat;
  for (uint64_t draw = 0;; ++draw) {
    const uint64_t bits = Mix(draw == 0 ? key : key ^ (kRedrawKey * draw));
    const int32_t layer = static_cast<int32_t>(bits & kLayerMask);
    const double sign = (bits >> kSignBit) & 1u ? -1.0 : 1.0;
    const double u = Uniform53(bits);
    const double x = u * z.x[layer];
    if (x < z.x[layer + 1]) return sign * x;
    if (layer == 0) {
      // The tail beyond kTailStart (Marsaglia's method), from two more draws of the key.
      for (uint64_t t = 1;; ++t) {
        const double a = -std::log(UniformOf(key ^ (kRedrawKey * (draw + 2 * t)))) / kTailStart;
        const double b = -std::log(UniformOf(key ^ (kRedrawKey * (draw + 2 * t + 1))));
        if (2.0 * b > a * a) return sign * (kTailStart + a);
      }
    }
    // The wedge between the layer's rectangle and the density.
    const double v = UniformOf(bits);
    if (z.f[layer] + v * (z.f[layer + 1] - z.f[layer]) < HalfDensity(x)) return sign * x;
  }
}

}  // namespace sim
