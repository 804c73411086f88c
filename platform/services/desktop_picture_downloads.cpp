/*
 * Fetches pictures, validates them on worker threads and stores the accepted ones as files.
 * download answers from the cache, refuses an address or joins the callers waiting for it; only
 * the first caller starts a transfer. The worker runs check and posts the result, and finish then
 * updates the cache and calls the waiters on the main thread. The maps are therefore touched only
 * by download and finish and need no lock.
 */
#include "platform/services/desktop_picture_downloads.h"

#include <SDL_image.h>
#include <SDL_thread.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace lumora {

namespace {

// A stable file name for an address (FNV-1a), so the cache never uses the
// address itself as a path.
std::string fileNameFor(const std::string& url, PictureFormat format) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : url) h = (h ^ c) * 1099511628211ull;
  // Padding to 16 digits matters: removeCachedFiles recognizes the cache's files by that length.
  return fmt::format("{:016x}.{}", h, format == PictureFormat::Png ? "png" : "jpg");
}

// Only files this cache made go, whatever else the folder holds.
void removeCachedFiles(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    // The first character outside the hex digits must be at index 16, as in 0123456789abcdef.png,
    // which is also the shortest possible name with 16 + 4 = 20 characters. The .part ending
    // catches writes that were cut short.
    bool ours = name.size() >= 20 && name.find_first_not_of("0123456789abcdef") == 16 &&
                (name.ends_with(".png") || name.ends_with(".jpg") || name.ends_with(".part"));
    if (ours && entry.is_regular_file(ec)) std::filesystem::remove(entry.path(), ec);
  }
}

PictureResult failure(std::string reason) {
  PictureResult r;
  r.error = std::move(reason);
  return r;
}

}  // namespace

DesktopPictureDownloads::DesktopPictureDownloads(MainThreadQueue& mainThread, Logger& log,
                                                 std::string cacheDir, PictureLimits limits)
    : mainThread_(mainThread), log_(log), cacheDir_(std::move(cacheDir)), limits_(limits) {
  // Decoders start here, on the main thread, not lazily on a worker.
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  std::error_code ec;
  if (cacheDir_.empty()) {
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "lumora-pictures-XXXXXX").string();
    // mkdtemp replaces the X characters in place and creates the folder. On failure it returns
    // null and cacheDir_ stays empty, which the check below reports.
    if (char* made = mkdtemp(pattern.data())) {
      cacheDir_ = made;
      ownsCacheDir_ = true;
    }
  } else {
    std::filesystem::create_directories(cacheDir_, ec);
    removeCachedFiles(cacheDir_);
  }
  if (cacheDir_.empty() || !std::filesystem::is_directory(cacheDir_, ec))
    log_.error(
        fmt::format("Picture downloads: cannot make the cache folder {}", cacheDir_.string()));
}

// Callbacks still queued hold their own reference to the alive_ flag, so they can read it after
// this object is gone and then do nothing. fetcher_ is the last member and so is destroyed first,
// while the members its workers use still exist.
DesktopPictureDownloads::~DesktopPictureDownloads() {
  *alive_ = false;
  std::error_code ec;
  if (ownsCacheDir_) std::filesystem::remove_all(cacheDir_, ec);
}

void DesktopPictureDownloads::download(const std::string& url, Done done) {
  // Cached and refused answers also go through the queue, so callers get every answer by the same
  // route.
  auto deliver = [this](Done d, PictureResult r) {
    mainThread_.post([alive = alive_, d = std::move(d), r = std::move(r)] {
      if (*alive && d) d(r);
    });
  };
  if (auto it = cache_.find(url); it != cache_.end()) {
    PictureResult r;
    r.ok = true;
    r.picture = it->second;
    return deliver(std::move(done), std::move(r));
  }
  if (auto refusal = pictureAddressRefusal(url)) return deliver(std::move(done), failure(*refusal));
  // Three calls for one address before its result arrives make the list 1, 2 and 3 long, and only
  // the first gets past the size test, so transfers_ grows by one.
  auto& waiters = waiting_[url];
  waiters.push_back(std::move(done));
  if (waiters.size() > 1) return;  // already on its way
  ++transfers_;
  fetcher_.fetch({url, limits_.timeoutSeconds, limits_.maxBytes},
                 [this, url](HttpFetchResult fetched) {
                   // On a worker, while the fetcher and so this object lives.
                   PictureResult result = check(url, std::move(fetched));
                   mainThread_.post([this, alive = alive_, url, result = std::move(result)] {
                     if (*alive) finish(url, result);
                   });
                 });
}

