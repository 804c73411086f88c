/*
 * Keeps named string values in memory and mirrors them to one encrypted file. Construction starts
 * libsodium and loads the key and store files; from then on reads are answered from values_ alone.
 * A set, or a remove that finds its name, seals the whole map again and replaces the file.
 * haveKey_ links loading and writing: a load that could not accept the old key leaves it false,
 * and the next write then makes a new key first. When libsodium does not start, reads find nothing
 * and writes are refused.
 */
#include "platform/services/sealed_secure_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/json_text.h"

namespace lumora {

namespace {

static_assert(crypto_secretbox_KEYBYTES == 32);
constexpr std::string_view kMagic = "LUMORA-SEALED-1\n";

enum class FileState { Missing, Private, Loose, Unreadable };

FileState inspect(const std::filesystem::path& path) {
  struct stat st {};
  // lstat looks at the link itself, so a symbolic link counts as Unreadable instead of being
  // judged by its target.
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
  if (!S_ISREG(st.st_mode)) return FileState::Unreadable;
  // 077 picks the group and other bits: mode 0644 gives 044 and is Loose, while 0600 gives 0 and
  // is Private if the effective user owns the file.
  if ((st.st_mode & 077) != 0 || st.st_uid != ::geteuid()) return FileState::Loose;
  return FileState::Private;
}

bool readAll(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes the file for this user only and puts it in place in one rename, so
// a crash leaves the old file or the new one, never half of one.
bool writePrivate(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
  std::filesystem::path partial = path;
  partial += ".part";
  ::unlink(partial.c_str());
  // O_EXCL fails on an existing file, which is why a leftover partial is unlinked first; the file
  // written below is then surely a new one.
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // The umask can take bits away from the mode given to open, so the mode is set again exactly.
  bool ok = ::fchmod(fd, 0600) == 0;
  // write may take only part of the bytes: of 100 it may accept 60, and the next round sends the
  // other 40. An interrupted call is repeated.
  for (std::size_t done = 0; ok && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an incomplete file.
  ok = ok && ::fsync(fd) == 0;
  if (!ok) error = std::strerror(errno);
  ::close(fd);
  if (ok && ::rename(partial.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(partial.c_str());
  return ok;
}

}  // namespace

SealedSecureStore::SealedSecureStore(std::filesystem::path folder, Logger& log)
    : folder_(std::move(folder)), log_(log) {
  usable_ = sodium_init() >= 0;
  if (!usable_) {
    log_.error("Secure store: libsodium could not start; nothing is kept");
    return;
  }
  open();
}

SealedSecureStore::~SealedSecureStore() {
  sodium_memzero(key_, sizeof key_);
}

void SealedSecureStore::open() {
  FileState store = inspect(storePath());
  FileState key = inspect(keyPath());
  auto emptyBecause = [&](const std::string& why) {
    log_.warning(fmt::format("Secure store: {}; it reads as empty", why));
  };
  if (store == FileState::Loose || key == FileState::Loose) {
    emptyBecause(fmt::format("{} may be read by other users",
                             (store == FileState::Loose ? storePath() : keyPath()).string()));
    return;  // the key is exposed: a new one is made at the next write
  }
  if (store == FileState::Missing) {
    if (key == FileState::Private) {
      std::string bytes;
      // Without a store, a key of the right size is kept for the first write; any other leaves
      // haveKey_ false, and that write replaces it.
      haveKey_ = readAll(keyPath(), bytes) && bytes.size() == sizeof key_;
      if (haveKey_) std::memcpy(key_, bytes.data(), sizeof key_);
      sodium_memzero(bytes.data(), bytes.size());
    }
    return;
  }
  std::string keyBytes, sealed;
  if (store == FileState::Unreadable || key != FileState::Private ||
      !readAll(keyPath(), keyBytes) || keyBytes.size() != sizeof key_ ||
      !readAll(storePath(), sealed)) {
    sodium_memzero(keyBytes.data(), keyBytes.size());
    emptyBecause(fmt::format("{} cannot be opened", storePath().string()));
    return;
  }
  std::memcpy(key_, keyBytes.data(), sizeof key_);
  sodium_memzero(keyBytes.data(), keyBytes.size());
  // Set before the box is opened: a damaged store keeps its key, and the next write uses it again.
  haveKey_ = true;

  // The file is the 16-byte magic, a 24-byte nonce and the box, which is a 16-byte tag plus the
  // text. A text of 2 bytes makes a file of 58, and a file under 56 bytes is rejected before the
  // subtraction below could wrap around.
  constexpr std::size_t head = kMagic.size() + crypto_secretbox_NONCEBYTES;
  std::string plain;
  bool opened = sealed.size() >= head + crypto_secretbox_MACBYTES &&
                std::string_view(sealed).starts_with(kMagic);
  if (opened) {
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data() + kMagic.size());
    const auto* box = reinterpret_cast<const unsigned char*>(sealed.data() + head);
    std::size_t boxSize = sealed.size() - head;
    plain.resize(boxSize - crypto_secretbox_MACBYTES);
    opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box,
                                        boxSize, nonce, key_) == 0;
  }
  std::string jsonError;
  std::optional<nlohmann::json> doc;
  if (opened) doc = parseJsonText(plain, jsonError);
  sodium_memzero(plain.data(), plain.size());
  if (!doc || !doc->is_object()) {
    emptyBecause(
        fmt::format("{} does not open with its key (damaged or altered)", storePath().string()));
    return;
  }
  for (const auto& [name, value] : doc->items())
    if (value.is_string()) values_[name] = value.get<std::string>();
}

std::string SealedSecureStore::get(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::string() : it->second;
}

bool SealedSecureStore::has(const std::string& name) const {
  return values_.count(name) != 0;
}

bool SealedSecureStore::set(const std::string& name, const std::string& value) {
  if (!usable_) return false;
  auto before = values_.find(name);
  // The old value is kept so that a failed write leaves memory as it was: a replaced value comes
  // back, a new name goes.
  std::optional<std::string> old =
      before == values_.end() ? std::nullopt : std::optional<std::string>(before->second);
  values_[name] = value;
  if (write()) return true;
  if (old) {
    values_[name] = *old;
  } else {
    values_.erase(name);
  }
  return false;
}

bool SealedSecureStore::remove(const std::string& name) {
  if (!usable_) return false;
  if (values_.erase(name) == 0) return true;
  return write();
}

bool SealedSecureStore::makeKey() {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  ::chmod(folder_.c_str(), 0700);
  crypto_secretbox_keygen(key_);
  std::string error;
  if (!writePrivate(keyPath(), std::string_view(reinterpret_cast<char*>(key_), sizeof key_),
                    error)) {
    log_.error(fmt::format("Secure store: cannot write the key {}: {}", keyPath().string(), error));
    return false;
  }
  // Only a key that is on disk counts; after a failed write the next attempt makes another one.
  haveKey_ = true;
  return true;
}

bool SealedSecureStore::write() {
  if (!haveKey_ && !makeKey()) return false;
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [name, value] : values_) doc[name] = value;
  std::string plain;
  try {
    plain = doc.dump();
  } catch (const nlohmann::json::exception&) {
    log_.error("Secure store: a value that is not UTF-8 text is not kept");
    return false;
  }

  std::string sealed(kMagic);
  unsigned char nonce[crypto_secretbox_NONCEBYTES];
  // Each write needs a fresh nonce, since two texts sealed with the same key and nonce would give
  // away how they differ.
  randombytes_buf(nonce, sizeof nonce);
  sealed.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
  std::size_t head = sealed.size();
  sealed.resize(head + crypto_secretbox_MACBYTES + plain.size());
  crypto_secretbox_easy(reinterpret_cast<unsigned char*>(sealed.data() + head),
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        key_);
  sodium_memzero(plain.data(), plain.size());

  std::string error;
  if (!writePrivate(storePath(), sealed, error)) {
    log_.error(fmt::format("Secure store: cannot write {}: {}", storePath().string(), error));
    return false;
  }
  return true;
}

}  // namespace lumora
