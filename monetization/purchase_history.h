#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumora {

// One tracked purchase. Its JSON members keep this order.
struct PurchaseRecord {
  std::string product_id;
  int amount = 0;
  std::string date;  // UTC, round-trip form with seven fractional digits
  std::string platform;

  nlohmann::ordered_json toJson() const;
};

// The player's purchase history, stored as compact JSON text.
struct PurchaseHistory {
  std::vector<PurchaseRecord> purchases;

  std::string toText() const;
  // nullopt with a reason when the text is not a history; an empty text is
  // an empty history.
  static std::optional<PurchaseHistory> parse(const std::string& text, std::string& error);
};

}  // namespace lumora
