#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "backend/settings.h"
#include "backend/store.h"
#include "engine/clock.h"
#include "engine/log.h"

namespace lumora::backend {

// Delivers the outbox by SMTP on its own thread. Without an SMTP URL the
// mails simply stay in the outbox. Several servers may deliver one outbox:
// each claims a mail before sending it.
class MailSender {
 public:
  // Longer than one transfer may take (connect and transfer timeouts).
  static constexpr std::chrono::seconds kClaimLease{120};
  static constexpr std::chrono::seconds kRetryDelay{60};
  static constexpr int kMailsPerRound = 20;

  MailSender(Store& store, MailSettings settings, const Clock& clock, Logger& log);
  ~MailSender();
  MailSender(const MailSender&) = delete;
  MailSender& operator=(const MailSender&) = delete;

  void start();
  void stop();
  // Sends what is waiting now; returns how many went out.
  int deliverPending();

 private:
  bool send(const OutboxMail& mail, std::string& error);
  void run();

  Store& store_;
  MailSettings settings_;
  const Clock& clock_;
  Logger& log_;
  // Who holds a claim: this sender, among all servers on the database.
  std::string owner_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lumora::backend
