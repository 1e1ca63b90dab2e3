#include "platform/browser/browser_profiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/browser/browser_client.h"
#include "platform/browser/browser_process.h"
#include "platform/browser/profile_lock.h"
#include "platform/sys/wide_text.h"

namespace korvan {

namespace {

namespace fs = std::filesystem;

// The bytes of the files below `folder`; links are not followed.
std::uintmax_t FolderBytes(const fs::path& folder) {
  std::uintmax_t bytes = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (it->is_symlink(entry_ec) || !it->is_regular_file(entry_ec)) continue;
    const std::uintmax_t size = it->file_size(entry_ec);
    if (!entry_ec) bytes += size;
  }
  return bytes;
}

// When the browser last wrote the profile: the newest of the folder and the
// entries directly in it (its "Local State" is written at every close).
fs::file_time_type LastWritten(const fs::path& folder) {
  std::error_code ec;
  fs::file_time_type newest = fs::last_write_time(folder, ec);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    std::error_code entry_ec;
    const fs::file_time_type written = entry.last_write_time(entry_ec);
    if (!entry_ec && written > newest) newest = written;
  }
  return newest;
}

// Removes the profile under its lock: a korvan that holds the lock uses it.
bool RemoveProfile(const fs::path& profile) {
  ProfileLock lock;
  if (!lock.TryLock(profile)) return false;
  std::error_code ec;
  fs::remove_all(profile, ec);
  lock.UnlockAndRemove();
  return !ec;
}

}  // namespace

void RemoveStaleBrowserProfiles() {
  const std::string prefix = kBrowserProfilePrefix;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(BrowserTempFolder(), ec)) {
    const std::string name = Utf8OfPath(entry.path().filename());
    if (name.rfind(prefix, 0) != 0) continue;
    // korvan's own folders are left alone: it runs.
    const unsigned long pid = std::strtoul(name.c_str() + prefix.size(), nullptr, 10);
    if (pid == 0 || !ProcessGone(pid)) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

std::filesystem::path SetProfileAside(const std::filesystem::path& profile) {
  for (int n = 1; n < 1000; ++n) {
    std::filesystem::path aside = profile;
    aside += ".damaged-" + std::to_string(n);
    std::error_code ec;
    if (std::filesystem::exists(aside, ec) || ec) continue;
    std::filesystem::rename(profile, aside, ec);
    return ec ? std::filesystem::path() : aside;
  }
  return {};
}

std::vector<std::string> PruneKeptProfiles(
    const fs::path& folder, const std::function<KeptProfileKind(const std::string& name)>& kind_of,
    std::uintmax_t cap_bytes) {
  struct Profile {
    fs::path path;
    std::string name;
    KeptProfileKind kind;
  };
  std::vector<Profile> profiles;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    std::error_code entry_ec;
    if (entry.is_symlink(entry_ec) || !entry.is_directory(entry_ec)) continue;
    std::string name = Utf8OfPath(entry.path().filename());
    const KeptProfileKind kind = kind_of(name);
    if (kind != KeptProfileKind::kOther) profiles.push_back({entry.path(), std::move(name), kind});
  }

  std::vector<std::string> removed;
  struct Wanted {
    const Profile* profile;
    std::uintmax_t bytes;
    fs::file_time_type written;
  };
  std::vector<Wanted> wanted;
  std::uintmax_t total = 0;
  for (const Profile& profile : profiles) {
    if (profile.kind == KeptProfileKind::kUnwanted) {
      if (RemoveProfile(profile.path)) removed.push_back(profile.name);
    } else {
      wanted.push_back({&profile, FolderBytes(profile.path), LastWritten(profile.path)});
      total += wanted.back().bytes;
    }
  }
  std::sort(wanted.begin(), wanted.end(),
            [](const Wanted& a, const Wanted& b) { return a.written < b.written; });
  for (const Wanted& profile : wanted) {
    if (total <= cap_bytes) break;
    if (!RemoveProfile(profile.profile->path)) continue;
    total -= profile.bytes;
    removed.push_back(profile.profile->name);
  }
  return removed;
}

}  // namespace korvan
