#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include "platform/sys/codepage.h"
#include "platform/sys/open_page.h"
#include "platform/sys/wide_text.h"

namespace korvan {

namespace {

void ShellOpen(const std::string& utf8) {
  const std::wstring target = WideFromUtf8(utf8);
  // The shell may hand the address to a COM handler; it wants COM on the
  // calling thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace

void OpenPage(const std::string& address) {
  if (IsOpenableAddress(address)) ShellOpen(Cp936ToUtf8(address));
}

void OpenLocalPage(const std::string& path) {
  if (IsOpenableLocalPage(path)) ShellOpen(path);
}

}  // namespace korvan
