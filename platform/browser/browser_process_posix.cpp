#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/browser/browser_client.h"
#include "platform/browser/browser_process.h"

namespace korvan {

namespace {

namespace fs = std::filesystem;

// The guard: reads the process groups to end (the browser's, its virtual
// display's) from its first line, waits until korvan's end of the pipe
// closes (korvan ended, however), then kills the groups and removes the
// temporary profile folder given as $1 (none for a kept profile).
constexpr const char* kGuardScript =
    "read -r groups; while read -r _; do :; done; "
    "for g in $groups; do kill -s KILL -- \"-$g\" 2>/dev/null; done; "
    "[ -n \"$1\" ] && rm -rf -- \"$1\"";

// Runs `fork_child` on one thread that lives as long as the process. A
// child's parent-death signal fires when the thread that forked it ends, not
// the process, and query workers end with every worksheet while their
// engine's browser is kept.
pid_t ForkOnLauncherThread(std::function<pid_t()> fork_child) {
  struct Launcher {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<pid_t()>*> jobs;
  };
  static Launcher* launcher = [] {
    auto* l = new Launcher();  // never freed: the thread may run at exit
    std::thread([l] {
      for (;;) {
        std::unique_lock<std::mutex> lock(l->mutex);
        l->wake.wait(lock, [l] { return !l->jobs.empty(); });
        std::packaged_task<pid_t()>* job = l->jobs.front();
        l->jobs.pop_front();
        lock.unlock();
        (*job)();
      }
    }).detach();
    return l;
  }();
  std::packaged_task<pid_t()> job(std::move(fork_child));
  std::future<pid_t> result = job.get_future();
  {
    std::lock_guard<std::mutex> lock(launcher->mutex);
    launcher->jobs.push_back(&job);
  }
  launcher->wake.notify_one();
  return result.get();
}

// In a forked child, before exec: only async-signal-safe calls. Standard
// input is `input` (or /dev/null), standard output and error go to
// /dev/null, `protocol` becomes descriptors 3 and 4 (the browser reads its
// commands from 3 and writes to 4), every other descriptor is closed and the
// signal mask is cleared. The callers moved `input` and `protocol` to 10 or
// above, out of the way of the descriptors set here.
void ChildDescriptors(int input, int protocol) {
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) null_fd = fcntl(null_fd, F_DUPFD, 10);
  dup2(input >= 0 ? input : null_fd, 0);
  dup2(null_fd, 1);
  dup2(null_fd, 2);
  unsigned first_closed = 3;
  if (protocol >= 0) {
    dup2(protocol, 3);
    dup2(protocol, 4);
    first_closed = 5;
  }
  close_range(first_closed, ~0U, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The POSIX side of a running browser.
struct PosixProcess {
  pid_t pid = 0;      // also the id of its process group; 0: not running
  int pipe_fd = -1;   // our end of the protocol pipe (a socket)
  int guard_fd = -1;  // write end of the guard's pipe; closing it ends the guard
  pid_t guard_pid = 0;
  pid_t display_pid = 0;  // its virtual display (own process group), 0: none
  bool reaped = false;    // the browser's exit status has been collected
  std::string profile;    // the temporary profile folder, removed at the end; empty: kept
};

// The guard, in a session of its own so that a terminal's signals to
// korvan's group leave it running. Sets its pipe's write end and its pid.
void StartGuard(PosixProcess& process) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const std::string& profile = process.profile;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ChildDescriptors(fcntl(fds[0], F_DUPFD, 10), -1);
    execl("/bin/sh", "sh", "-c", kGuardScript, "korvan-browser-guard", profile.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    return;
  }
  process.guard_fd = fds[1];
  process.guard_pid = pid;
}

std::vector<std::string> BrowserArguments(const std::string& executable, const std::string& profile,
                                          bool visible, const std::string& proxy) {
  std::vector<std::string> args = {executable};
  for (std::string& s : CommonBrowserSwitches(profile, proxy)) args.push_back(std::move(s));
  // The full browser needs to be told; the headless shell has no window.
  if (!visible && fs::path(executable).filename() != "chromium-headless-shell") {
    args.push_back("--headless");
  }
  if (geteuid() == 0) args.push_back("--no-sandbox");  // its sandbox refuses root
  args.push_back("about:blank");
  return args;
}

// korvan's environment, with DISPLAY set to `display` when that is given.
std::vector<std::string> ChildEnvironment(const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!display.empty() && std::strncmp(*e, "DISPLAY=", 8) == 0) continue;
    env.emplace_back(*e);
  }
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  return env;
}

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& t : texts) pointers.push_back(const_cast<char*>(t.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Starts `args` in a process group of its own that gets SIGKILL when korvan
// ends; `protocol`, when given, becomes its descriptors 3 and 4.
pid_t ForkGroupLeader(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      int protocol) {
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  const pid_t parent = getpid();
  return ForkOnLauncherThread([&argv, &envp, protocol, parent] {
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);  // korvan ended before the line above
      ChildDescriptors(-1, protocol >= 0 ? fcntl(protocol, F_DUPFD, 10) : -1);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (pid > 0) setpgid(pid, pid);  // either side may win the race
    return pid;
  });
}

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr int kDisplayStartMs = 10000;

// Starts a virtual display on the first free display number: Xvfb writes
// the number it took to descriptor 3 (-displayfd). Sets `display` (":N").
bool StartVirtualDisplay(PosixProcess& process, std::string& display, std::string& error) {
  if (access(kXvfb, X_OK) != 0) {
    error = "no display for a visible browser, and no Xvfb (the package xvfb) to make one";
    return false;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("cannot open a pipe for Xvfb: ") + std::strerror(errno);
    return false;
  }
  process.display_pid =
      ForkGroupLeader({kXvfb, "-displayfd", "3", "-screen", "0", "1366x768x24", "-nolisten", "tcp"},
                      ChildEnvironment(""), fds[1]);
  close(fds[1]);
  std::string number;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisplayStartMs);
  char c = 0;
  while (process.display_pid > 0 && std::chrono::steady_clock::now() < deadline) {
    struct pollfd wait {
      fds[0], POLLIN, 0
    };
    if (poll(&wait, 1, 100) <= 0) continue;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    error = "the virtual display (Xvfb) did not start";
    return false;
  }
  display = ":" + number;
  return true;
}

