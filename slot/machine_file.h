#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "slot/slot_machine.h"

namespace Kiro {

// Machine files: a kit machine's configuration as JSON,
//   {"name", "reels", "rows", "lineMin", "bets", "rng", "symbols", "lines"}.
// Each reader returns "" on success, otherwise one line that names the field
// ("symbols[2].frequency[4]: ..."), and leaves the machine unchanged.
std::string readMachineJson(const nlohmann::json& json, SlotMachine& machine);
std::string readMachineText(std::string_view text, SlotMachine& machine);
std::string readMachineFile(const std::filesystem::path& path, SlotMachine& machine);

nlohmann::ordered_json writeMachineJson(const SlotMachine& machine);
// Returns "" or why the file could not be written.
std::string writeMachineFile(const std::filesystem::path& path, const SlotMachine& machine);

}  // namespace Kiro
