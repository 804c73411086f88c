#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/services.h"

namespace lumora {

struct PictureLimits {
  std::size_t maxBytes = 1024 * 1024;
  double timeoutSeconds = 10;
  int maxWidth = 1024;
  int maxHeight = 1024;
};

struct DownloadedPicture {
  // What an Image's or a Sprite's `sprite` takes to draw the picture.
  std::string sprite;
  int width = 0;
  int height = 0;
};

struct PictureResult {
  bool ok = false;
  DownloadedPicture picture;
  std::string error;  // why not, when !ok
};

// Pictures fetched from the network (PNG or JPEG over http or https), kept by
// address for the rest of the run. Every answer arrives on the main thread in
// a later frame; a refusal is a failure with its reason.
class PictureDownloads : public Service {
 public:
  using Done = std::function<void(const PictureResult&)>;
  virtual void download(const std::string& url, Done done) = 0;
};

// Why an address is not fetched for a picture (only absolute http and https
// addresses with a host are), or nothing when it is fine.
std::optional<std::string> pictureAddressRefusal(std::string_view url);

enum class PictureFormat { Png, Jpeg };

struct PictureHeader {
  PictureFormat format = PictureFormat::Png;
  int width = 0;
  int height = 0;
};

// The format and size a PNG or JPEG file declares, read from its first bytes
// before anything is decoded; nothing, with the reason, for any other content.
std::optional<PictureHeader> readPictureHeader(std::string_view bytes, std::string& error);

}  // namespace lumora
