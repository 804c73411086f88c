/*
 * Runs the backend service inside the game process instead of calling a server. The transport's
 * send adapts each request to the form the service expects and returns the service's response
 * directly. The transport also owns the database, the service on it and the mail sender on the
 * service's store; they are built in that order and destroyed in reverse, so none outlives what it
 * uses.
 */
#include "platform/embedded_backend.h"

#include "backend/database.h"
#include "backend/mail_sender.h"
#include "backend/migrations.h"
#include "backend/service.h"

namespace lumora {
namespace {

class InProcessTransport final : public BackendTransport {
 public:
  InProcessTransport(const EmbeddedBackendOptions& options, const std::string& titleId, Logger& log,
                     const Clock& clock)
      : location_(options.databasePath),
        db_(openMigrated(options.databasePath)),
        service_(*db_, withTitle(options.service, titleId), clock, log),
        mail_(service_.store(), options.service.mail, clock, log) {
    mail_.start();
  }

  backend::ApiResponse send(const backend::ApiRequest& request) override {
    backend::ApiRequest local = request;
    local.remoteAddress = "local";
    local.path = decodePath(request.path);
    return service_.handle(local);
  }

  std::string describe() const override { return "the embedded backend (" + location_ + ")"; }

 private:
  static std::unique_ptr<backend::Database> openMigrated(const std::string& path) {
    auto db = backend::openDatabase(path, 2);
    backend::migrate(*db);
    return db;
  }

  static backend::ServiceSettings withTitle(backend::ServiceSettings settings,
                                            const std::string& titleId) {
    settings.titleId = titleId;
    return settings;
  }

  // Paths arrive percent-encoded, as an HTTP server would receive them.
  static std::string decodePath(const std::string& path) {
    std::string out;
    // "a%20b" becomes "a b": at '%' the two hex digits give 32, and i skips them. An incomplete
    // escape such as "%2" is copied unchanged.
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(path[i + 1]) &&
          std::isxdigit(path[i + 2])) {
        out += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += path[i];
      }
    }
    return out;
  }

  std::string location_;
  std::unique_ptr<backend::Database> db_;
  backend::Service service_;
  // Sends the outbox only when the settings name an SMTP server.
  backend::MailSender mail_;
};

}  // namespace

// settings is copied, not moved: argument order is unspecified, so a move could empty titleId
// before the transport reads it.
EmbeddedBackend::EmbeddedBackend(EmbeddedBackendOptions options, BackendSettings settings,
                                 MainThreadQueue& mainThread, Logger& log, const Clock& clock)
    : ApiBackendClient(std::make_unique<InProcessTransport>(options, settings.titleId, log, clock),
                       settings, mainThread) {}

}  // namespace lumora
