// Machine files: whatever the bytes, reading one gives a machine or a reason
// and leaves a refused machine as it was; a machine that was read writes out
// and reads back as the same file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "slot/machine_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Kiro::SlotMachine machine;
  const std::string untouched = Kiro::writeMachineJson(machine).dump();
  const std::string error = Kiro::readMachineText(text, machine);
  if (!error.empty()) {
    if (Kiro::writeMachineJson(machine).dump() != untouched)
      fuzzFailure("a refused file changed the machine");
    return 0;
  }
  machine.ConfigurationError();

  const std::string written = Kiro::writeMachineJson(machine).dump();
  Kiro::SlotMachine copy;
  if (!Kiro::readMachineText(written, copy).empty())
    fuzzFailure("a machine that was read cannot read its own file back");
  if (Kiro::writeMachineJson(copy).dump() != written)
    fuzzFailure("a machine read back from its own file differs");
  return 0;
}