// Runs on a worker, so it may read only what stays fixed after construction, limits_ and
// cacheDir_, and must not touch the maps. The checks go from cheap to costly, and the file is
// written only after all of them passed.
PictureResult DesktopPictureDownloads::check(const std::string& url,
                                             HttpFetchResult fetched) const {
  if (fetched.tooLarge)
    return failure(fmt::format("the picture is larger than {} bytes", limits_.maxBytes));
  if (!fetched.error.empty()) return failure(fetched.error);
  if (fetched.status < 200 || fetched.status > 299)
    return failure(fmt::format("the server answered HTTP {}", fetched.status));

  std::string reason;
  auto header = readPictureHeader(fetched.body, reason);
  if (!header) return failure(reason);
  if (header->width > limits_.maxWidth || header->height > limits_.maxHeight) {
    return failure(fmt::format("the picture is {}×{} pixels, more than {}×{}", header->width,
                               header->height, limits_.maxWidth, limits_.maxHeight));
  }
  // SDL reads straight from the body without copying it, so fetched must outlive the decode. The 1
  // below makes the loader close the stream, even on failure.
  SDL_RWops* in = SDL_RWFromConstMem(fetched.body.data(), static_cast<int>(fetched.body.size()));
  SDL_Surface* decoded =
      in ? IMG_LoadTyped_RW(in, 1, header->format == PictureFormat::Png ? "PNG" : "JPG") : nullptr;
  const bool decodedOk = decoded != nullptr;
  // The text is copied before the cleanup below frees this thread's SDL error buffer; the size is
  // likewise compared before the surface is freed.
  std::string decodeError = decodedOk ? std::string() : IMG_GetError();
  bool sameSize = decodedOk && decoded->w == header->width && decoded->h == header->height;
  SDL_FreeSurface(decoded);
  // SDL keeps its error text per thread and would never free a worker's.
  SDL_TLSCleanup();
  if (!decodedOk) return failure("the picture cannot be decoded: " + decodeError);
  if (!sameSize) return failure("the picture's size differs from what its header declares");

  std::filesystem::path file = cacheDir_ / fileNameFor(url, header->format);
  // The picture is written under a temporary name and renamed within the same folder, so a file
  // with the final name is always complete. The inner block closes the stream before the rename.
  std::filesystem::path partial = file;
  partial += ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(fetched.body.data(), static_cast<std::streamsize>(fetched.body.size()));
    // This also catches a file that could not be opened, because the stream is then already in a
    // failed state.
    if (!out.flush()) return failure("the picture cannot be kept in " + cacheDir_.string());
  }
  std::error_code ec;
  std::filesystem::rename(partial, file, ec);
  if (ec) return failure("the picture cannot be kept: " + ec.message());

  PictureResult ok;
  ok.ok = true;
  ok.picture = {file.string(), header->width, header->height};
  return ok;
}

// A failure is not cached, so a later download of the address tries again. The waiters are moved
// out and their entry erased before any is called, because a callback may call download and change
// waiting_.
void DesktopPictureDownloads::finish(const std::string& url, PictureResult result) {
  if (result.ok) cache_[url] = result.picture;
  std::vector<Done> waiters = std::move(waiting_[url]);
  waiting_.erase(url);
  for (Done& d : waiters)
    if (d) d(result);
}

}  // namespace lumora
