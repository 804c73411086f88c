/*
 * Wraps libsodium for random tokens, digests and password hashes, with results returned as plain
 * strings. The functions that call the library go through ensureSodium() first, so callers need no
 * set-up step of their own. Binary results become hex through toHex(), while hashPassword()
 * returns a self-describing text that verifyPassword() later takes back.
 */
#include "backend/crypto.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace lumora::backend {
namespace {

// The static is set once, even when threads race here. sodium_init() returns 1 when already
// initialised, so only a negative result is a failure.
void ensureSodium() {
  static const int ready = sodium_init();
  if (ready < 0) throw std::runtime_error("libsodium could not be initialised");
}

// sodium_bin2hex() also writes a terminating NUL, hence the extra byte that is then dropped: 8
// bytes need a buffer of 17 and give 16 characters.
std::string toHex(const unsigned char* data, std::size_t size) {
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), data, size);
  hex.pop_back();
  return hex;
}

}  // namespace

PasswordCost interactivePasswordCost() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost minimumPasswordCost() {
  return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

std::string randomHex(std::size_t bytes) {
  ensureSodium();
  std::vector<unsigned char> buffer(bytes);
  randombytes_buf(buffer.data(), buffer.size());
  std::string hex = toHex(buffer.data(), buffer.size());
  // A plain fill just before the buffer dies could be optimised away; sodium_memzero() is not.
  sodium_memzero(buffer.data(), buffer.size());
  return hex;
}

std::string sha256Hex(std::string_view data) {
  ensureSodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  return toHex(digest, sizeof digest);
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  ensureSodium();
  // sodium_memcmp() takes one length for both sides, so unequal sizes must be settled first.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hashPassword(std::string_view password, const PasswordCost& cost) {
  ensureSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.opsLimit,
                            cost.memLimitBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  // The text holds the salt and the cost as well as the hash, which is why verifyPassword() takes
  // no PasswordCost.
  return out;
}

// False for a malformed hash as well as for a wrong password.
bool verifyPassword(const std::string& hash, std::string_view password) {
  ensureSodium();
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace lumora::backend
