// Request bodies of the backend: whatever a client sends to a route that reads
// a body, the answer is a JSON reply with a status the API lists, never a
// crash and never an internal error.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/migrations.h"
#include "backend/service.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace lumora;

struct Route {
  const char* method;
  const char* path;
  bool signedIn;
};

// Logout takes no body and is left out: it would only end the harness's session.
const std::vector<Route> kRoutes = {
    {"POST", "/v1/accounts/register", false},
    {"POST", "/v1/accounts/login", false},
    {"POST", "/v1/accounts/recovery", false},
    {"POST", "/v1/accounts/recovery/confirm", false},
    {"PUT", "/v1/me/display-name", true},
    {"POST", "/v1/me/statistics", true},
    {"POST", "/v1/me/data", true},
    {"POST", "/v1/me/data/Fuzz.key/append", true},
};

// A backend in memory with one account signed in; each input lands on the
// state the inputs before it left.
class Backend {
 public:
  Backend() : db_(backend::openDatabase(":memory:", 1)) {
    log_.setThreshold(LogLevel::Off);
    backend::migrate(*db_);
    backend::ServiceSettings settings;
    settings.passwordCost = backend::minimumPasswordCost();
    // Throttling would soon refuse every login and hide the paths behind it.
    settings.loginFailuresPerAccount = 1 << 30;
    settings.loginAttemptsPerAddress = 1 << 30;
    settings.recoveryMailsPerAccount = 1 << 30;
    service_ = std::make_unique<backend::Service>(*db_, settings, clock_, log_);
    backend::ApiResponse signedUp = call({"POST", "/v1/accounts/register", false},
                                         R"({"email": "fuzz@example.com", "password": "secret1",
                                             "username": "fuzzer", "country": "DE"})");
    nlohmann::json answer = nlohmann::json::parse(signedUp.body, nullptr, false);
    if (signedUp.status != 201 || !answer.contains("sessionToken"))
      fuzzFailure("the harness's account could not sign up");
    token_ = answer["sessionToken"].get<std::string>();
  }

  backend::ApiResponse call(const Route& route, std::string body) {
    backend::ApiRequest request;
    request.method = route.method;
    request.path = route.path;
    if (route.signedIn) request.authorization = "Bearer " + token_;
    request.body = std::move(body);
    request.remoteAddress = "127.0.0.1";
    return service_->handle(request);
  }

 private:
  Logger log_;
  FakeClock clock_{SystemTime{std::chrono::hours(24 * 365 * 55)}};
  std::unique_ptr<backend::Database> db_;
  std::unique_ptr<backend::Service> service_;
  std::string token_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Accounts and data pile up from input to input; a fresh store now and
  // then keeps a long run's memory flat.
  static std::unique_ptr<Backend> backend;
  static int inputs = 0;
  if (!backend || ++inputs % 20000 == 0) {
    backend.reset();
    backend = std::make_unique<Backend>();
  }
  const std::string body(reinterpret_cast<const char*>(data), size);
  for (const Route& route : kRoutes) {
    const backend::ApiResponse response = backend->call(route, body);
    if (response.status >= 500) fuzzFailure("an internal error");
    if (response.status < 200) fuzzFailure("a status outside the API");
    const nlohmann::json answer = nlohmann::json::parse(response.body, nullptr, false);
    if (!answer.is_object()) fuzzFailure("an answer that is not a JSON object");
    static const nlohmann::json::json_pointer kCode("/error/code");
    if (response.status >= 400 && !(answer.contains(kCode) && answer.at(kCode).is_string()))
      fuzzFailure("an error without a code");
  }
  return 0;
}
