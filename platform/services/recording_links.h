#pragma once

#include <vector>

#include "engine/log.h"
#include "platform/services/links.h"

namespace lumora {

// Links in a run without a desktop (headless, tests): refuses what the
// desktop form refuses, and records the links it would have opened.
class RecordingLinks final : public Links {
 public:
  explicit RecordingLinks(Logger& log) : log_(log) {}

  bool open(const std::string& url) override;
  const std::vector<std::string>& opened() const { return opened_; }
  int refused() const { return refused_; }

 private:
  Logger& log_;
  std::vector<std::string> opened_;
  int refused_ = 0;
};

}  // namespace lumora
