/*
 * Reads a themed machine from JSON text and checks it strictly before anything else uses it.
 * readMachine walks the document with small helpers that either return a checked value or throw a
 * FieldError naming the field, and parseThemedMachine turns that into a message. The limits
 * enforced here are what the lab's calculations build on, such as rows that fit the window and
 * reels with at least one step count. A few geometry sums for placing the strip's symbols and a
 * quick test for the themed kind complete it.
 */
#include "themed/model/themed_machine.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/json_text.h"
#include "themed/model/stop_model.h"
#include "themed/model/wheel_model.h"

namespace lumora::themed {

namespace {

using nlohmann::json;

// Thrown by fail and caught in parseThemedMachine. It does not derive from std::exception, so a
// handler for that type would not catch it.
struct FieldError {
  std::string message;
};

[[noreturn]] void fail(const std::string& field, const std::string& problem) {
  throw FieldError{field + ": " + problem};
}

// Builds the path shown in messages together with the index overload below: at(at("reels", 2),
// "Max") gives "reels[2].Max". An empty path stands for the top level and adds no dot.
std::string at(const std::string& path, const char* key) {
  return path.empty() ? key : path + "." + key;
}

std::string at(const std::string& path, std::size_t i) {
  return path + "[" + std::to_string(i) + "]";
}

// Returns a reference into object, so the parsed document must outlive its use.
const json& member(const json& object, const std::string& path, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) fail(at(path, key), "missing");
  return *it;
}

// Refuses misspelt or surplus keys, but says nothing of absent ones, which member reports. It also
// makes sure that the value is an object, so it runs before the fields are read.
void onlyKeys(const json& object, const std::string& path,
              std::initializer_list<const char*> keys) {
  if (!object.is_object()) fail(path.empty() ? "the file" : path, "must be an object");
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (const char* key : keys) known = known || it.key() == key;
    if (!known) fail(at(path, it.key().c_str()), "unknown field");
  }
}

