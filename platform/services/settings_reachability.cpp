/*
 * Answers from the settings and, for a remote backend only, from a network probe that is asked
 * again on each call; nothing is cached.
 */
#include "platform/services/settings_reachability.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <string_view>

namespace lumora {

namespace {

// The host of "http://HOST:PORT/…", without brackets.
std::string_view hostOf(std::string_view url) {
  std::size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  // Cutting the path first keeps an "@" or ":" in it from being taken for part of the address:
  // "me@[::1]:80/a:b" becomes "me@[::1]:80", then "[::1]:80", then "::1".
  url = url.substr(0, url.find_first_of("/?#"));
  // Without an "@", rfind gives npos, and npos + 1 is 0, so nothing is cut.
  url = url.substr(url.rfind('@') + 1);
  if (url.starts_with('[')) return url.substr(1, url.find(']') - 1);
  return url.substr(0, url.rfind(':'));
}

bool isLoopback(std::string_view host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

}  // namespace

bool SettingsReachability::reachable() const {
  if (settings_.networkForceOffline) return false;
  if (settings_.backendUrl.empty() || isLoopback(hostOf(settings_.backendUrl))) return true;
  return hasNetwork_ && hasNetwork_();
}

bool SettingsReachability::hasNetworkInterface() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
    // ifa_addr can be null for an interface without an address.
    found = i->ifa_addr && (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING) &&
            !(i->ifa_flags & IFF_LOOPBACK) &&
            (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6);
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace lumora
