// Settings files: a file is taken whole or refused with a reason, and what is
// taken keeps the promises the game relies on (a cipher key the kit can use,
// rates and latencies the simulated advert network can draw from).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/settings.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  lumora::Settings settings;
  std::string error;
  if (!settings.loadJson(text, error)) {
    if (error.empty()) fuzzFailure("a refused settings file gave no reason");
    return 0;
  }
  if (settings.kitCipherKey.size() != 32) fuzzFailure("the kit's cipher key is not 32 bytes");
  if (!(settings.adFillRate >= 0 && settings.adFillRate <= 1) ||
      !(settings.adFailToOpenRate >= 0 && settings.adFailToOpenRate <= 1))
    fuzzFailure("an advert rate outside 0 to 1");
  if (!(settings.adMinLatency >= 0 && settings.adMinLatency <= settings.adMaxLatency))
    fuzzFailure("advert latencies out of order");
  // A file that was taken once is taken again over its own result.
  if (!settings.loadJson(text, error)) fuzzFailure("an accepted settings file was refused later");
  return 0;
}