int integer(const json& value, const std::string& field, std::int64_t lo, std::int64_t hi) {
  if (!value.is_number_integer()) fail(field, "must be an integer");
  // JSON integers may reach 2^64 - 1. Values above the signed maximum are stopped here, because
  // converting them to int64 would wrap to a negative number and the message would show that
  // instead.
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
    fail(field, "must be at most " + std::to_string(hi));
  const auto v = value.get<std::int64_t>();
  if (v < lo || v > hi)
    fail(field,
         std::to_string(v) + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<int>(v);
}

// Stream formatting drops trailing zeros, so a bound shows as 0.1 where std::to_string would print
// 0.100000.
std::string shortText(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

float number(const json& value, const std::string& field, double lo, double hi,
             bool openLow = false) {
  if (!value.is_number()) fail(field, "must be a number");
  const double v = value.get<double>();
  // The range is tested on the double, before it is narrowed to float. With openLow the lower
  // bound itself is refused, so a gap of 0 fails while a reelX of -50 passes.
  if (!std::isfinite(v) || v < lo || v > hi || (openLow && v <= lo))
    fail(field, shortText(v) + " is outside " + (openLow ? "above " : "") + shortText(lo) + " to " +
                    shortText(hi));
  return static_cast<float>(v);
}

std::string text(const json& value, const std::string& field, std::size_t maxLength) {
  if (!value.is_string()) fail(field, "must be a text");
  std::string s = value.get<std::string>();
  if (s.empty()) fail(field, "must not be empty");
  if (s.size() > maxLength) fail(field, "is longer than " + std::to_string(maxLength));
  return s;
}

// Passing the same number for lo and hi demands an exact length, as for the reels and the rows of
// a line. The reference returned is the value passed in.
const json& array(const json& value, const std::string& field, std::size_t lo, std::size_t hi) {
  if (!value.is_array()) fail(field, "must be an array");
  if (value.size() < lo || value.size() > hi)
    fail(field, "must hold " + std::to_string(lo) + " to " + std::to_string(hi) + " entries, not " +
                    std::to_string(value.size()));
  return value;
}

void readGeometry(const json& g, ThemedGeometry& out) {
  const std::string p = "geometry";
  onlyKeys(
      g, p,
      {"pitch", "gap", "smallgap", "ReelsCount", "reelX", "rowY", "symbolSize", "detectorSize"});
  // The lower limit of 0.1 also matters to spriteCount, which divides by the pitch.
  out.pitch = number(member(g, p, "pitch"), at(p, "pitch"), 0.1, 10);
  out.gap = number(member(g, p, "gap"), at(p, "gap"), 0, 10, true);
  out.smallgap = number(member(g, p, "smallgap"), at(p, "smallgap"), 0, 10, true);
  out.ReelsCount = integer(member(g, p, "ReelsCount"), at(p, "ReelsCount"), 0, 1000);
  const json& xs = array(member(g, p, "reelX"), at(p, "reelX"), kReels, kReels);
  for (int i = 0; i < kReels; ++i) out.reelX[i] = number(xs[i], at(at(p, "reelX"), i), -50, 50);
  const json& ys = array(member(g, p, "rowY"), at(p, "rowY"), kRows, kRows);
  for (int i = 0; i < kRows; ++i) {
    out.rowY[i] = number(ys[i], at(at(p, "rowY"), i), -50, 50);
    // Compares the stored floats, so two rows that become equal after rounding are refused as
    // well. spriteCount relies on this order when it takes the first row minus the last as the
    // window's height.
    if (i > 0 && !(out.rowY[i] < out.rowY[i - 1]))
      fail(at(at(p, "rowY"), i), "rows run from the top down, so each lies below the one before");
  }
  out.symbolSize = number(member(g, p, "symbolSize"), at(p, "symbolSize"), 0, 10, true);
  out.detectorSize = number(member(g, p, "detectorSize"), at(p, "detectorSize"), 0, 10, true);
}

void readReel(const json& r, int index, ThemedReel& out) {
  const std::string p = at("reels", index);
  onlyKeys(r, p, {"strip", "Min", "Max"});
  const json& strip = array(member(r, p, "strip"), at(p, "strip"), kRows, 500);
  out.strip.clear();
  for (std::size_t k = 0; k < strip.size(); ++k) {
    std::string tag = text(strip[k], at(at(p, "strip"), k), 16);
    if (!isKnownTag(tag))
      fail(at(at(p, "strip"), k), "\"" + tag + "\" is not \"1\" to \"8\", \"wild\" or \"bonus\"");
    out.strip.push_back(std::move(tag));
  }
  out.Min = integer(member(r, p, "Min"), at(p, "Min"), 0, 100000);
  out.Max = integer(member(r, p, "Max"), at(p, "Max"), 1, 100001);
  // Max is exclusive, so this guarantees at least one step count. The lab divides by that number
  // and draws an index below it.
  if (out.Max <= out.Min)
    fail(at(p, "Max"), std::to_string(out.Max) + " is not above Min " + std::to_string(out.Min));
  // Bounds the tables built per step count: Min 100 with Max 10100 is exactly 10000 and passes,
  // Max 10101 does not.
  if (out.Max - out.Min > 10000) fail(at(p, "Max"), "the range from Min holds over 10000 counts");
}

// Fills m field by field and throws at the first problem, leaving m half filled; that is why
// parseThemedMachine hands in a temporary.
void readMachine(const json& j, ThemedMachine& m) {
  onlyKeys(
      j, "",
      {"kind", "name", "controller", "geometry", "reels", "lines", "bets", "freespins", "bonus"});
  if (text(member(j, "", "kind"), "kind", 16) != "themed") fail("kind", "must be \"themed\"");
  m.name = text(member(j, "", "name"), "name", 64);
  const std::string controller = text(member(j, "", "controller"), "controller", 16);
  if (controller == "slot")
    m.controller = ControllerKind::Slot;
  else if (controller == "zombie")
    m.controller = ControllerKind::Zombie;
  else
    fail("controller", "\"" + controller + "\" is not \"slot\" or \"zombie\"");
  readGeometry(member(j, "", "geometry"), m.geometry);
  const json& reels = array(member(j, "", "reels"), "reels", kReels, kReels);
  for (int i = 0; i < kReels; ++i) readReel(reels[i], i, m.reels[i]);

  const json& lines = array(member(j, "", "lines"), "lines", 1, 50);
  m.lines.clear();
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const json& rows = array(lines[l], at("lines", l), kReels, kReels);
    std::array<int, kReels> line{};
    // These rows are later used directly as indexes into a reel's visible column, so the range
    // check here keeps those accesses inside it.
    for (int i = 0; i < kReels; ++i)
      line[i] = integer(rows[i], at(at("lines", l), i), 0, kRows - 1);
    m.lines.push_back(line);
  }

  const json& bets = member(j, "", "bets");
  onlyKeys(bets, "bets", {"MinBet", "BetLimit", "AddBetamount"});
  m.MinBet = integer(member(bets, "bets", "MinBet"), "bets.MinBet", 1, 1000000000);
  m.BetLimit = integer(member(bets, "bets", "BetLimit"), "bets.BetLimit", 1, 1000000000);
  if (m.BetLimit < m.MinBet)
    fail("bets.BetLimit",
         std::to_string(m.BetLimit) + " is below MinBet " + std::to_string(m.MinBet));
  m.AddBetamount =
      integer(member(bets, "bets", "AddBetamount"), "bets.AddBetamount", 1, 1000000000);
  m.freespins = 0;
  // The field is optional and counts as 0 when absent. On a slot machine its mere presence is an
  // error, even with the value 0.
  if (auto it = j.find("freespins"); it != j.end()) {
    if (m.controller != ControllerKind::Zombie)
      fail("freespins", "only the zombie machine starts with free spins");
    m.freespins = integer(*it, "freespins", 0, 1000);
  }

  const json& bonus = member(j, "", "bonus");
  onlyKeys(bonus, "bonus", {"kind", "prizes"});
  const std::string kind = text(member(bonus, "bonus", "kind"), "bonus.kind", 16);
  m.wheelPrizes.clear();
  if (kind == "wheel") {
    m.bonus = BonusKind::Wheel;
    const json& prizes = array(member(bonus, "bonus", "prizes"), "bonus.prizes", 1, 360);
    // Every section must span a whole number of degrees: 12 prizes give 30 each, while 7 leave a
    // remainder of 3 and are refused.
    if (360 % prizes.size() != 0)
      fail("bonus.prizes",
           std::to_string(prizes.size()) + " sections do not divide the wheel's 360 degrees");
    for (std::size_t k = 0; k < prizes.size(); ++k) {
      std::string prize = text(prizes[k], at("bonus.prizes", k), 16);
      // Checked while the field's path is at hand, so a bad prize is reported by its position. The
      // text itself is stored, and the lab converts it again when it needs the number.
      if (!prizeValue(prize))
        fail(at("bonus.prizes", k), "\"" + prize + "\" is not a whole number of coins");
      m.wheelPrizes.push_back(std::move(prize));
    }
  } else if (kind == "boxes") {
    m.bonus = BonusKind::Boxes;
    if (bonus.contains("prizes")) fail("bonus.prizes", "the box round has no sections");
  } else {
    fail("bonus.kind", "\"" + kind + "\" is not \"wheel\" or \"boxes\"");
  }
  // Comes last because it gets the whole machine, with geometry and reels already filled in. An
  // empty text means that no problem was found.
  if (std::string problem = checkStops(m); !problem.empty()) fail("reels", problem);
}

}  // namespace

