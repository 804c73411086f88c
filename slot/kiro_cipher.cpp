/*
 * Encrypts text with AES-256 in ECB mode and carries the result as Base64; decryption runs the
 * same steps backwards. Both report a failure through the logger and return nothing instead of a
 * partial result. Decryption checks in order the key length, the Base64, the block size, the
 * padding and finally that the plain text is UTF-8, so each message names the first step that
 * failed.
 */
#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"
#include "slot/kiro_utilities.h"

namespace Kiro {

namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kBlock = 16;

// Without a logger the message goes to stderr, so callers may pass null.
void reportError(lumora::Logger* log, const std::string& text) {
  if (log) {
    log->error(text);
  } else {
    std::fprintf(stderr, "[error] %s\n", text.c_str());
  }
}

std::string base64Encode(const unsigned char* data, std::size_t size) {
  // Every started group of 3 bytes takes 4 characters: 16 bytes give 4 * 6 = 24. EVP_EncodeBlock
  // also writes a closing NUL, which lands on the string's own terminator.
  std::string out(4 * ((size + 2) / 3), '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict decoding: whitespace is skipped, anything else outside the alphabet,
// a length that is not a multiple of four or misplaced padding fails.
std::optional<std::vector<unsigned char>> base64Decode(std::string_view text) {
  std::string clean;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') clean += c;
  if (clean.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i < clean.size(); i += 4) {
    const bool last = i + 4 == clean.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = clean[i + k];
      // Padding counts only in the last two places of the last group.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      // Once a '=' was seen, only another may follow, so "QQ=A" fails.
      if (pad > 0) return std::nullopt;
      v[k] = base64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Four 6-bit values make 24 bits. "QQ==" gives 16, 16, 0, 0, thus 0x410000, and with two pads
    // only the top byte 0x41 is kept.
    const unsigned triple =
        (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    out.push_back(static_cast<unsigned char>(triple >> 16));
    if (pad < 2) out.push_back(static_cast<unsigned char>(triple >> 8));
    if (pad < 1) out.push_back(static_cast<unsigned char>(triple));
  }
  return out;
}

bool validUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra;
    unsigned cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte must lie inside the string, or the loop below would read past the
    // end.
    if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 gives 3 * 64 + 0x29 = 0xE9.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses code points written longer than needed (C0 80 would be 0), those above the Unicode
    // range, and surrogates.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

std::optional<std::string> KiroUtilities::Encrypt(std::string_view toEncrypt, std::string_view key,
                                                  lumora::Logger* log) {
  if (key.size() != kKeySize) {
    reportError(log,
                "Encrypt: the cipher key must be 32 characters, not " + std::to_string(key.size()));
    return std::nullopt;
  }
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // Padding adds 1 to 16 bytes, even to whole blocks, so 32 bytes become 48 and one spare block is
  // enough.
  std::vector<unsigned char> out(toEncrypt.size() + kBlock);
  int n1 = 0, n2 = 0;
  // The order matters: the context is tested before use, and Final writes after the n1 bytes that
  // Update produced. ECB takes no IV, hence the last null.
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.data()), nullptr) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data(), &n1,
                        reinterpret_cast<const unsigned char*>(toEncrypt.data()),
                        static_cast<int>(toEncrypt.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + n1, &n2) != 1) {
    reportError(log, "Encrypt: the cipher failed");
    return std::nullopt;
  }
  return base64Encode(out.data(), static_cast<std::size_t>(n1 + n2));
}

std::optional<std::string> KiroUtilities::Decrypt(std::string_view toDecrypt, std::string_view key,
                                                  lumora::Logger* log) {
  if (key.size() != kKeySize) {
    reportError(log,
                "Decrypt: the cipher key must be 32 characters, not " + std::to_string(key.size()));
    return std::nullopt;
  }
  const auto bytes = base64Decode(toDecrypt);
  if (!bytes) {
    reportError(log, "Decrypt: the text is not Base64");
    return std::nullopt;
  }
  // Empty text passes the Base64 step but cannot hold even the padding, so it is refused here.
  if (bytes->empty() || bytes->size() % kBlock != 0) {
    reportError(log, "Decrypt: " + std::to_string(bytes->size()) +
                         " bytes is not a whole number of cipher blocks");
    return std::nullopt;
  }
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  std::string out(bytes->size() + kBlock, '\0');
  int n1 = 0, n2 = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.data()), nullptr) != 1 ||
      EVP_DecryptUpdate(ctx.get(), dst, &n1, bytes->data(), static_cast<int>(bytes->size())) != 1) {
    reportError(log, "Decrypt: the cipher failed");
    return std::nullopt;
  }
  // Update holds back the last block; Final checks its padding and writes the rest.
  if (EVP_DecryptFinal_ex(ctx.get(), dst + n1, &n2) != 1) {
    reportError(log, "Decrypt: bad padding (wrong key or damaged text)");
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(n1 + n2));
  // A wrong key can leave valid padding by chance; this check catches many of those cases.
  if (!validUtf8(out)) {
    reportError(log, "Decrypt: the plain text is not UTF-8 (wrong key or damaged text)");
    return std::nullopt;
  }
  return out;
}

}  // namespace Kiro
