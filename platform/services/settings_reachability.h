#pragma once

#include <functional>

#include "engine/settings.h"
#include "platform/services/reachability.h"

namespace lumora {

// Reachability from the backend's address: `network.forceOffline` says no;
// the embedded backend and a backend on this machine are always at hand;
// a remote backend is reachable while the machine has a network interface
// up besides loopback.
class SettingsReachability final : public Reachability {
 public:
  using InterfaceProbe = std::function<bool()>;

  explicit SettingsReachability(const Settings& settings,
                                InterfaceProbe hasNetwork = hasNetworkInterface)
      : settings_(settings), hasNetwork_(std::move(hasNetwork)) {}

  bool reachable() const override;

  // True while an interface other than loopback is up with an address.
  static bool hasNetworkInterface();

 private:
  const Settings& settings_;
  InterfaceProbe hasNetwork_;
};

// Reachability that a test sets.
class ScriptedReachability final : public Reachability {
 public:
  explicit ScriptedReachability(bool reachable = true) : reachable_(reachable) {}
  void setReachable(bool reachable) { reachable_ = reachable; }
  bool reachable() const override { return reachable_; }

 private:
  bool reachable_;
};

}  // namespace lumora
