// The sealed secure store: credentials survive a reopen and stay sealed; a
// store that is damaged, loose or without its key reads as empty with one
// warning and is written afresh.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/services/sealed_secure_store.h"
#include "tests/platform/service_fixture.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;

// Exercises a credential store that keeps a key file and a sealed store file in one folder. The
// tests write through one store object, let it go, then open another on the same folder, so what
// is read back comes from disk. Between openings the files are altered or their permissions
// loosened through the raw byte helpers. A captured log shows how often the store complains and
// that the password never appears in a message.
std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating an existing file keeps its permissions, so altering the contents this way does not
// also trip the checks on the file mode.
void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Masks off the file type and keeps the permission bits. The zeroed struct makes a file that
// cannot be examined read as 0, which matches no expected mode.
mode_t modeOf(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// Distinctive enough that finding it in the store file or in a log line means the plain text got
// out.
constexpr const char* kSecret = "hunter2-Secret!";

class SecureStoreTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  fs::path folder = dir.path() / "secure";
  Logger log;
  LogCapture capture{log};

  SecureStoreTest() { log.setThreshold(LogLevel::Off); }

  // The store is closed on return, so callers start from files alone. It returns void because
  // ASSERT_TRUE needs that, and a failed assertion leaves only this function, not the test.
  void seed() {
    SealedSecureStore store(folder, log);
    ASSERT_TRUE(store.set("Password", kSecret));
    ASSERT_TRUE(store.set("Other", "x"));
  }
};

TEST_F(SecureStoreTest, CredentialsSurviveAReopenSealedAndPrivate) {
  seed();
  {
    SealedSecureStore store(folder, log);
    EXPECT_EQ(store.get("Password"), kSecret);
    EXPECT_TRUE(store.has("Other"));
    EXPECT_FALSE(store.has("Missing"));
    EXPECT_EQ(store.get("Missing"), "");
    // Removed through this object and looked up through the next one, which shows that a removal
    // reaches the disk as well.
    EXPECT_TRUE(store.remove("Other"));
    EXPECT_EQ(modeOf(store.keyPath()), 0600);
    EXPECT_EQ(modeOf(store.storePath()), 0600);
    EXPECT_EQ(readBytes(store.keyPath()).size(), 32u);
    EXPECT_EQ(readBytes(store.storePath()).find(kSecret), std::string::npos);
  }
  SealedSecureStore reopened(folder, log);
  EXPECT_EQ(reopened.get("Password"), kSecret);
  EXPECT_FALSE(reopened.has("Other"));
  EXPECT_EQ(capture.lines().size(), 0u);
  // No partly written file may remain once the writes are done.
  EXPECT_FALSE(fs::exists(folder / "secure.store.part"));
}

TEST_F(SecureStoreTest, ADamagedLooseOrKeylessStoreReadsAsEmptyWithOneWarning) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& store, const fs::path& key)> damage;
  };
  const Case cases[] = {
      {"a flipped byte",
       [](const fs::path& store, const fs::path&) {
         std::string bytes = readBytes(store);
         // Flips one bit near the end. Length, key and permissions stay right, so only a check of
         // the sealed contents can notice.
         bytes[bytes.size() - 3] ^= 0x01;
         writeBytes(store, bytes);
       }},
      {"a truncated store",
       [](const fs::path& store, const fs::path&) {
         writeBytes(store, readBytes(store).substr(0, 30));
       }},
      {"another key",
       [](const fs::path&, const fs::path& key) { writeBytes(key, std::string(32, 'k')); }},
      {"no key", [](const fs::path&, const fs::path& key) { fs::remove(key); }},
      {"a store others can read",
       [](const fs::path& store, const fs::path&) { ::chmod(store.c_str(), 0644); }},
      {"a key the group can read",
       [](const fs::path&, const fs::path& key) { ::chmod(key.c_str(), 0640); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case ended with a repaired store, so each case begins with a new folder, key
    // and contents.
    fs::remove_all(folder);
    seed();
    // Read before the damage, since one of the cases deletes the key.
    std::string oldKey = readBytes(folder / "secure.key");
    c.damage(folder / "secure.store", folder / "secure.key");
    // Makes the counts below belong to this case alone.
    capture.clear();
    {
      SealedSecureStore store(folder, log);
      EXPECT_FALSE(store.has("Password"));
      EXPECT_EQ(store.get("Password"), "");
      // Opening plus two reads give a single warning, so it is not repeated with every call.
      EXPECT_EQ(capture.count(LogLevel::Warning), 1);
      EXPECT_EQ(capture.lines().size(), 1u);
      // The next write starts a store that opens again, private again.
      ASSERT_TRUE(store.set("Password", "fresh"));
      EXPECT_EQ(modeOf(store.storePath()), 0600);
      EXPECT_EQ(modeOf(store.keyPath()), 0600);
    }
    for (const LogLine& line : capture.lines())
      EXPECT_EQ(line.text.find(kSecret), std::string::npos);
    SealedSecureStore reopened(folder, log);
    EXPECT_EQ(reopened.get("Password"), "fresh");
    // Still one: neither the write nor the second opening found anything more to complain about.
    EXPECT_EQ(capture.count(LogLevel::Warning), 1);
    if (std::string(c.name) == "a key the group can read") {
      EXPECT_NE(readBytes(folder / "secure.key"), oldKey) << "an exposed key is replaced";
    }
  }
}

TEST_F(SecureStoreTest, AStoreThatCannotBeWrittenSaysSoAndKeepsNothingHalfDone) {
  // An ordinary file in the middle of the path makes creating the folder fail whatever rights the
  // test runs with.
  writeBytes(dir.path() / "blocker", "a file where the folder should be");
  SealedSecureStore store(dir.path() / "blocker" / "secure", log);
  EXPECT_FALSE(store.set("Password", kSecret));
  // The value that could not be saved must not linger in memory either, or it would seem stored
  // until the program ends.
  EXPECT_FALSE(store.has("Password"));
  EXPECT_EQ(capture.count(LogLevel::Error), 1);
  for (const LogLine& line : capture.lines()) EXPECT_EQ(line.text.find(kSecret), std::string::npos);
}

}  // namespace
}  // namespace lumora
