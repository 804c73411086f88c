// Scripts of the game driver come from test authors and outside tools: any
// bytes give a reason or actions in time order, each at a moment and for a
// length the player can reach.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/driver/script.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<std::vector<lumora::ScriptAction>> script = lumora::parseScript(text, error);
  if (!script) {
    if (!error.starts_with("script:")) fuzzFailure("a refused script without its line");
    return 0;
  }
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  const lumora::ScriptAction* previous = nullptr;
  for (const lumora::ScriptAction& action : *script) {
    if (action.line < 1 || action.line > lines) fuzzFailure("an action on a line the script lacks");
    if (!(action.at >= 0 && action.at <= lumora::kMaxScriptTime))
      fuzzFailure("an action at a moment out of range");
    if (action.kind == lumora::ScriptAction::Kind::Stall &&
        !(action.seconds >= 0 && action.seconds <= lumora::kMaxStallSeconds))
      fuzzFailure("a stall of a length out of range");
    if (lumora::scriptActionName(action.kind) == nullptr) fuzzFailure("an action without a name");
    if (previous &&
        (action.at < previous->at || (action.at == previous->at && action.line <= previous->line)))
      fuzzFailure("actions out of time or file order");
    previous = &action;
  }
  return 0;
}
