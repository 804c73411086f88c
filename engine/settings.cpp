/*
 * Maps dotted setting names to members of Settings through one table, and uses that table to
 * overlay JSON text on the current values. loadFile reads the text and passes it to loadJson,
 * which parses it, flattens nested objects to dotted names, looks each name up and assigns it by
 * type to a working copy. Range checks then run on that copy, and it replaces the live object only
 * once they have passed. names() lists the same table, so a setting added there becomes loadable
 * and listed together.
 */
#include "engine/settings.h"

#include <fmt/format.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <variant>

#include "engine/json_text.h"

namespace lumora {

namespace {

using Member = std::variant<std::string Settings::*, bool Settings::*, double Settings::*>;

// Ties a dotted name to a pointer to member. The alternative held by the variant also decides
// which JSON type loadJson accepts for that name.
struct Field {
  const char* name;
  Member member;
};

// Built on the first call and shared afterwards. Names must be unique, since findField stops at
// the first match, and their order here is the order names() returns.
const std::vector<Field>& fields() {
  static const std::vector<Field> kFields = {
      {"ads.production.banner", &Settings::bannerAdUnitId},
      {"ads.production.interstitial", &Settings::interstitialAdUnitId},
      {"ads.production.rewarded", &Settings::rewardedAdUnitId},
      {"ads.production.appOpen", &Settings::appOpenAdUnitId},
      {"ads.test.banner", &Settings::testBannerAdUnitId},
      {"ads.test.interstitial", &Settings::testInterstitialAdUnitId},
      {"ads.test.rewarded", &Settings::testRewardedAdUnitId},
      {"ads.test.appOpen", &Settings::testAppOpenAdUnitId},
      {"ads.useTestAds", &Settings::useTestAds},
      {"ads.simulated.fillRate", &Settings::adFillRate},
      {"ads.simulated.minLatency", &Settings::adMinLatency},
      {"ads.simulated.maxLatency", &Settings::adMaxLatency},
      {"ads.simulated.injectedError", &Settings::adInjectedError},
      {"ads.simulated.failToOpenRate", &Settings::adFailToOpenRate},
      {"backend.titleId", &Settings::backendTitleId},
      {"backend.url", &Settings::backendUrl},
      {"timeService.host", &Settings::timeServiceHost},
      {"network.forceOffline", &Settings::networkForceOffline},
      {"social.signedIn", &Settings::socialSignedIn},
      {"social.failing", &Settings::socialFailing},
      {"store.simulated.decline", &Settings::storeDecline},
      {"store.simulated.fail", &Settings::storeFail},
      {"store.simulated.pending", &Settings::storePending},
      {"store.simulated.startFails", &Settings::storeStartFails},
      {"links.storePage", &Settings::storePageUrl},
      {"links.alternativeStorePage", &Settings::alternativeStorePageUrl},
      {"links.supportEmail", &Settings::supportEmail},
      {"links.privacyPolicy", &Settings::privacyPolicyUrl},
      {"links.terms", &Settings::termsUrl},
      {"kit.cipherKey", &Settings::kitCipherKey},
      {"notifications.storeHosts", &Settings::notificationStoreHosts},
      {"notifications.pushTokenKey", &Settings::pushTokenKey},
      {"notifications.bus", &Settings::notificationsBus},
  };
  return kFields;
}

const Field* findField(const std::string& name) {
  for (const Field& f : fields())
    if (name == f.name) return &f;
  return nullptr;
}

// Flattens nested objects into dotted names.
bool flatten(const nlohmann::json& node, const std::string& prefix,
             std::vector<std::pair<std::string, const nlohmann::json*>>& out, std::string& error) {
  // For example, {"ads": {"test": {"banner": "x"}}} yields the single entry "ads.test.banner". An
  // empty object yields nothing, and an array is kept whole as a leaf, which the type check in
  // loadJson then rejects.
  for (auto it = node.begin(); it != node.end(); ++it) {
    std::string name = prefix.empty() ? it.key() : prefix + "." + it.key();
    if (it->is_object()) {
      if (!flatten(*it, name, out, error)) return false;
    } else {
      // Points into the parsed document rather than copying the value, so the document must
      // outlive the list.
      out.emplace_back(name, &*it);
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> Settings::names() {
  std::vector<std::string> out;
  for (const Field& f : fields()) out.emplace_back(f.name);
  return out;
}

bool Settings::loadJson(const std::string& text, std::string& error) {
  // Also bounds the depth that flatten() recurses to.
  std::optional<nlohmann::json> parsed = parseJsonText(text, error);
  if (!parsed) return false;
  const nlohmann::json& doc = *parsed;
  // Flattening calls key() on its iterators, which works only for objects, so a top-level array or
  // scalar has to be turned away first.
  if (!doc.is_object()) {
    error = "it must hold one JSON object";
    return false;
  }
  std::vector<std::pair<std::string, const nlohmann::json*>> values;
  if (!flatten(doc, "", values, error)) return false;
  // Starts from the current values, so settings absent from the text keep what they had, and an
  // early return leaves this object untouched.
  Settings next = *this;
  // Plain names rather than a structured binding: clang 14, which builds the
  // fuzz harnesses, cannot capture a binding in the lambda below.
  for (const auto& entry : values) {
    const std::string& name = entry.first;
    const nlohmann::json* value = entry.second;
    const Field* field = findField(name);
    if (!field) {
      error = fmt::format("unknown setting '{}'", name);
      return false;
    }
    // Types are matched strictly: a bool setting refuses 0, 1 and "true". A double setting takes
    // integers too, so a fill rate of 1 is stored as 1.0.
    bool ok = std::visit(
        [&](auto member) {
          using T = std::remove_reference_t<decltype(next.*member)>;
          if constexpr (std::is_same_v<T, bool>) {
            if (!value->is_boolean()) return false;
            next.*member = value->template get<bool>();
          } else if constexpr (std::is_same_v<T, double>) {
            if (!value->is_number()) return false;
            next.*member = value->template get<double>();
          } else {
            if (!value->is_string()) return false;
            next.*member = value->template get<std::string>();
          }
          return true;
        },
        field->member);
    if (!ok) {
      const char* expected =
          std::holds_alternative<bool Settings::*>(field->member)     ? "true or false"
          : std::holds_alternative<double Settings::*>(field->member) ? "a number"
                                                                      : "a string";
      error = fmt::format("setting '{}' must be {}", name, expected);
      return false;
    }
  }
  auto share = [&](double v, const char* name) {
    if (v >= 0 && v <= 1) return true;
    error = fmt::format("setting '{}' must be from 0 to 1", name);
    return false;
  };
  if (!share(next.adFillRate, "ads.simulated.fillRate") ||
      !share(next.adFailToOpenRate, "ads.simulated.failToOpenRate"))
    return false;
  // Checks the merged values, not just those in the text: with the default maximum of 1.5, a file
  // that sets only minLatency to 2 is rejected.
  if (!(next.adMinLatency >= 0 && next.adMaxLatency >= next.adMinLatency)) {
    error = "settings 'ads.simulated.minLatency' and 'maxLatency' must satisfy 0 <= min <= max";
    return false;
  }
  // size() counts bytes, so a non-ASCII character in UTF-8 adds more than one to the length.
  if (next.kitCipherKey.size() != 32) {
    error = fmt::format("setting 'kit.cipherKey' must be exactly 32 characters (it has {})",
                        next.kitCipherKey.size());
    return false;
  }
  *this = std::move(next);
  return true;
}

bool Settings::loadFile(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = fmt::format("cannot read settings file {}", path);
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // Kept apart from error so that the path can be put in front, as in "settings file a.json:
  // unknown setting 'x'".
  std::string reason;
  if (!loadJson(text.str(), reason)) {
    error = fmt::format("settings file {}: {}", path, reason);
    return false;
  }
  return true;
}

}  // namespace lumora
