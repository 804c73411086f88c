/*
 * Declares two renderings of one lab run, text for people and JSON for programs, with RunInfo
 * carrying what the lab's own figures do not say.
 */
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "slot/exact_rtp.h"
#include "slot/payout_lab.h"

namespace lumora::rtp {

struct RunInfo {
  std::string machineName;
  std::string source;
  std::string generator;
  std::uint64_t seed = 0;
  int threads = 1;
  // Wall-clock time of the simulation; at 0 the text report gives a speed of 0.
  double seconds = 0;
};

std::string textReport(const Kiro::SlotMachine& machine, const RunInfo& info,
                       const Kiro::LabStats& stats, const Kiro::LabSummary& summary,
                       const std::optional<Kiro::ExactReturn>& exact);

nlohmann::ordered_json jsonReport(const Kiro::SlotMachine& machine, const RunInfo& info,
                                  const Kiro::LabStats& stats, const Kiro::LabSummary& summary,
                                  const std::optional<Kiro::ExactReturn>& exact);

}  // namespace lumora::rtp
