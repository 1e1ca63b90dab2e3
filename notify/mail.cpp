/*
 * Turns the notice settings into an SMTP transfer and a finished message, hands them to
 * TransferMail, and turns its result into one line for the user. PlanMail checks and splits the
 * server text, the login and the recipients. SendMail then composes the message from the plan's
 * sender and recipients with ComposeMail, sets the time limit, transfers it, and maps a failing
 * curl code to words with FailureText. CurlMailConfig renders the same transfer as a curl config
 * text for the command-line program.
 */
#include "notify/mail.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "platform/crypto/base64.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

// 39 bytes make an encoded word of 64 characters (52 of base64, 12 for
// "=?UTF-8?B?" and "?="): with "Subject: " before it a line stays within 76.
constexpr std::size_t kEncodedWordBytes = 39;
// Passed to Base64Encode as the body's line length, the MIME limit of 76 characters.
constexpr std::size_t kBodyLineLength = 76;
constexpr int kSecurePort = 465;

// An address that can stand in a header and an SMTP command as it is.
bool IsPlainAddress(std::string_view address) {
  if (address.find('@') == std::string_view::npos) return false;
  for (const char c : address) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= ' ' || b == 0x7F || c == '<' || c == '>' || c == ',' || c == ';' || c == '"') {
      return false;
    }
  }
  return true;
}

