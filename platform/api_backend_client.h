#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "backend/api_types.h"
#include "engine/main_thread_queue.h"
#include "platform/backend_client.h"

namespace lumora {

// The game's settings that the backend client needs.
struct BackendSettings {
  std::string titleId = "lumora";
};

// Carries one API call to the service and back; runs on the client's worker.
class BackendTransport {
 public:
  virtual ~BackendTransport() = default;
  // Throws TransportError when the service cannot be reached.
  virtual backend::ApiResponse send(const backend::ApiRequest& request) = 0;
  // Where the calls go, for error reports.
  virtual std::string describe() const = 0;
};

class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The backend client over any transport: builds the JSON calls, sends them in
// order on one worker thread and posts each handler to the main-thread queue.
class ApiBackendClient : public BackendClient {
 public:
  ApiBackendClient(std::unique_ptr<BackendTransport> transport, BackendSettings settings,
                   MainThreadQueue& mainThread);
  // Finishes the calls already made, then stops; handlers not yet drained stay
  // in the queue.
  ~ApiBackendClient() override;

  void registerAccount(const RegisterRequest& request, std::function<void(const LoginResult&)> done,
                       BackendFailure failed) override;
  void login(const std::string& email, const std::string& password,
             std::function<void(const LoginResult&)> done, BackendFailure failed) override;
  void sendRecoveryEmail(const std::string& email, BackendDone done,
                         BackendFailure failed) override;
  void confirmRecovery(const std::string& token, const std::string& newPassword, BackendDone done,
                       BackendFailure failed) override;
  void logout(BackendDone done, BackendFailure failed) override;
  void forgetAllCredentials() override;
  bool isLoggedIn() const override;
  std::string playerId() const override;

  void updateDisplayName(const std::string& displayName,
                         std::function<void(const std::string& stored)> done,
                         BackendFailure failed) override;
  void updateStatistics(const std::vector<StatisticValue>& statistics, BackendDone done,
                        BackendFailure failed) override;
  void getStatistics(const std::vector<std::string>& names,
                     std::function<void(const std::vector<StatisticValue>&)> done,
                     BackendFailure failed) override;
  void getLeaderboard(const LeaderboardRequest& request,
                      std::function<void(const std::vector<LeaderboardEntry>&)> done,
                      BackendFailure failed) override;
  void getUserData(const std::vector<std::string>& keys, std::function<void(const UserData&)> done,
                   BackendFailure failed) override;
  void getPlayerData(const std::string& playerId, const std::vector<std::string>& keys,
                     std::function<void(const UserData&)> done, BackendFailure failed) override;
  void updateUserData(const std::map<std::string, std::string>& values, DataPermission permission,
                      BackendDone done, BackendFailure failed) override;
  void appendUserData(const AppendRequest& request, std::function<void(bool appended)> done,
                      BackendFailure failed) override;
  void getServerTime(std::function<void(SystemTime)> done, BackendFailure failed) override;

  // Sends a request as it is, in order with the other calls and without the
  // session, and hands back the service's answer as it came (any status) or
  // why the service could not be reached; both on the main thread. Serves
  // the routes the game reaches as plain web requests (the time service).
  void relay(backend::ApiRequest request, std::function<void(const backend::ApiResponse&)> answered,
             std::function<void(const std::string& error)> unreachable);

 private:
  // Turns a successful answer into the handler call to post; throws
  // std::exception when the answer is not what the operation expects.
  using Reader = std::function<std::function<void()>(const nlohmann::json& body)>;

  void enqueue(backend::ApiRequest request, Reader read, BackendFailure failed);
  void perform(backend::ApiRequest& request, const Reader& read, const BackendFailure& failed);
  void signIn(const nlohmann::json& body);
  void run();

  std::unique_ptr<BackendTransport> transport_;
  BackendSettings settings_;
  MainThreadQueue& mainThread_;

  mutable std::mutex sessionMutex_;
  std::string token_;
  std::string playerId_;

  std::mutex jobsMutex_;
  std::condition_variable jobsReady_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace lumora
