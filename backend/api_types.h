#pragma once

#include <map>
#include <stdexcept>
#include <string>

namespace lumora::backend {

// One call of the game's API, whether it arrived over HTTP or in process.
struct ApiRequest {
  std::string method;                        // "GET", "POST", "PUT"
  std::string path;                          // decoded, without the query
  std::map<std::string, std::string> query;  // decoded
  std::string authorization;                 // the Authorization header, if any
  std::string body;
  std::string remoteAddress;  // the client's address, for throttling
};

struct ApiResponse {
  int status = 200;
  std::string body;  // JSON
};

// A refusal with what the player may read and what the log should keep.
class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string code, std::string message, std::string details)
      : std::runtime_error(details),
        status(status),
        code(std::move(code)),
        message(std::move(message)),
        details(std::move(details)) {}

  int status;
  std::string code;
  std::string message;
  std::string details;
};

}  // namespace lumora::backend
