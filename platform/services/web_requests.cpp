#include "platform/services/web_requests.h"

namespace lumora {

std::string timeServiceUrl(const Settings& settings) {
  std::string path = std::string(kTimeServicePath) + "?" + kTimeServiceQuery;
  std::string host = settings.timeServiceHost;
  if (host.empty()) return path;
  while (!host.empty() && host.back() == '/') host.pop_back();
  bool hasScheme = host.starts_with("http://") || host.starts_with("https://");
  return (hasScheme ? host : "https://" + host) + path;
}

}  // namespace lumora
