// The kept browser profiles of one folder (BrowserOptions::kept_profile)
// held within bounds at the end of a run: the profiles the settings no
// longer name are removed, and those they name are capped in total size,
// the least recently used going first. Only folders the caller recognises
// by korvan's own naming are touched, and never a profile a running korvan
// (this one included) holds with its ProfileLock.
//
// Main thread; never throws but std::bad_alloc. Failures to remove are
// left for the next run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace korvan {

enum class KeptProfileKind {
  kOther,     // not korvan's: left alone
  kWanted,    // a profile of the settings: kept while the cap allows
  kUnwanted,  // korvan's, of an engine or proxy no longer in the settings
};

// The total of the wanted profiles: room for a dozen of them at the 32 MB
// disk cache each browser is allowed, with their cookies and storage.
inline constexpr std::uintmax_t kKeptProfilesCapBytes = std::uintmax_t{512} << 20;

// Removes, in `folder`, every profile folder `kind_of` (given the folder's
// UTF-8 name) calls kUnwanted; then, while the kWanted ones take more than
// `cap_bytes` together, the one whose files were written longest ago. A
// removed profile's lock file goes with it. Returns the names removed.
std::vector<std::string> PruneKeptProfiles(
    const std::filesystem::path& folder,
    const std::function<KeptProfileKind(const std::string& name)>& kind_of,
    std::uintmax_t cap_bytes);

}  // namespace korvan
