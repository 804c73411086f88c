/*
 * Takes mails from the store's outbox one by one and hands them to an SMTP server through libcurl.
 * start() launches a thread that calls deliverPending() about once a second until stop() sets the
 * flag and joins it. Each mail goes through claim, send, then a report of success or failure to
 * the store. The mutex guards only the stopping flag; delivery runs without it.
 */
#include "backend/mail_sender.h"

#include <curl/curl.h>
#include <date/date.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "backend/crypto.h"
#include "backend/time_text.h"

namespace lumora::backend {
namespace {

std::int64_t micros(std::chrono::seconds s) {
  return std::chrono::duration_cast<std::chrono::microseconds>(s).count();
}

struct Upload {
  std::string text;
  std::size_t sent = 0;
};

// libcurl calls this repeatedly until it returns 0, which ends the message. With 1000 bytes of
// text and room for 600, the calls return 600, 400 and 0.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  std::size_t room = size * count;
  std::size_t n = std::min(room, upload->text.size() - upload->sent);
  std::memcpy(buffer, upload->text.data() + upload->sent, n);
  upload->sent += n;
  return n;
}

}  // namespace

MailSender::MailSender(Store& store, MailSettings settings, const Clock& clock, Logger& log)
    : store_(store),
      settings_(std::move(settings)),
      clock_(clock),
      log_(log),
      owner_(randomHex(8)) {}

MailSender::~MailSender() {
  stop();
}

void MailSender::start() {
  // Assigning to a thread that is still joinable would end the process, so a second start() does
  // nothing.
  if (settings_.smtpUrl.empty() || thread_.joinable()) return;
  thread_ = std::thread([this] { run(); });
}

void MailSender::stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that run() cannot check the flag, miss the notification and then
    // sleep out its full second.
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MailSender::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Released during delivery so that stop() can set the flag meanwhile; its join then waits for
    // the current round to finish.
    lock.unlock();
    // An exception leaving the thread function would terminate the process; caught here, it costs
    // one round and the next one tries again.
    try {
      deliverPending();
    } catch (const std::exception& e) {
      log_.error(fmt::format("mail delivery stopped for now: {}", e.what()));
    }
    lock.lock();
    // Returns at once when the flag was set during delivery, since the predicate is checked before
    // waiting.
    wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
  }
}

int MailSender::deliverPending() {
  if (settings_.smtpUrl.empty()) return 0;
  int sent = 0;
  // One mail claimed at a time: a claim covers one transfer, however many
  // mails are waiting.
  for (int i = 0; i < kMailsPerRound; ++i) {
    // Read afresh for each mail, so that the 120 s lease starts at this claim and is not shortened
    // by the transfers before it.
    std::int64_t now = toMicros(clock_.utcNow());
    std::optional<OutboxMail> mail = store_.claimMail(owner_, now, now + micros(kClaimLease));
    if (!mail) break;
    std::string error;
    if (send(*mail, error)) {
      store_.mailSent(mail->id, toMicros(clock_.utcNow()));
      log_.info(fmt::format("mail {} sent", mail->id));
      ++sent;
    } else {
      // The delay counts from the end of the failed attempt, and the round goes on with the next
      // mail.
      store_.mailFailed(mail->id, owner_, error, toMicros(clock_.utcNow()) + micros(kRetryDelay));
      log_.warning(fmt::format("mail {} not sent: {}", mail->id, error));
    }
  }
  return sent;
}

bool MailSender::send(const OutboxMail& mail, std::string& error) {
  CURL* curl = curl_easy_init();
  if (!curl) {
    error = "libcurl could not start a transfer";
    return false;
  }
  Upload upload;
  // The empty line after the headers separates them from the body. The time is floored to whole
  // seconds because %T would otherwise print fractions; the clock is UTC, so the offset is fixed.
  upload.text = fmt::format(
      "Date: {}\r\nTo: <{}>\r\nFrom: <{}>\r\nSubject: {}\r\nMessage-ID: <{}@lumora>\r\n"
      "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n{}",
      date::format("%a, %d %b %Y %T +0000", date::floor<std::chrono::seconds>(clock_.utcNow())),
      mail.recipient, settings_.from, mail.subject, mail.id, mail.body);
  std::string from = "<" + settings_.from + ">";
  std::string to = "<" + mail.recipient + ">";
  curl_slist* recipients = curl_slist_append(nullptr, to.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, settings_.smtpUrl.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  // libcurl does not copy this list, nor the upload passed below, so both must live until the
  // transfer has ended.
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  // Keeps libcurl from using signals for timeouts, which do not suit a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  // Covers the whole transfer including the connect phase, so one attempt ends well within the
  // claim lease.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  if (!settings_.username.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.username.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
    // A password never crosses the network in clear.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  } else {
    // Uses TLS when the server offers it and goes on without it otherwise; the branch above fails
    // the transfer instead.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  }
  CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) {
    error = curl_easy_strerror(rc);
    return false;
  }
  return true;
}

}  // namespace lumora::backend