// The strip's full length is subtracted from lastvalue(), then half a small gap is added. With 20
// symbols at pitch 1.5, a lastvalue() of 5 and a smallgap of 0.5, the result is 5 - 30 + 0.25 =
// -24.75.
float ThemedMachine::ylastpos(int reel) const {
  const float length = static_cast<float>(reels[reel].strip.size()) * geometry.pitch;
  return lastvalue() - length + geometry.smallgap / 2;
}

int ThemedMachine::spriteCount(int reel) const {
  // Before a wrap the strip may lie up to one long step below ylastpos; the
  // top row then shows a sprite this many past the strip's end.
  const float window = geometry.rowY[0] - geometry.rowY[kRows - 1];
  // Twenty symbols at pitch 2, rows at 2, 0 and -2, a larger gap of 0.5 and symbols of size 1.5
  // give a reach of 4 + 0.5 + 1.5 = 6. That is 3 more sprites, plus 1 to spare, so 24 in all.
  const float reach = window + std::max(geometry.gap, geometry.smallgap) + geometry.symbolSize;
  return static_cast<int>(reels[reel].strip.size()) +
         static_cast<int>(std::ceil(reach / geometry.pitch)) + 1;
}

bool isKnownTag(std::string_view tag) {
  if (tag.size() == 1 && tag[0] >= '1' && tag[0] <= '8') return true;
  return tag == "wild" || tag == "bonus";
}

// Text that does not parse counts as not themed, so runLabIfThemed passes broken JSON on instead
// of reporting it. No other field is looked at.
bool looksThemed(std::string_view text) {
  std::string error;
  auto j = parseJsonText(text, error);
  if (!j || !j->is_object()) return false;
  auto it = j->find("kind");
  return it != j->end() && it->is_string() && it->get<std::string>() == "themed";
}

std::string parseThemedMachine(std::string_view text, const std::string& source,
                               ThemedMachine& out) {
  std::string error;
  auto j = parseJsonText(text, error);
  if (!j) return source + ": " + error;
  // Filled apart from out, so that a failed parse leaves the caller's machine untouched.
  ThemedMachine m;
  try {
    readMachine(*j, m);
  } catch (const FieldError& e) {
    return source + ": " + e.message;
  }
  out = std::move(m);
  return {};
}

std::string readThemedMachine(const std::string& path, ThemedMachine& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return path + ": cannot be read";
  constexpr std::size_t kMaxBytes = 4 << 20;
  std::string content;
  // Room for one byte above the limit shows that a file is too large without reading the rest; the
  // text is then cut to the bytes really read.
  content.resize(kMaxBytes + 1);
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<std::size_t>(in.gcount()));
  if (content.size() > kMaxBytes) return path + ": is larger than 4 MB";
  return parseThemedMachine(content, path, out);
}

}  // namespace lumora::themed
