/*
 * Checks a picture's address before it is fetched, and reads a picture's format and size from its
 * leading bytes without decoding it. The signature picks the PNG or the JPEG reader. PNG has its
 * size at a fixed place, while JPEG needs a walk from segment to segment until a frame header
 * turns up. Each read is preceded by a length check, since the byte helpers do none.
 */
#include "platform/services/picture_downloads.h"

#include <fmt/format.h>

#include <cctype>
#include <cstdint>

namespace lumora {

namespace {

// Only the text is lowered, so the prefix must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

unsigned byteAt(std::string_view bytes, std::size_t i) {
  return static_cast<unsigned char>(bytes[i]);
}

// Most significant byte first: 0x01 0x02 gives 258. The caller makes sure that both bytes exist.
unsigned bigEndian16(std::string_view bytes, std::size_t i) {
  return byteAt(bytes, i) << 8 | byteAt(bytes, i + 1);
}

std::uint32_t bigEndian32(std::string_view bytes, std::size_t i) {
  return std::uint32_t(bigEndian16(bytes, i)) << 16 | bigEndian16(bytes, i + 2);
}

std::optional<PictureHeader> readPng(std::string_view bytes, std::string& error) {
  // 24 bytes cover the signature (8), the chunk's length (4) and type (4), then width and height
  // (4 each), hence the offsets 12, 16 and 20 used here.
  if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") {
    error = "the PNG file has no header";
    return std::nullopt;
  }
  std::uint32_t w = bigEndian32(bytes, 16), h = bigEndian32(bytes, 20);
  // The upper bound keeps the casts to int below from turning negative.
  if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) {
    error = "the PNG file declares no valid size";
    return std::nullopt;
  }
  return PictureHeader{PictureFormat::Png, static_cast<int>(w), static_cast<int>(h)};
}

std::optional<PictureHeader> readJpeg(std::string_view bytes, std::string& error) {
  // Skips the two-byte start marker that readPictureHeader has already matched.
  std::size_t i = 2;
  while (i + 1 < bytes.size()) {
    if (byteAt(bytes, i) != 0xFF) break;
    unsigned marker = byteAt(bytes, i + 1);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    i += 2;
    // These markers stand alone, with no length or content to skip.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) break;  // no frame before the image data
    if (i + 2 > bytes.size()) break;
    unsigned length = bigEndian16(bytes, i);
    // The length counts its own two bytes, so a smaller value is malformed.
    if (length < 2) break;
    // C4, C8 and CC lie within the range of frame markers but do not start a frame.
    bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // From i: length (2), sample precision (1), height (2), width (2), so height comes first, at
      // i + 3.
      if (i + 7 > bytes.size() || length < 7) break;
      int h = static_cast<int>(bigEndian16(bytes, i + 3));
      int w = static_cast<int>(bigEndian16(bytes, i + 5));
      if (w == 0 || h == 0) {
        error = "the JPEG file declares no valid size";
        return std::nullopt;
      }
      return PictureHeader{PictureFormat::Jpeg, w, h};
    }
    // With i at 4 and a length of 16, the next marker is expected at 20.
    i += length;
  }
  error = "the JPEG file has no frame header";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> pictureAddressRefusal(std::string_view url) {
  if (url.size() > 4096) return "the address is too long";
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return "the address holds spaces or control characters";
  std::size_t schemeEnd;
  if (startsWithNoCase(url, "https://")) {
    schemeEnd = 8;
  } else if (startsWithNoCase(url, "http://")) {
    schemeEnd = 7;
  } else {
    return "only absolute http and https addresses are downloaded";
  }
  std::string_view rest = url.substr(schemeEnd);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Drops any user part: "user@host:80" leaves "host:80". Without an '@', rfind gives npos, and
  // adding 1 wraps to 0, which keeps the whole text.
  std::string_view host = authority.substr(authority.rfind('@') + 1);
  if (host.empty() || host.starts_with(':')) return "the address names no host";
  return std::nullopt;
}

std::optional<PictureHeader> readPictureHeader(std::string_view bytes, std::string& error) {
  static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
  if (bytes.starts_with(kPng)) return readPng(bytes, error);
  if (bytes.size() >= 3 && byteAt(bytes, 0) == 0xFF && byteAt(bytes, 1) == 0xD8 &&
      byteAt(bytes, 2) == 0xFF)
    return readJpeg(bytes, error);
  error = "the answer is neither a PNG nor a JPEG picture";
  return std::nullopt;
}

}  // namespace lumora
