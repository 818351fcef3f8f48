// An outside oracle: sigrok-cli with its protocol decoders reads the same frames as logic traces
// (VCD) and must find the words, addresses and fields the decoders show. Skipped where
// sigrok-cli is not installed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "analysis/serial/can_decode.h"
#include "analysis/serial/i2c_decode.h"
#include "analysis/serial/spi_decode.h"
#include "analysis/serial/tests/can_frame_builder.h"
#include "analysis/serial/tests/decode_test_support.h"

namespace sigrok_oracle_test {

using namespace serial_test;

// Bit time of the traces: 10 us; a bit is sampled in its middle.
constexpr int32_t kBitMicros = 10;

// A VCD of one-bit wires; `changes` holds (time in us, wire index, value), in time order.
struct sTrace {
  std::vector<std::string> wires;
  std::vector<std::tuple<int64_t, int32_t, int32_t>> changes;
  int64_t end = 0;
  std::string Vcd() const {
    std::ostringstream o;
    o << "$timescale 1 us $end\n$scope module top $end\n";
    for (size_t w = 0; w < wires.size(); ++w)
      o << "$var wire 1 " << static_cast<char>('!' + w) << " " << wires[w] << " $end\n";
    o << "$upscope $end\n$enddefinitions $end\n";
    int64_t last = -1;
    for (const auto& [t, w, v] : changes) {
      if (t != last) o << "#" << t << "\n";
      last = t;
      o << v << static_cast<char>('!' + w) << "\n";
    }
    o << "#" << end << "\n";
    return o.str();
  }
};

class SigrokOracleTest : public DecodeTest {
 protected:
  void SetUp() override {
    if (std::system("command -v sigrok-cli >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "sigrok-cli is not installed";
    DecodeTest::SetUp();
    UseScreen(30000, 80.0 / kBitMicros);
    dir_ = std::filesystem::temp_directory_path() / ("serial_oracle_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    if (signal) DecodeTest::TearDown();
  }
  // The annotations sigrok-cli prints for the trace, without their "decoder-1: " prefix.
  std::vector<std::string> Sigrok(const sTrace& trace, const std::string& decoder,
                                  const std::string& annotations) {
    const std::filesystem::path file = dir_ / "trace.vcd";
    std::ofstream(file) << trace.Vcd();
    const std::string command = "sigrok-cli -I vcd -i '" + file.string() + "' -P " + decoder +
                                " -A " + annotations + " 2>&1";
    std::vector<std::string> lines;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string s(line);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      const size_t colon = s.find(": ");
      lines.push_back(colon == std::string::npos ? s : s.substr(colon + 2));
    }
    ::pclose(pipe);
    return lines;
  }
  std::vector<std::string> Ours(cSerialDecode& decoder, const std::vector<sSerialBit>& bits) {
    decoder.UseGraphics(&graphics);
    Drawn().Clear();
    decoder.DecodeAll(bits.data(), static_cast<int32_t>(bits.size()), 0);
    decoder.UseGraphics(nullptr);
    return Drawn().Texts();
  }

  std::filesystem::path dir_;
};

TEST_F(SigrokOracleTest, SpiWords) {
  const std::vector<uint32_t> words = {0xA5, 0x3C, 0x00, 0xFF, 0x81, 0x7E};
  std::string digits;
  for (uint32_t w : words) digits += Binary(w, 8);
  // Chip select low around the words; data set on the falling clock edge, read on the rising.
  sTrace t{{"clk", "mosi", "cs"}, {{0, 0, 0}, {0, 1, 0}, {0, 2, 1}, {10, 2, 0}}, 0};
  std::vector<sSerialBit> bits;
  int64_t now = 10;
  for (char c : digits) {
    t.changes.push_back({now + 2, 1, c - '0'});
    t.changes.push_back({now + 5, 0, 1});
    t.changes.push_back({now + kBitMicros, 0, 0});
    sSerialBit b;
    b.time = (now + 5) * kMicro;
    b.bit = c == '1';
    bits.push_back(b);
    now += kBitMicros;
  }
  t.changes.push_back({now + 5, 2, 1});
  t.end = now + 20;
  bits.front().marker = kFrameFirstBit;
  bits.back().marker = kFrameLastBit;
  // Compared as numbers (the oracle writes two digits).
  const auto numbers = [](const std::vector<std::string>& texts) {
    std::vector<uint32_t> n;
    for (const std::string& s : texts)
      n.push_back(static_cast<uint32_t>(std::stoul(s, nullptr, 16)));
    return n;
  };
  EXPECT_EQ(numbers(Sigrok(t, "spi:clk=clk:mosi=mosi:cs=cs", "spi=mosi-data")),
            numbers(Ours(g_SPIDecode, bits)));
}

TEST_F(SigrokOracleTest, I2cTransfers) {
  struct Case {
    std::vector<uint8_t> bytes;  // address byte first, each acknowledged
  } cases[] = {{{0xA0, 0x3C, 0x00}}, {{0xA1, 0xF0}}, {{0x3E, 0x81, 0x7E, 0xFF}}};
  for (const Case& c : cases) {
    sTrace t{{"scl", "sda"}, {{0, 0, 1}, {0, 1, 1}, {10, 1, 0}, {15, 0, 0}}, 0};
    std::vector<sSerialBit> bits;
    int64_t now = 15;
    for (uint8_t byte : c.bytes)
      for (char d : Binary(byte, 8) + "0") {
        t.changes.push_back({now + 2, 1, d - '0'});
        t.changes.push_back({now + 5, 0, 1});
        t.changes.push_back({now + kBitMicros, 0, 0});
        sSerialBit b;
        b.time = (now + 5) * kMicro;
        b.bit = d == '1';
        bits.push_back(b);
        now += kBitMicros;
      }
    // Stop: data low, clock high, then data high.
    t.changes.push_back({now + 2, 1, 0});
    t.changes.push_back({now + 5, 0, 1});
    t.changes.push_back({now + 8, 1, 1});
    t.end = now + 20;
    bits.front().marker = kFrameFirstBit;
    bits.back().marker = kFrameLastBit;

    std::vector<std::string> theirs;
    for (const std::string& s :
         Sigrok(t, "i2c:scl=scl:sda=sda", "i2c=address-read:address-write:data-read:data-write"))
      if (s != "Read" && s != "Write") theirs.push_back(s.substr(s.rfind(' ') + 1));
    std::vector<std::string> ours;
    for (const std::string& s : Ours(g_I2CDecode, bits)) {
      if (s.rfind("ADDR:", 0) == 0)
        ours.push_back(s.substr(5, s.find(' ') - 5));
      else if (s != "Ack" && s != "A")
        ours.push_back(s.size() == 1 ? "0" + s : s);  // sigrok writes two digits
    }
    EXPECT_EQ(theirs, ours) << static_cast<int>(c.bytes[0]);
  }
}

TEST_F(SigrokOracleTest, CanFrames) {
  const sCanFrame frames[] = {
      {0x123, false, false, 2, {0x11, 0x22}},
      {0x000, false, false, 1, {0x00}},
      {0x1ABCDEF3, true, false, 3, {0xDE, 0xAD, 0x00}},
      {0x7EF, false, false, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      // Neither remote frames nor data lengths above 8: this oracle reads data bytes in a remote
      // frame and stops at a length above 8, where the bus sends none and 8.
  };
  for (const sCanFrame& f : frames) {
    const sBusFrame bus = Build(f);
    sTrace t{{"rx"}, {{0, 0, 1}}, 0};
    int64_t now = 100;
    t.changes.push_back({now, 0, 0});  // start of frame
    now += kBitMicros;
    std::vector<sSerialBit> bits;
    for (char c : bus.bits) {
      t.changes.push_back({now, 0, c - '0'});
      sSerialBit b;
      b.time = (now + kBitMicros / 2) * kMicro;
      b.bit = c == '1';
      bits.push_back(b);
      now += kBitMicros;
    }
    t.end = now + 200;
    bits.front().marker = kFrameFirstBit;
    bits.back().marker = kFrameLastBit;

    // Identifier, data length, data bytes and CRC as numbers, from both.
    std::vector<uint32_t> theirs, ours;
    for (const std::string& s : Sigrok(t, "can:can_rx=rx:nominal_bitrate=100000", "can=fields")) {
      const size_t colon = s.find(": ");
      if (colon == std::string::npos) continue;
      const std::string key = s.substr(0, colon), value = s.substr(colon + 2);
      if (key == "Identifier" || key == "Extended Identifier" || key == "Data length code")
        theirs.push_back(static_cast<uint32_t>(std::stoul(value)));
      else if (key.rfind("Data byte", 0) == 0 || key == "CRC-15 sequence")
        theirs.push_back(static_cast<uint32_t>(std::stoul(value, nullptr, 16)));
    }
    for (const std::string& s : Ours(g_CANDecode, bits)) {
      const size_t colon = s.find(':');
      if (colon == std::string::npos) {
        ours.push_back(static_cast<uint32_t>(std::stoul(s, nullptr, 16)));
        continue;
      }
      const std::string key = s.substr(0, colon);
      if (key == "ID" || key == "BaseID" || key == "ExtID" || key == "DLC" || key == "CRC")
        ours.push_back(static_cast<uint32_t>(std::stoul(s.substr(colon + 1))));
    }
    EXPECT_EQ(theirs, ours) << std::hex << f.id;
  }
}

}  // namespace sigrok_oracle_test
