#include <gtest/gtest.h>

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
  EXPECT_EQ(s.kitCipherKey.size(), 32u);
}

TEST(Settings, BadValuesAreNamedAndChangeNothing) {
  struct Case {
    const char* json;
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
  };
  for (const auto& c : cases) {
    Settings s;
    std::string error;
    EXPECT_FALSE(s.loadJson(c.json, error)) << c.json;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(s.backendTitleId, Settings().backendTitleId);
  }
  Settings s;
  std::string error;
  EXPECT_FALSE(s.loadFile("/nonexistent/settings.json", error));
  EXPECT_NE(error.find("cannot read settings file"), std::string::npos);
}

}  // namespace
}  // namespace lumora
