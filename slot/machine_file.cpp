/*
 * Turns JSON text into a checked SlotMachine and back again. The file reader hands its text to the
 * text reader, which parses it and passes the tree to readMachineJson, where read() checks the
 * fields one after another. A broken rule throws a FileError, which readMachineJson turns into the
 * returned message. Values collect in locals and reach the machine after the last check. Text that
 * fails to parse is scanned a second time, to name a number too large for a double. Writing goes
 * the other way through an ordered tree, so keys keep the order in which they are inserted.
 */
#include "slot/machine_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "engine/json_text.h"

namespace Kiro {

namespace {

using nlohmann::json;

// Carries one finished message from fail() up to readMachineJson. It does not derive from
// std::exception, so a handler for that type would miss it.
struct FileError {
  std::string message;
};

// Because this never returns, callers can use the checked value on the next line without an else
// branch.
[[noreturn]] void fail(const std::string& field, const std::string& problem) {
  throw FileError{field + ": " + problem};
}

// The path names the parent object and is empty at the root, so a missing key reads "reels:
// missing" there and "symbols[2].type: missing" further down. The result refers into the object
// and lives no longer than it does.
const json& member(const json& object, const std::string& path, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) fail(path.empty() ? key : path + "." + key, "missing");
  return *it;
}

// Callers run this before fetching members, so a misspelt "lineMn" is reported as an unknown field
// and not as a missing "lineMin".
void onlyKeys(const json& object, const std::string& path,
              std::initializer_list<const char*> keys) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (const char* key : keys) known = known || it.key() == key;
    if (!known) fail(path.empty() ? it.key() : path + "." + it.key(), "unknown field");
  }
}

