// Fingerprints of result blocks, to tell a later result page that repeats
// page 1 (what some engines answer a client they take for a robot) from a
// page of its own. A block's fingerprint is a hash of its visible text (what
// stands outside tags, runs of blanks made one), so that addresses that
// differ from request to request, such as click-tracking links, do not
// count.
//
// Pure and thread-safe.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace korvan {

// The fingerprint of a block, read from at most its first 8 KiB; 0 for a
// block without visible text.
std::uint64_t BlockFingerprint(std::string_view block);

// Whether a later page's blocks are those of page 1: each page has two
// fingerprints or more, and at least four in five of the later page's are
// among page 1's.
bool RepeatsFirstPage(const std::vector<std::uint64_t>& first_page,
                      const std::vector<std::uint64_t>& later_page);

}  // namespace korvan
