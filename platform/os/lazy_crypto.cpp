/*
 * Wraps kernel randomness, constant-time comparison and wiping, and binds key derivation to a
 * library opened on demand. Pbkdf2Sha256 fetches the function pointers through Library() under
 * g_lock, then derives with the lock released. The outcome of the first load attempt, good or bad,
 * stays in g_library for the rest of the process.
 */
#include "platform/os/lazy_crypto.h"

#include <dlfcn.h>
#include <sys/random.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace plat::crypto {

namespace lazy_crypto {

// The system's crypto library (OpenSSL 3) and the two functions used from it.
constexpr const char* kLibrary = "libcrypto.so.3";
using DigestFn = const void* (*)();
using Pbkdf2Fn = int (*)(const char* pass, int passlen, const unsigned char* salt, int saltlen,
                         int iter, const void* digest, int keylen, unsigned char* out);

struct sLibrary {
  // Set before the load is attempted, so a failed load is not repeated at the next derivation.
  bool tried = false;
  Pbkdf2Fn pbkdf2 = nullptr;
  DigestFn sha256 = nullptr;
};

std::mutex g_lock;
sLibrary g_library;

// Lock held. Loads the library at the first call; null functions when it is not there.
const sLibrary& Library() {
  if (g_library.tried) return g_library;
  g_library.tried = true;
  void* handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return g_library;
  auto pbkdf2 = reinterpret_cast<Pbkdf2Fn>(::dlsym(handle, "PKCS5_PBKDF2_HMAC"));
  auto sha256 = reinterpret_cast<DigestFn>(::dlsym(handle, "EVP_sha256"));
  // Both functions or neither are published, so callers need to test only pbkdf2.
  if (!pbkdf2 || !sha256) {
    ::dlclose(handle);
    return g_library;
  }
  g_library.pbkdf2 = pbkdf2;
  g_library.sha256 = sha256;
  return g_library;
}

}  // namespace lazy_crypto

bool RandomBytes(void* out, size_t count) {
  auto* at = static_cast<uint8_t*>(out);
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal; the loop goes on
  // from where it stopped.
  while (count > 0) {
    const ssize_t got = ::getrandom(at, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

bool Pbkdf2Sha256(const void* password, size_t passwordBytes, const uint8_t* salt, size_t saltBytes,
                  uint32_t iterations, uint8_t* out, size_t outBytes) {
  // The library takes these sizes as int, so a larger value would turn negative in the casts
  // below.
  if (passwordBytes > INT_MAX || saltBytes > INT_MAX || outBytes > INT_MAX || iterations == 0 ||
      iterations > INT_MAX)
    return false;
  lazy_crypto::Pbkdf2Fn pbkdf2 = nullptr;
  lazy_crypto::DigestFn sha256 = nullptr;
  {
    // The pointers stay valid after unlocking because a successfully bound library is never
    // closed. Slow derivations on several threads therefore do not block each other.
    std::lock_guard<std::mutex> hold(lazy_crypto::g_lock);
    const lazy_crypto::sLibrary& library = lazy_crypto::Library();
    pbkdf2 = library.pbkdf2;
    sha256 = library.sha256;
  }
  if (!pbkdf2) return false;
  return pbkdf2(static_cast<const char*>(password), static_cast<int>(passwordBytes), salt,
                static_cast<int>(saltBytes), static_cast<int>(iterations), sha256(),
                static_cast<int>(outBytes), out) == 1;
}

// Collects the differences of all bytes with OR instead of leaving at the first one; volatile
// keeps each read. A count of 0 compares equal.
bool EqualInConstantTime(const void* a, const void* b, size_t count) {
  const volatile uint8_t* x = static_cast<const volatile uint8_t*>(a);
  const volatile uint8_t* y = static_cast<const volatile uint8_t*>(b);
  uint8_t differ = 0;
  for (size_t i = 0; i < count; ++i) differ |= static_cast<uint8_t>(x[i] ^ y[i]);
  return differ == 0;
}

void Wipe(void* data, size_t count) {
  if (data && count) ::explicit_bzero(data, count);
}

// Only looks at the state; it does not trigger the load.
bool LibraryLoaded() {
  std::lock_guard<std::mutex> hold(lazy_crypto::g_lock);
  return lazy_crypto::g_library.pbkdf2 != nullptr;
}

}  // namespace plat::crypto
