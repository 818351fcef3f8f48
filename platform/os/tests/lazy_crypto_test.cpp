/*
 * Tests a crypto layer whose library is mapped into the process on demand. One test compares the
 * layer's own loaded flag with the mappings the kernel lists in /proc/self/maps, after a
 * derivation and, where possible, before it. The others check derived keys against fixed hex
 * strings and probe comparison and random bytes. The loaded state belongs to the whole process, so
 * it carries over from test to test.
 */
#include "platform/os/lazy_crypto.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace lazy_crypto_test {

// The high half of a byte comes first and digits are lower case, as in the expected keys: 0x1f
// gives "1f".
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

bool CryptoLibraryMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libcrypto.so") != std::string::npos) return true;
  return false;
}

// The library comes into the process with the first derivation, not before.
TEST(LazyCrypto, TheLibraryIsLoadedByTheFirstDerivation) {
  // An earlier derivation in this process, as in a shuffled or repeated run, has already loaded
  // the library, so the check for its absence applies only while the flag is unset.
  if (!plat::crypto::LibraryLoaded()) {
    EXPECT_FALSE(CryptoLibraryMapped());
  }
  uint8_t key[32];
  ASSERT_TRUE(plat::crypto::Pbkdf2Sha256("password", 8, reinterpret_cast<const uint8_t*>("salt"), 4,
                                         1, key, sizeof key));
  EXPECT_TRUE(plat::crypto::LibraryLoaded());
  EXPECT_TRUE(CryptoLibraryMapped());
}

TEST(LazyCrypto, Pbkdf2Sha256GivesTheStandardKeys) {
  struct Case {
    std::string password, salt;
    uint32_t iterations;
    size_t bytes;
    const char* key;
  };
  const Case cases[] = {
      {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"", "salt", 2, 20, "62384466264daadc4144018c6bd864648272b34d"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> key(c.bytes);
    ASSERT_TRUE(plat::crypto::Pbkdf2Sha256(c.password.data(), c.password.size(),
                                           reinterpret_cast<const uint8_t*>(c.salt.data()),
                                           c.salt.size(), c.iterations, key.data(), key.size()))
        << c.iterations;
    EXPECT_EQ(Hex(key), c.key) << c.iterations;
  }
  uint8_t key[32];
  EXPECT_FALSE(plat::crypto::Pbkdf2Sha256("password", 8, nullptr, 0, 0, key, sizeof key))
      << "no iterations";
}

TEST(LazyCrypto, ComparisonAndRandomBytes) {
  // The arrays differ from this one only at one end each, so a comparison that skipped the first
  // or the last byte would be caught.
  const uint8_t a[] = {1, 2, 3, 4};
  const uint8_t first[] = {9, 2, 3, 4};
  const uint8_t last[] = {1, 2, 3, 9};
  EXPECT_TRUE(plat::crypto::EqualInConstantTime(a, a, sizeof a));
  EXPECT_FALSE(plat::crypto::EqualInConstantTime(a, first, sizeof a));
  EXPECT_FALSE(plat::crypto::EqualInConstantTime(a, last, sizeof a));
  EXPECT_TRUE(plat::crypto::EqualInConstantTime(a, last, 0));
  std::vector<uint8_t> one(32), two(32);
  ASSERT_TRUE(plat::crypto::RandomBytes(one.data(), one.size()));
  ASSERT_TRUE(plat::crypto::RandomBytes(two.data(), two.size()));
  // Also fails when both calls report success but leave the zeroed buffers untouched.
  EXPECT_NE(one, two);
}

}  // namespace lazy_crypto_test
