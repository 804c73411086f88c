// Rich text: labels show texts from players and the backend (display names,
// messages), so any bytes must split into well-formed runs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/rich_text.h"
#include "fuzz/fuzz_check.h"

namespace {

// Runs and line breaks put back together.
std::string joined(const std::vector<lumora::TextRun>& runs) {
  std::string out;
  // A break run carries no text, so its newline is put back here.
  for (const lumora::TextRun& run : runs) out += run.lineBreak ? std::string("\n") : run.text;
  return out;
}

void checkRuns(const std::vector<lumora::TextRun>& runs, const lumora::TextStyle& base) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const lumora::TextRun& run = runs[i];
    // Being a break and having no text must go together; either one alone fails.
    if (run.lineBreak != run.text.empty()) fuzzFailure("an empty text run, or a break with text");
    // The range is negated as a whole so that a NaN size fails as well. The base size is accepted
    // whatever it is.
    if (!(run.size > 0 && run.size <= 1000) && run.size != base.size)
      fuzzFailure("a run with a size no tag allows");
    // Neighbours of equal colour, weight and size should have been one run; a line break between
    // them keeps them apart.
    if (i > 0 && !run.lineBreak && !runs[i - 1].lineBreak && runs[i - 1].color == run.color &&
        runs[i - 1].bold == run.bold && runs[i - 1].size == run.size)
      fuzzFailure("two neighbouring runs of one style");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const lumora::TextStyle base;

  // With rich text off, tags are ordinary characters, so the runs must join to exactly the input.
  const std::vector<lumora::TextRun> plain = lumora::parseRichText(text, base, false);
  checkRuns(plain, base);
  if (joined(plain) != text) fuzzFailure("plain text lost or gained characters");

  const std::vector<lumora::TextRun> rich = lumora::parseRichText(text, base, true);
  checkRuns(rich, base);
  const std::string shown = joined(rich);
  // Tags only ever take characters away, and without a tag nothing is taken.
  if (shown.size() > text.size()) fuzzFailure("rich text gained characters");
  if (text.find('<') == std::string_view::npos && shown != text)
    fuzzFailure("text without tags changed");

  lumora::Color color;
  // The result is ignored: the call only has to survive any bytes.
  lumora::parseColorName(text, color);

  const std::size_t length = lumora::utf8Length(text);
  if (lumora::utf8Offset(text, length) != text.size()) fuzzFailure("the end is not at the length");
  std::size_t previous = 0;
  // Stops after n = 63 to bound the work on long inputs. For "éa", three bytes and two characters,
  // the offsets should be 0, 2 and 3.
  for (std::size_t n = 0; n <= length && n < 64; ++n) {
    const std::size_t offset = lumora::utf8Offset(text, n);
    if (offset < previous || offset > text.size()) fuzzFailure("character offsets out of order");
    // Also rules out repeated offsets, since one prefix cannot have two lengths.
    if (lumora::utf8Length(text.substr(0, offset)) != n) fuzzFailure("a cut in the wrong place");
    previous = offset;
  }
  return 0;
}