// Both limits must fit 32 bits, since the final cast relies on the range test. A value written as
// 2.0 is refused, because the parser makes it a float.
std::int32_t integer(const json& value, const std::string& field, std::int64_t lo,
                     std::int64_t hi) {
  if (!value.is_number_integer()) fail(field, "must be an integer");
  // A value above the signed 64-bit maximum would wrap in the conversion below:
  // 18446744073709551615 would become -1 and be reported as that.
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
    fail(field, "must be at most " + std::to_string(hi));
  const auto v = value.get<std::int64_t>();
  if (v < lo || v > hi)
    fail(field,
         std::to_string(v) + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<std::int32_t>(v);
}

const json& array(const json& value, const std::string& field) {
  if (!value.is_array()) fail(field, "must be an array");
  return value;
}

std::string index(const std::string& field, std::size_t i) {
  return field + "[" + std::to_string(i) + "]";
}

// Accepts exactly six digits without a leading #, so HexToColor is given nothing else. The cast
// matters because isxdigit is undefined for negative char values.
bool hexColor(std::string_view text) {
  if (text.size() != 6) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// The order of the checks matters: the reel and row counts come first because symbol weights and
// line slots are measured against them, and lineMin comes last because its limit is the number of
// lines.
void read(const json& root, SlotMachine& machine) {
  if (!root.is_object()) fail("(file)", "must be a JSON object");
  onlyKeys(root, "", {"name", "reels", "rows", "lineMin", "bets", "rng", "symbols", "lines"});

  const json& name = member(root, "", "name");
  if (!name.is_string()) fail("name", "must be a text");
  const std::int32_t reels = integer(member(root, "", "reels"), "reels", 3, kMaxReels);
  const std::int32_t rows = integer(member(root, "", "rows"), "rows", 3, 7);

  const json& bets = array(member(root, "", "bets"), "bets");
  if (bets.empty()) fail("bets", "must hold at least one bet");
  std::vector<float> betTable;
  for (std::size_t i = 0; i < bets.size(); ++i) {
    if (!bets[i].is_number()) fail(index("bets", i), "must be a number");
    const double bet = bets[i].get<double>();
    // Written as !(bet > 0) so that a NaN, which fails the comparison, is refused too.
    if (!(bet > 0) || !std::isfinite(bet) || bet > 1e9)
      fail(index("bets", i), "must be a positive number up to 1e9");
    // Bets are kept as floats: one too small for a float would price spins at nothing.
    if (static_cast<float>(bet) < std::numeric_limits<float>::min())
      fail(index("bets", i), bets[i].dump() + " is out of range");
    betTable.push_back(static_cast<float>(bet));
  }

  const json& rng = member(root, "", "rng");
  if (!rng.is_string()) fail("rng", "must be a text");
  const auto rngType = rngTypeFromName(rng.get<std::string>());
  if (!rngType)
    fail("rng", "\"" + rng.get<std::string>() +
                    "\" is not EngineRandom, InstanceRandom or MersenneTwister");

  const json& symbols = array(member(root, "", "symbols"), "symbols");
  if (symbols.empty()) fail("symbols", "must hold at least one symbol");
  std::vector<Symbol> table;
  for (std::size_t s = 0; s < symbols.size(); ++s) {
    const std::string at = index("symbols", s);
    const json& item = symbols[s];
    if (!item.is_object()) fail(at, "must be an object");
    onlyKeys(item, at, {"name", "type", "frequency", "reward"});
    Symbol symbol;
    const json& symbolName = member(item, at, "name");
    if (!symbolName.is_string()) fail(at + ".name", "must be a text");
    symbol.path = symbolName.get<std::string>();
    const json& type = member(item, at, "type");
    if (!type.is_string()) fail(at + ".type", "must be a text");
    const auto symbolType = symbolTypeFromName(type.get<std::string>());
    if (!symbolType) fail(at + ".type", "\"" + type.get<std::string>() + "\" is not a symbol type");
    symbol.type = *symbolType;

    const json& frequency = member(item, at, "frequency");
    // Two forms are accepted: an array with one weight per reel, or a single number that is copied
    // to the whole array. The flag remembers which form was used, so that writing can keep it.
    if (frequency.is_array()) {
      if (frequency.size() != static_cast<std::size_t>(reels))
        fail(at + ".frequency", "needs one weight per reel (" + std::to_string(reels) + "), has " +
                                    std::to_string(frequency.size()));
      symbol.frequencyPerReel = true;
      for (std::size_t r = 0; r < frequency.size(); ++r)
        symbol.frequency[r] = integer(frequency[r], index(at + ".frequency", r), 0, kInt32Max);
    } else {
      symbol.frequencyPerReel = false;
      symbol.frequency.fill(integer(frequency, at + ".frequency", 0, kInt32Max));
    }

    // Entry k belongs to k + 1 matching symbols, so [0, 0, 5] pays 5 for three. A shorter array
    // leaves the remaining entries as the Symbol was created.
    const json& reward = array(member(item, at, "reward"), at + ".reward");
    if (reward.size() > static_cast<std::size_t>(kMaxReels))
      fail(at + ".reward", "has " + std::to_string(reward.size()) + " entries, at most 10");
    for (std::size_t k = 0; k < reward.size(); ++k)
      symbol.reward[k] = integer(reward[k], index(at + ".reward", k), 0, 1000000000);
    table.push_back(std::move(symbol));
  }

  // The sum is kept in 64 bits because two weights of 2000000000 already exceed the 32-bit limit
  // tested below. A zero total has to be refused, as a draw takes a remainder by the total or
  // scales by it.
  for (std::int32_t r = 0; r < reels; ++r) {
    std::int64_t total = 0;
    for (const Symbol& symbol : table) total += symbol.frequency[r];
    if (total == 0)
      fail("symbols", "no symbol has a non-zero frequency on reel " + std::to_string(r));
    if (total > kInt32Max)
      fail("symbols",
           "the frequencies of reel " + std::to_string(r) + " add up to more than 2147483647");
  }
  // A full-column wild turns its reel into Wild symbols, so there has to be one to turn it into.
  bool hasWild = false, hasWildFC = false;
  for (const Symbol& symbol : table) {
    hasWild = hasWild || symbol.type == SymbolType::Wild;
    hasWildFC = hasWildFC || symbol.type == SymbolType::WildFC;
  }
  if (hasWildFC && !hasWild) fail("symbols", "a WildFC symbol needs a Wild symbol as well");

  const json& lines = array(member(root, "", "lines"), "lines");
  if (lines.empty()) fail("lines", "must hold at least one line");
  std::vector<Kiro::Line> lineTable;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::string at = index("lines", l);
    const json& item = lines[l];
    if (!item.is_object()) fail(at, "must be an object");
    onlyKeys(item, at, {"slots", "color"});
    Kiro::Line line;
    const json& slots = array(member(item, at, "slots"), at + ".slots");
    if (slots.size() != static_cast<std::size_t>(reels))
      fail(at + ".slots", "needs one row per reel (" + std::to_string(reels) + "), has " +
                              std::to_string(slots.size()));
    // Rows count from 0, so a three-row machine accepts 0 to 2. A larger value could point into
    // the next reel, since the evaluator numbers cells as reel times rows plus row.
    for (std::size_t r = 0; r < slots.size(); ++r)
      line.Slots[r] = integer(slots[r], index(at + ".slots", r), 0, rows - 1);
    const json& color = member(item, at, "color");
    if (!color.is_string() || !hexColor(color.get<std::string>()))
      fail(at + ".color", "must be a text of six hexadecimal digits, RRGGBB");
    line.color = Kiro::Line::HexToColor(color.get<std::string>());
    lineTable.push_back(line);
  }

  // At least one line exists by now, so the range from 1 to the line count is not empty.
  const std::int32_t lineMin = integer(member(root, "", "lineMin"), "lineMin", 1,
                                       static_cast<std::int64_t>(lineTable.size()));

  // No check follows, so a file that gets here is taken over as a whole.
  machine.name = name.get<std::string>();
  machine.ReelCount = reels;
  machine.RowCount = rows;
  machine.LineMin = lineMin;
  machine.BetTable = std::move(betTable);
  machine.rngType = *rngType;
  machine.Symbols = std::move(table);
  machine.Lines = std::move(lineTable);
}

// Bets are floats; the shortest text that reads back as the same float keeps
// 0.1 from turning into 0.100000001490116.
nlohmann::ordered_json betValue(float bet) {
  // Whole bets are written as integers, 5 and not 5.0; the limit keeps the cast well inside its
  // range.
  if (bet == std::floor(bet) && std::fabs(bet) < 1e9f)
    return nlohmann::ordered_json(static_cast<std::int64_t>(bet));
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, bet);
  // For 0.1f the buffer holds "0.1", which becomes the double 0.1, and the JSON library prints
  // that in its short form.
  return nlohmann::ordered_json(std::stod(std::string(buffer, end)));
}

