// The system layer of e-mail: handing one finished message to an SMTP
// server with a login. POSIX: libcurl's SMTP. Windows (no libcurl there):
// the curl.exe of Windows 10 and later, given its options as a config on
// its standard input so that the password is on no command line.
// Thread-safe; never throws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvan {

struct MailTransfer {
  // "smtps://host[:port]": TLS from the start; "smtp://host[:port]": the
  // server must take STARTTLS before anything else is sent, the login
  // above all; a server that offers neither gets no login and no message.
  std::string url;
  std::string ca_file;  // the authorities to trust; empty: the system's
  std::string user;     // no login when empty
  std::string password;
  std::string from;             // envelope sender
  std::vector<std::string> to;  // envelope recipients
  std::string message;          // the whole message, CR LF line ends
  long limit_ms = 0;            // everything, connecting included
};

// How a transfer ended: the curl error code (0: the server took the
// message; kMailNoTransfer: it did not start) and the words that came with
// it, in English.
struct MailTransferResult {
  static constexpr int kMailNoTransfer = -1;
  int curl_code = 0;
  std::string detail;
};

MailTransferResult TransferMail(const MailTransfer& mail);

// The options of curl's command-line program for `mail`, as a config text
// ("curl -K -"), with the message read from the file `message_path`.
std::string CurlMailConfig(const MailTransfer& mail, std::string_view message_path);

}  // namespace korvan
