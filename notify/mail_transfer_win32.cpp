// The curl.exe of %SystemRoot%\System32 (Windows 10 and later), started
// with "-q -K -": its options come on its standard input, the message from
// a temporary file that is removed afterwards.
#include <windows.h>

#include <vector>

#include "notify/mail_transfer.h"
#include "platform/sys/wide_text.h"
#include "platform/sys/win32_system.h"

namespace korvan {

namespace {

using win32::Handle;

// Beyond the limit curl.exe is given itself, before it is ended.
constexpr DWORD kGraceMs = 5000;

MailTransferResult NotStarted(std::string detail) {
  return {MailTransferResult::kMailNoTransfer, std::move(detail)};
}

bool IsAscii(std::wstring_view text) {
  for (const wchar_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The message's file name as curl.exe reads it from its config: the file
// name in bytes. A name of ASCII reads the same whichever code page curl.exe
// takes it in; else its short (8.3) form, else the ANSI code page's bytes.
std::string NameForCurl(const std::wstring& path) {
  if (IsAscii(path)) return Utf8FromWide(path);
  wchar_t short_path[MAX_PATH];
  const DWORD n = GetShortPathNameW(path.c_str(), short_path, MAX_PATH);
  if (n > 0 && n < MAX_PATH && IsAscii(std::wstring_view(short_path, n))) {
    return Utf8FromWide(std::wstring_view(short_path, n));
  }
  const int size = WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string ansi(size > 0 ? size : 0, '\0');
  WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), ansi.data(), size,
                      nullptr, nullptr);
  return ansi;
}

// A temporary file holding `bytes`, removed when the object goes.
class TempMessageFile {
 public:
  explicit TempMessageFile(const std::string& bytes) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH || GetTempFileNameW(folder, L"kvn", 0, name) == 0) return;
    path_ = name;
    Handle file(CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY, nullptr));
    DWORD written = 0;
    ok_ =
        file.valid() &&
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
  }
  TempMessageFile(const TempMessageFile&) = delete;
  TempMessageFile& operator=(const TempMessageFile&) = delete;
  ~TempMessageFile() {
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }
  bool ok() const { return ok_; }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  bool ok_ = false;
};

// A pipe whose end `child_end` (0 read, 1 write) alone is inherited.
bool MakePipe(Handle (&ends)[2], int child_end) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 65536)) return false;
  ends[0] = Handle(read);
  ends[1] = Handle(write);
  return SetHandleInformation(ends[1 - child_end].get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

// The last line curl.exe wrote, without its "curl: (N) " head.
std::string CurlWords(std::string output) {
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  output.erase(0, output.find_last_of('\n') + 1);
  if (output.starts_with("curl: (")) output.erase(0, output.find(") ") + 2);
  return output;
}

}  // namespace

MailTransferResult TransferMail(const MailTransfer& mail) {
  wchar_t system_folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system_folder, MAX_PATH);
  const std::wstring curl =
      std::wstring(system_folder, length < MAX_PATH ? length : 0) + L"\\curl.exe";
  if (length == 0 || GetFileAttributesW(curl.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return NotStarted("本机没有 curl.exe，无法发送邮件（需要 Windows 10 或更新版本）");
  }
  const TempMessageFile message(mail.message);
  if (!message.ok()) {
    return NotStarted("无法写下邮件的临时文件：" + win32::SystemErrorText(GetLastError()));
  }
  Handle input[2];
  Handle output[2];
  if (!MakePipe(input, 0) || !MakePipe(output, 1)) {
    return NotStarted("无法为 curl.exe 建立管道：" + win32::SystemErrorText(GetLastError()));
  }
  // Only the two pipe ends go to curl.exe, whatever else is inheritable.
  HANDLE inherited[] = {input[0].get(), output[1].get()};
  SIZE_T attributes_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attributes_size);
  std::vector<BYTE> attributes_memory(attributes_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_memory.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &attributes_size)) {
    return NotStarted("无法启动 curl.exe：" + win32::SystemErrorText(GetLastError()));
  }
  UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                            sizeof inherited, nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input[0].get();
  startup.StartupInfo.hStdOutput = output[1].get();
  startup.StartupInfo.hStdError = output[1].get();
  startup.lpAttributeList = attributes;
  std::wstring command_line = L"curl.exe -q -K -";
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(curl.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                      nullptr, &startup.StartupInfo, &info);
  const DWORD start_error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (!started) return NotStarted("无法启动 curl.exe：" + win32::SystemErrorText(start_error));
  const Handle process(info.hProcess);
  CloseHandle(info.hThread);
  input[0].Close();  // curl.exe holds its ends now
  output[1].Close();

  const std::string config = CurlMailConfig(mail, NameForCurl(message.path()));
  DWORD written = 0;
  WriteFile(input[1].get(), config.data(), static_cast<DWORD>(config.size()), &written, nullptr);
  input[1].Close();  // the end of the config

  if (WaitForSingleObject(process.get(), static_cast<DWORD>(mail.limit_ms) + kGraceMs) !=
      WAIT_OBJECT_0) {
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), kGraceMs);
    return {28, "curl.exe did not end in time"};
  }
  DWORD exit_code = 1;
  GetExitCodeProcess(process.get(), &exit_code);
  std::string words;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(output[0].get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    words.append(buffer, read);
  }
  if (exit_code == 0) return {};
  return {static_cast<int>(exit_code), CurlWords(std::move(words))};
}

}  // namespace korvan
