// The few cryptographic operations the instrument needs outside its web server: random bytes,
// PBKDF2-HMAC-SHA-256 for stored passwords, a comparison whose time does not depend on where two
// secrets differ, and wiping a secret. Random bytes come from the kernel; PBKDF2 from the
// system's crypto library, which is loaded at the first derivation only (it is large, and most
// runs never derive a key).
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat::crypto {

// Fills `out` with `count` bytes from the kernel's random source; false when it fails.
bool RandomBytes(void* out, size_t count);

// PBKDF2 with HMAC-SHA-256 into out[0..outBytes); false when the crypto library cannot be loaded
// or the derivation fails.
bool Pbkdf2Sha256(const void* password, size_t passwordBytes, const uint8_t* salt, size_t saltBytes,
                  uint32_t iterations, uint8_t* out, size_t outBytes);

// Whether a[0..count) equals b[0..count), in a time that depends on count only.
bool EqualInConstantTime(const void* a, const void* b, size_t count);

// Overwrites data[0..count) with zeros in a way the compiler keeps.
void Wipe(void* data, size_t count);

// Whether the crypto library is loaded in this process (it stays once it was).
bool LibraryLoaded();

}  // namespace plat::crypto