std::string hexOf(const Color& color) {
  auto byte = [](float v) {
    // Clamping first holds the result to 0 to 255, so a channel takes two digits and the text fits
    // the buffer. For example 0.5 gives 127.5, which rounds to 128 and prints as 80.
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", byte(color.r), byte(color.g), byte(color.b));
  return buffer;
}

// A number beyond a double (1e400) is refused by the reader; a second pass
// over the text names its field the way the other errors of a file do.
class NumberFinder : public nlohmann::json_sax<json> {
 public:
  // Scalars and closed containers report to value(), which keeps the array index current; what
  // they contain is ignored.
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    levels_.push_back({false, 0, ""});
    return true;
  }
  bool key(string_t& key) override {
    levels_.back().key = key;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    levels_.push_back({true, 0, ""});
    return true;
  }
  bool end_array() override { return close(); }
  // Returning false stops the scan. Other errors leave the message empty, so readMachineText falls
  // back on the problem found by the first parse.
  bool parse_error(std::size_t, const std::string& token,
                   const nlohmann::detail::exception& error) override {
    constexpr int kNumberOverflow = 406;
    if (error.id != kNumberOverflow) return false;
    std::string path;
    // The open levels spell the path. In {"bets": [1, 1e400]} the object level gives "bets" and
    // the array level, having passed one value, gives "[1]", so the message starts with "bets[1]:
    // 1e400".
    for (const Level& level : levels_)
      path += level.array ? "[" + std::to_string(level.next) + "]"
                          : (path.empty() ? "" : ".") + level.key;
    message = (path.empty() ? "(file)" : path) + ": " + token + " is out of range";
    return false;
  }

  std::string message;

 private:
  struct Level {
    bool array;
    std::size_t next;  // index of the value being read in an array
    std::string key;   // key of the value being read in an object
  };
  // Moves the index on inside an array only; within an object the position is the key.
  bool value() {
    if (!levels_.empty() && levels_.back().array) ++levels_.back().next;
    return true;
  }
  bool close() {
    // The level is removed first, because the closed container counts as one value of its parent.
    levels_.pop_back();
    return value();
  }
  std::vector<Level> levels_;
};

}  // namespace

