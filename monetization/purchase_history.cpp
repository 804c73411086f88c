/*
 * Converts purchase records to JSON text and back. toJson and parse name the same four members, so
 * a renamed member must change in both.
 */
#include "monetization/purchase_history.h"

#include "engine/json_text.h"

namespace lumora {

nlohmann::ordered_json PurchaseRecord::toJson() const {
  nlohmann::ordered_json record;
  record["product_id"] = product_id;
  record["amount"] = amount;
  record["date"] = date;
  record["platform"] = platform;
  return record;
}

std::string PurchaseHistory::toText() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const PurchaseRecord& r : purchases) list.push_back(r.toJson());
  nlohmann::ordered_json history;
  history["purchases"] = std::move(list);
  // Writes one line without spaces, and replaces invalid UTF-8 instead of throwing.
  return history.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<PurchaseHistory> PurchaseHistory::parse(const std::string& text, std::string& error) {
  PurchaseHistory history;
  if (text.empty()) return history;
  auto doc = parseJsonText(text, error);
  if (!doc) return std::nullopt;
  // A stored JSON null counts as an empty history.
  if (doc->is_null()) return history;
  try {
    // A missing or mistyped member throws, so one bad record rejects the whole text with a reason.
    for (const auto& r : doc->at("purchases")) {
      history.purchases.push_back({r.at("product_id").get<std::string>(), r.at("amount").get<int>(),
                                   r.at("date").get<std::string>(),
                                   r.at("platform").get<std::string>()});
    }
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return std::nullopt;
  }
  return history;
}

}  // namespace lumora