// `subject` as RFC 2047 encoded words, one per line after the first, each
// ending on a whole UTF-8 character.
std::string EncodedWords(std::string_view subject) {
  std::string out;
  while (!subject.empty()) {
    // The cut starts at min(size, 39) and backs up while the byte at the cut is a UTF-8
    // continuation byte (10xxxxxx). If a 3-byte character fills bytes 37 to 39, the cut moves from
    // 39 to 37, and the word takes 37 bytes.
    std::size_t end = subject.size() < kEncodedWordBytes ? subject.size() : kEncodedWordBytes;
    while (end < subject.size() && end > 0 &&
           (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80) {
      --end;
    }
    // Only continuation bytes in the first 39 (malformed UTF-8) bring the cut to 0; the plain cut
    // is then used, so the loop still advances.
    if (end == 0) end = subject.size() < kEncodedWordBytes ? subject.size() : kEncodedWordBytes;
    // CR LF and a space fold the header, so each further word continues the Subject line.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64Encode(subject.substr(0, end)) + "?=";
    subject.remove_prefix(end);
  }
  return out;
}

// The text with every line ending as CR LF, the form a text body is encoded
// in.
std::string CanonicalLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR goes before each LF that has none, while a lone CR is left alone: "a\nb\r\nc" becomes
    // "a\r\nb\r\nc".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// A value for a curl config line: quoted, with backslash, quote and the
// line-breaking bytes escaped.
std::string ConfigQuoted(std::string_view text) {
  // With the escapes, a password or address holding a quote or a line break stays one value and
  // cannot end the line or start another option.
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

std::string Seconds(long ms) {
  char text[32];
  // 15250 ms gives "15.250".
  std::snprintf(text, sizeof text, "%ld.%03ld", ms / 1000, ms % 1000);
  return text;
}

// The line of a failed transfer: what curl's code means to a user, with
// curl's own words.
std::string FailureText(const MailTransferResult& result, const MailPlan& plan) {
  std::string why;
  switch (result.curl_code) {
    // This detail is already the whole explanation, so no curl wording is added.
    case MailTransferResult::kMailNoTransfer:
      return result.detail;
    case 6:  // CURLE_COULDNT_RESOLVE_HOST
      why = "找不到邮件服务器 " + plan.host;
      break;
    case 7:  // CURLE_COULDNT_CONNECT
      why = "连不上邮件服务器 " + plan.host;
      break;
    case 28:  // CURLE_OPERATION_TIMEDOUT
      // The limit is shown in whole seconds, truncated: 1500 ms shows as 1.
      why = "邮件服务器 " + plan.host + " 在 " + std::to_string(plan.transfer.limit_ms / 1000) +
            " 秒内没有收下邮件";
      break;
    case 35:  // CURLE_SSL_CONNECT_ERROR
    case 60:  // CURLE_PEER_FAILED_VERIFICATION
      why = "与邮件服务器 " + plan.host + " 的加密连接没有建立";
      break;
    case 64:  // CURLE_USE_SSL_FAILED
      why = "邮件服务器 " + plan.host +
            " 没有接受加密连接（STARTTLS），密码不能明文发送，邮件没有发出；"
            "请改用服务器的 smtps://主机:465，或请管理员开启 STARTTLS";
      break;
    case 67:  // CURLE_LOGIN_DENIED
      why = "邮件服务器拒绝了登录，请检查 用户 和 密码（QQ 邮箱、163 邮箱的密码要填授权码）";
      break;
    default:
      why = "邮件服务器 " + plan.host + " 没有收下邮件";
      break;
  }
  // curl's own words, when there are any, follow in full-width parentheses.
  return result.detail.empty() ? why : why + "（" + result.detail + "）";
}

}  // namespace

MailPlan PlanMail(const TNotifySettings& settings) {
  MailPlan plan;
  std::string_view server = TrimBlanks(settings.MailServer);
  bool secure = false;
  const std::string lower = LowerAscii(server);
  // The scheme is matched on a lowered copy, but the prefix is removed from the trimmed text
  // itself, which has the same length. Any other scheme is refused.
  if (lower.starts_with("smtps://")) {
    secure = true;
    server.remove_prefix(8);
  } else if (lower.starts_with("smtp://")) {
    server.remove_prefix(7);
  } else if (lower.find("://") != std::string::npos) {
    plan.error = "邮件服务器 应写作 smtps://主机:端口 或 smtp://主机:端口";
    return plan;
  }
  while (server.ends_with('/')) server.remove_suffix(1);
  if (server.find('@') != std::string_view::npos) {  // never shown: it may hold the password
    plan.error = "邮件服务器 中不要写用户名和密码，请分别填在 用户 和 密码 中";
    return plan;
  }
  // The host is everything before the last colon. Without a colon, npos makes the host the whole
  // text and leaves the port at 0.
  const std::size_t colon = server.rfind(':');
  plan.host = server.substr(0, colon);
  int port = 0;
  if (colon != std::string_view::npos) {
    const std::string_view digits = server.substr(colon + 1);
    // At most five digits keep stoi from overflowing. "99999" passes this check and is refused by
    // the range test, and an empty port after the colon is refused too.
    const bool number = !digits.empty() && digits.size() <= 5 &&
                        digits.find_first_not_of("0123456789") == std::string_view::npos;
    port = number ? std::stoi(std::string(digits)) : 0;
    if (port < 1 || port > 65535) {
      plan.error = "邮件服务器 的端口 " + std::string(digits) + " 不是 1 到 65535 的数";
      return plan;
    }
  }
  // A host that is empty or holds a path, query, fragment, login or space character is refused.
  // The message differs when the setting was left empty.
  if (plan.host.empty() || plan.host.find_first_of("/?#@ ") != std::string::npos) {
    plan.error = settings.MailServer.empty()
                     ? "没有填 邮件服务器"
                     : "邮件服务器 应写作 smtps://主机:端口 或 smtp://主机:端口";
    return plan;
  }
  if (port == kSecurePort) secure = true;
  if (settings.MailTo.empty()) {
    plan.error = "没有填 收件人";
    return plan;
  }
  // MailUser serves as the login, the From header and the envelope sender, so it must be a plain
  // address.
  if (!IsPlainAddress(settings.MailUser)) {
    plan.error = "用户 应是发信的邮箱地址（如 12345@qq.com）";
    return plan;
  }
  for (const std::string& to : settings.MailTo) {
    if (!IsPlainAddress(to)) {
      plan.error = "收件人 " + to + " 不是邮箱地址";
      return plan;
    }
  }
  MailTransfer& transfer = plan.transfer;
  transfer.url = (secure ? "smtps://" : "smtp://") + std::string(server);
  transfer.user = settings.MailUser;
  transfer.password = settings.MailPassword;
  transfer.from = settings.MailUser;
  transfer.to = settings.MailTo;
  return plan;
}

// Times are floored to whole days, so times before 1970 still get the right date. The remainder
// gives the time of day, and c_encoding counts Sunday as 0 to match kDays. For example, 0 gives
// "Thu, 01 Jan 1970 00:00:00 +0000".
std::string MailDate(std::int64_t unix_seconds) {
  using namespace std::chrono;
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const sys_seconds time{seconds{unix_seconds}};
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d +0000",
                kDays[weekday{day}.c_encoding()], static_cast<unsigned>(date.day()),
                kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

std::string ComposeMail(std::string_view from, const std::vector<std::string>& to,
                        std::string_view subject, std::string_view text, std::int64_t now_seconds,
                        std::string_view unique) {
  // This expects `from` to hold an '@', as PlanMail checks. Without one, npos + 1 is 0 and the
  // whole address would be taken as the domain.
  const std::string_view domain = from.substr(from.find('@') + 1);
  std::string message;
  message += "Date: " + MailDate(now_seconds) + "\r\n";
  message += "From: " + std::string(from) + "\r\n";
  message += "To: " + Joined(to, ", ") + "\r\n";
  message += "Subject: " + EncodedWords(subject) + "\r\n";
  message += "Message-ID: <" + std::to_string(now_seconds) + "." + std::string(unique) + "@" +
             std::string(domain) + ">\r\n";
  message += "MIME-Version: 1.0\r\n";
  message += "Content-Type: text/plain; charset=UTF-8\r\n";
  message += "Content-Transfer-Encoding: base64\r\n";
  message += "\r\n";
  // Line ends are made CR LF before encoding, so the decoded body has the canonical text form.
  message += Base64Encode(CanonicalLines(text), kBodyLineLength);
  return message;
}

std::string CurlMailConfig(const MailTransfer& mail, std::string_view message_path) {
  std::string config;
  auto line = [&](std::string_view name, std::string_view value) {
    // Each option becomes one line of the form name = "value".
    config += std::string(name) + " = " + ConfigQuoted(value) + "\n";
  };
  line("url", mail.url);
  // The login goes as "user:password" and is left out when there is no user.
  if (!mail.user.empty()) line("user", mail.user + ":" + mail.password);
  line("mail-from", "<" + mail.from + ">");
  for (const std::string& to : mail.to) line("mail-rcpt", "<" + to + ">");
  line("upload-file", message_path);
  // The proxy variables name web proxies, which do not carry SMTP.
  line("noproxy", "*");
  line("connect-timeout", Seconds(mail.limit_ms));
  line("max-time", Seconds(mail.limit_ms));
  // Never the login in clear: without STARTTLS the transfer stops first.
  config += "ssl-reqd\n";
  if (!mail.ca_file.empty()) line("cacert", mail.ca_file);
  // These remove the progress meter but keep curl's error line on its output, where CurlWords
  // reads it.
  config += "silent\nshow-error\n";
  return config;
}

std::string SendMail(const TNotifySettings& settings, std::string_view subject,
                     std::string_view text, long limit_ms) {
  MailPlan plan = PlanMail(settings);
  // A plan error returns before any message is made or anything is sent.
  if (!plan.error.empty()) return plan.error;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  std::random_device random;
  char unique[24];
  // Two 32-bit random values give 16 hex digits for the Message-ID.
  std::snprintf(unique, sizeof unique, "%08x%08x", random(), random());
  plan.transfer.message =
      ComposeMail(plan.transfer.from, plan.transfer.to, subject, text, now, unique);
  // The limit is at least one second: 200 ms becomes 1000.
  plan.transfer.limit_ms = limit_ms < 1000 ? 1000 : limit_ms;
  const MailTransferResult result = TransferMail(plan.transfer);
  return result.curl_code == 0 ? std::string() : FailureText(result, plan);
}

}  // namespace korvan