// Exceptions of the JSON library are caught as well, so callers get a string in either case. Those
// carry no field path and are filed under "(file)".
std::string readMachineJson(const nlohmann::json& json, SlotMachine& machine) {
  try {
    read(json, machine);
    return "";
  } catch (const FileError& error) {
    return error.message;
  } catch (const nlohmann::json::exception& error) {
    return std::string("(file): ") + error.what();
  }
}

std::string readMachineText(std::string_view text, SlotMachine& machine) {
  std::string problem;
  const std::optional<json> parsed = lumora::parseJsonText(text, problem);
  if (!parsed) {
    // The result of the scan is ignored, since it is run for its message. The second pass costs
    // time on refused texts alone.
    NumberFinder finder;
    json::sax_parse(text, &finder);
    return finder.message.empty() ? "(file): " + problem : finder.message;
  }
  return readMachineJson(*parsed, machine);
}

std::string readMachineFile(const std::filesystem::path& path, SlotMachine& machine) {
  std::error_code ec;
  // Tested first because on some platforms a folder opens as a stream and fails only when read.
  // The error_code form does not throw; if the test itself fails, the open below decides.
  if (std::filesystem::is_directory(path, ec)) return path.string() + ": cannot be read: a folder";
  std::ifstream in(path, std::ios::binary);
  if (!in) return path.string() + ": cannot be read";
  std::ostringstream text;
  text << in.rdbuf();
  const std::string error = readMachineText(text.str(), machine);
  return error.empty() ? "" : path.string() + ": " + error;
}

nlohmann::ordered_json writeMachineJson(const SlotMachine& machine) {
  nlohmann::ordered_json root;
  root["name"] = machine.name;
  root["reels"] = machine.ReelCount;
  root["rows"] = machine.RowCount;
  root["lineMin"] = machine.LineMin;
  root["bets"] = nlohmann::ordered_json::array();
  for (float bet : machine.BetTable) root["bets"].push_back(betValue(bet));
  root["rng"] = std::string(rngTypeName(machine.rngType));
  root["symbols"] = nlohmann::ordered_json::array();
  // Clamped so that the iterator ranges below do not run past kMaxReels entries, whatever
  // ReelCount holds.
  const auto reels = static_cast<std::size_t>(std::clamp(machine.ReelCount, 0, kMaxReels));
  for (const Symbol& symbol : machine.Symbols) {
    nlohmann::ordered_json item;
    item["name"] = symbol.path;
    item["type"] = std::string(symbolTypeName(symbol.type));
    // A single number is written when the flag is off and the reels agree. Weights that differ are
    // written in full even with the flag off, so none is lost.
    bool uniform = true;
    for (std::size_t r = 1; r < reels; ++r)
      uniform = uniform && symbol.frequency[r] == symbol.frequency[0];
    if (symbol.frequencyPerReel || !uniform) {
      item["frequency"] =
          std::vector<std::int32_t>(symbol.frequency.begin(), symbol.frequency.begin() + reels);
    } else {
      item["frequency"] = symbol.frequency[0];
    }
    // Writes at least one entry per reel and goes further if a later one is non-zero: with 3 reels
    // and reward[4] set, five entries are written.
    std::size_t rewards = reels;
    for (std::size_t k = reels; k < symbol.reward.size(); ++k)
      if (symbol.reward[k] != 0) rewards = k + 1;
    item["reward"] =
        std::vector<std::int32_t>(symbol.reward.begin(), symbol.reward.begin() + rewards);
    root["symbols"].push_back(std::move(item));
  }
  root["lines"] = nlohmann::ordered_json::array();
  for (const Kiro::Line& line : machine.Lines) {
    nlohmann::ordered_json item;
    item["slots"] = std::vector<std::int32_t>(line.Slots.begin(), line.Slots.begin() + reels);
    item["color"] = hexOf(line.color);
    root["lines"].push_back(std::move(item));
  }
  return root;
}

std::string writeMachineFile(const std::filesystem::path& path, const SlotMachine& machine) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return path.string() + ": cannot be written";
  out << writeMachineJson(machine).dump(2) << '\n';
  // Closing flushes the buffer, so a full disk may show only in the test after it.
  out.close();
  if (!out) return path.string() + ": cannot be written";
  return "";
}

}  // namespace Kiro
