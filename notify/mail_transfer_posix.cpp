/*
 * Hands one finished message to libcurl's SMTP: an easy handle gets the recipient list, required
 * TLS, the login when there is one, and one limit for connecting and for the whole transfer. The
 * message is streamed from memory through OnRead. Failures before the transfer starts return
 * kMailNoTransfer, and a failed transfer returns its CURLcode with curl's words.
 */
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "notify/mail_transfer.h"
#include "platform/http/http_client.h"

namespace korvan {

namespace {

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
  auto* rest = static_cast<std::string_view*>(user);
  // Copies at most size * count bytes from the front of the remaining view and advances it.
  // Returning 0 once the view is empty ends the upload.
  const size_t n = std::min(size * count, rest->size());
  std::memcpy(buffer, rest->data(), n);
  rest->remove_prefix(n);
  return n;
}

}  // namespace

MailTransferResult TransferMail(const MailTransfer& mail) {
  try {
    HttpGlobalInit();  // libcurl's global start, shared with HTTP
  } catch (const HttpError& e) {
    return {MailTransferResult::kMailNoTransfer, e.what()};
  }
  const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  curl_slist* list = nullptr;
  // If an append fails, the whole list is freed and set to null. An empty `to` also leaves the
  // list null, and either case reports that libcurl did not start.
  for (const std::string& to : mail.to) {
    curl_slist* longer = curl_slist_append(list, ("<" + to + ">").c_str());
    if (longer == nullptr) {
      curl_slist_free_all(list);
      list = nullptr;
      break;
    }
    list = longer;
  }
  const std::unique_ptr<curl_slist, void (*)(curl_slist*)> recipients(list, curl_slist_free_all);
  if (curl == nullptr || recipients == nullptr) {
    return {MailTransferResult::kMailNoTransfer, "libcurl did not start"};
  }
  CURL* h = curl.get();
  std::string_view rest = mail.message;
  const std::string from = "<" + mail.from + ">";
  char error[CURL_ERROR_SIZE] = {};
  bool set = true;
  auto opt = [&](CURLoption option, auto value) {
    // The first failing option leaves `set` false. Later options are still set, but the transfer
    // is refused.
    set = set && curl_easy_setopt(h, option, value) == CURLE_OK;
  };
  opt(CURLOPT_URL, mail.url.c_str());
  opt(CURLOPT_NOSIGNAL, 1L);
  opt(CURLOPT_ERRORBUFFER, error);
  // Only smtp and smtps are allowed, so the URL cannot select another protocol.
  opt(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // The proxy variables name web proxies, which do not carry SMTP.
  opt(CURLOPT_NOPROXY, "*");
  if (!mail.user.empty()) {
    opt(CURLOPT_USERNAME, mail.user.c_str());
    opt(CURLOPT_PASSWORD, mail.password.c_str());
  }
  // Never the login in clear: without STARTTLS the transfer stops first.
  opt(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  if (!mail.ca_file.empty()) opt(CURLOPT_CAINFO, mail.ca_file.c_str());
  opt(CURLOPT_MAIL_FROM, from.c_str());
  opt(CURLOPT_MAIL_RCPT, recipients.get());
  opt(CURLOPT_UPLOAD, 1L);
  opt(CURLOPT_READFUNCTION, OnRead);
  opt(CURLOPT_READDATA, &rest);
  opt(CURLOPT_CONNECTTIMEOUT_MS, mail.limit_ms);
  opt(CURLOPT_TIMEOUT_MS, mail.limit_ms);
  if (!set) return {MailTransferResult::kMailNoTransfer, "this libcurl lacks an SMTP option"};
  const CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_OK) return {};
  // The error buffer's specific text is preferred to the generic words for the code.
  return {static_cast<int>(rc), error[0] != '\0' ? error : curl_easy_strerror(rc)};
}

}  // namespace korvan
