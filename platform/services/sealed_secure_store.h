#pragma once

#include <filesystem>
#include <map>

#include "engine/log.h"
#include "platform/services/secure_store.h"

namespace lumora {

// The secure store as one sealed file (libsodium's secretbox: XSalsa20 with a
// Poly1305 tag) beside a random key file, both readable by this user alone.
// A store or key readable by others, a store that does not open with the
// key, or a store without its key reads as empty with one warning; the next
// write starts over (with a new key where the old one was exposed).
class SealedSecureStore final : public SecureStore {
 public:
  // Keeps its files in folder (made, for this user only, on the first write).
  SealedSecureStore(std::filesystem::path folder, Logger& log);
  ~SealedSecureStore() override;

  std::string get(const std::string& name) const override;
  bool has(const std::string& name) const override;
  bool set(const std::string& name, const std::string& value) override;
  bool remove(const std::string& name) override;

  std::filesystem::path storePath() const { return folder_ / "secure.store"; }
  std::filesystem::path keyPath() const { return folder_ / "secure.key"; }

 private:
  void open();
  bool makeKey();
  bool write();

  std::filesystem::path folder_;
  Logger& log_;
  bool usable_ = false;  // libsodium started
  bool haveKey_ = false;
  unsigned char key_[32] = {};
  std::map<std::string, std::string> values_;
};

// A secure store kept in memory: tests, and an engine without a data folder.
class MemorySecureStore final : public SecureStore {
 public:
  std::string get(const std::string& name) const override {
    auto it = values_.find(name);
    return it == values_.end() ? std::string() : it->second;
  }
  bool has(const std::string& name) const override { return values_.count(name) != 0; }
  bool set(const std::string& name, const std::string& value) override {
    values_[name] = value;
    return true;
  }
  bool remove(const std::string& name) override {
    values_.erase(name);
    return true;
  }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace lumora
