#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "engine/log.h"
#include "engine/main_thread_queue.h"
#include "engine/web/http_fetcher.h"
#include "platform/services/picture_downloads.h"

namespace lumora {

// Downloads pictures over the network (libcurl on two worker threads),
// checks them on the worker (size while receiving, time, format by content,
// declared size before decoding, a full decode) and keeps each one as a file
// in the cache folder, whose path is the picture's sprite. Requests for an
// address already fetched or on its way share that one download.
class DesktopPictureDownloads final : public PictureDownloads {
 public:
  // cacheDir empty: a private temporary folder, removed with this object.
  // Pictures a former run left there are removed, so a run fetches its own
  // anew; other files in the folder stay.
  DesktopPictureDownloads(MainThreadQueue& mainThread, Logger& log, std::string cacheDir,
                          PictureLimits limits = {});
  ~DesktopPictureDownloads() override;

  void download(const std::string& url, Done done) override;
  // Network transfers started so far (a cached answer starts none).
  int transfers() const { return transfers_; }

 private:
  void finish(const std::string& url, PictureResult result);
  PictureResult check(const std::string& url, HttpFetchResult fetched) const;

  MainThreadQueue& mainThread_;
  Logger& log_;
  std::filesystem::path cacheDir_;
  bool ownsCacheDir_ = false;
  PictureLimits limits_;
  std::map<std::string, DownloadedPicture> cache_;
  std::map<std::string, std::vector<Done>> waiting_;
  int transfers_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  HttpFetcher fetcher_{2};
};

}  // namespace lumora
