// Opening a WinHTTP request, shared by the GET of the server component and
// by PostJson. Windows only; thread-safe (each thread has its sessions).
#pragma once

#include <windows.h>
// WinHTTP after windows.h, which it builds on.
#include <winhttp.h>

#include <optional>
#include <string>

#include "platform/http/http_transfer_win32.h"

namespace korvan {

using WinHttpHandleWin32 = InternetHandleWin32<WinHttpCloseHandle>;

struct WinHttpOpenedWin32 {
  WinHttpHandleWin32 connection;
  WinHttpHandleWin32 request;  // closed before the connection (members end in reverse)
  // The proxy's user and password (empty: none), for its 407.
  std::wstring proxy_user;
  std::wstring proxy_password;
};

// Opens a request of `verb` to the absolute address `url` on the calling
// thread's session for `proxy` (see ProxyChoiceForWin32; unset: the proxy
// variables), with WinHTTP's own redirects and cookies off. Null when it is open;
// else the step that failed ("cannot connect"), with its code in
// GetLastError().
const char* OpenWinHttpRequestWin32(const std::string& url, const wchar_t* verb,
                                    WinHttpOpenedWin32& opened,
                                    const std::optional<std::string>& proxy = std::nullopt);

}  // namespace korvan