// Ends the browser and everything it started, removes its profile folder
// and releases the descriptors; the record is empty afterwards.
void EndProcess(PosixProcess& process) {
  if (process.pid > 0) {
    kill(-process.pid, SIGKILL);
    kill(process.pid, SIGKILL);
    if (!process.reaped) waitpid(process.pid, nullptr, 0);
  }
  if (process.display_pid > 0) {
    kill(-process.display_pid, SIGKILL);
    waitpid(process.display_pid, nullptr, 0);
  }
  if (process.pipe_fd >= 0) close(process.pipe_fd);
  if (!process.profile.empty()) {
    std::error_code ignored;
    fs::remove_all(process.profile, ignored);
  }
  if (process.guard_fd >= 0) close(process.guard_fd);
  // The guard ends at once now that its pipe is closed and the folder is
  // gone; it is reaped unless it takes unusually long.
  for (int i = 0; process.guard_pid > 0 && i < 100; ++i) {
    if (waitpid(process.guard_pid, nullptr, WNOHANG) != 0) break;
    usleep(10000);
  }
  process = PosixProcess{};
}

class RunningBrowser final : public BrowserProcess {
 public:
  explicit RunningBrowser(PosixProcess process)
      : process_(std::move(process)), pipe_(MakeSocketDevToolsPipe(process_.pipe_fd)) {
    process_.pipe_fd = -1;  // owned by pipe_ now
  }
  ~RunningBrowser() override {
    pipe_.reset();
    EndProcess(process_);
  }

  pid_t Pid() const override { return process_.pid; }

  bool Ended() override {
    if (process_.reaped) return true;
    int status = 0;
    if (waitpid(process_.pid, &status, WNOHANG) == process_.pid) process_.reaped = true;
    return process_.reaped;
  }

  DevToolsPipe& Pipe() override { return *pipe_; }

 private:
  PosixProcess process_;
  std::unique_ptr<DevToolsPipe> pipe_;
};

}  // namespace

std::string FindBrowserExecutable(bool visible) {
  // The programs themselves, not the /usr/bin wrappers: the headless
  // shell's wrapper stays as the parent, and the parent-death signal and
  // the process group must reach the browser.
  const char* shell = "/usr/lib/chromium/chromium-headless-shell";
  const char* full = "/usr/lib/chromium/chromium";
  for (const char* path : {visible ? full : shell, visible ? shell : full}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

fs::path BrowserTempFolder() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && dir[0] == '/' ? fs::path(dir) : fs::path("/tmp");
}

bool ProcessGone(unsigned long pid) {
  if (pid > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return true;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::unique_ptr<BrowserProcess> StartBrowserProcess(const std::string& executable,
                                                    const BrowserLaunch& launch,
                                                    std::string& error) {
  PosixProcess process;
  std::string profile = launch.kept_profile.string();
  if (profile.empty()) {
    profile = (BrowserTempFolder() / (kBrowserProfilePrefix + std::to_string(getpid()) + "-XXXXXX"))
                  .string();
    if (mkdtemp(profile.data()) == nullptr) {
      error = "cannot make the browser's profile folder in " + BrowserTempFolder().string() + ": " +
              std::strerror(errno);
      return nullptr;
    }
    process.profile = profile;
  }
  StartGuard(process);
  std::string display;
  const char* session_display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool has_display = (session_display != nullptr && session_display[0] != '\0') ||
                           (wayland != nullptr && wayland[0] != '\0');
  if (launch.visible && !has_display && !StartVirtualDisplay(process, display, error)) {
    EndProcess(process);
    return nullptr;
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error = std::string("cannot open the browser's pipe: ") + std::strerror(errno);
    EndProcess(process);
    return nullptr;
  }
  process.pipe_fd = pair[0];
  process.pid = ForkGroupLeader(BrowserArguments(executable, profile, launch.visible, launch.proxy),
                                ChildEnvironment(display), pair[1]);
  close(pair[1]);
  if (process.pid <= 0) {
    process.pid = 0;
    error = "cannot start " + executable + ": " + std::strerror(errno);
    EndProcess(process);
    return nullptr;
  }
  if (process.guard_fd >= 0) {
    std::string line = std::to_string(process.pid);
    if (process.display_pid > 0) line += " " + std::to_string(process.display_pid);
    line += "\n";
    if (write(process.guard_fd, line.data(), line.size()) < 0) {
      // The guard is gone; the folder is still removed when the browser
      // ends or, after a kill, at the next start.
    }
  }
  return std::make_unique<RunningBrowser>(std::move(process));
}

}  // namespace korvan
