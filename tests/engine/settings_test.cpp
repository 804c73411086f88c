/*
 * Loads JSON settings over the built-in defaults and checks both the values and the wording of
 * refusals. A load returns false and fills the error string when it refuses its input. Most
 * refusals are rows of one table, matched by a fragment of the message, while the last check
 * compares the whole text for a real file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/settings.h"

namespace lumora {
namespace {

TEST(Settings, FileOverridesDefaults) {
  Settings s;
  std::string error;
  ASSERT_TRUE(s.loadJson(R"({"ads": {"useTestAds": true, "test": {"banner": "tb"}},
                             "backend": {"url": "http://127.0.0.1:8080"}})",
                         error))
      << error;
  EXPECT_TRUE(s.useTestAds);
  EXPECT_EQ(s.testBannerAdUnitId, "tb");
  EXPECT_EQ(s.backendUrl, "http://127.0.0.1:8080");
  // The text above leaves this setting out, so the default stays, and it has the length that the
  // cases below demand.
  EXPECT_EQ(s.kitCipherKey.size(), 32u);
}

TEST(Settings, BadValuesAreNamedAndChangeNothing) {
  std::string deep;
  // Every brace is closed again, so the text is refused for its depth and not for broken syntax.
  for (int i = 0; i < 60000; ++i) deep += "{\"ads\":";
  deep += "1" + std::string(60000, '}');
  struct Case {
    std::string json;
    const char* message;
  } cases[] = {
      {"{", "not valid JSON"},
      {"[1]", "one JSON object"},
      {R"({"ads": {"useTestAds": "yes"}})", "'ads.useTestAds' must be true or false"},
      {R"({"backend": {"titleId": 5}})", "'backend.titleId' must be a string"},
      {R"({"kit": {"cipherKey": "short"}})", "'kit.cipherKey' must be exactly 32"},
      {R"({"backend": {"tittleId": "x"}})", "unknown setting 'backend.tittleId'"},
      {R"({"ads": {"simulated": {"fillRate": "all"}}})",
       "'ads.simulated.fillRate' must be a number"},
      {R"({"ads": {"simulated": {"fillRate": 1.5}}})",
       "'ads.simulated.fillRate' must be from 0 to 1"},
      {R"({"ads": {"simulated": {"maxLatency": 1e400}}})",
       "number out of range at 'ads.simulated.maxLatency'"},
      {R"({"ads": {"simulated": {"fillRate": -1e999}}})",
       "number out of range at 'ads.simulated.fillRate'"},
      {deep, "nests deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    Settings s;
    std::string error;
    // The message is cut because the deepest case is 60000 * 7 + 1 + 60000 = 480001 characters
    // long.
    EXPECT_FALSE(s.loadJson(c.json, error)) << c.json.substr(0, 80);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // One case gives titleId a number and another misspells it; in both, the default must remain.
    EXPECT_EQ(s.backendTitleId, Settings().backendTitleId);
  }
  Settings s;
  std::string error;
  EXPECT_FALSE(s.loadFile("/nonexistent/settings.json", error));
  EXPECT_NE(error.find("cannot read settings file"), std::string::npos);

  // A file's refusal names the file and the setting.
  auto path = std::filesystem::temp_directory_path() /
              ("lumora-settings-" + std::to_string(::getpid()) + ".json");
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // loadFile reads it.
  std::ofstream(path) << R"({"ads": {"simulated": {"minLatency": 1e400}}})";
  EXPECT_FALSE(s.loadFile(path.string(), error));
  EXPECT_EQ(error, "settings file " + path.string() +
                       ": it holds a number out of range at 'ads.simulated.minLatency': number "
                       "overflow parsing '1e400'");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace lumora
