// The reading of one fetched result page by the engine's definition: the
// result blocks its ExtractSpec cuts out, those that hold its Host, the
// ranks they take; and whether a page that asks for scripts is the engine's
// refusal.
//
// Pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engines/engine.h"

namespace korvan {

// What the analysis of one fetched page found.
enum TPageVerdict : std::uint8_t {
  pvHostFound,     // the host stands in at least one result block
  pvHostNotFound,  // result blocks, none of them with the host
  pvNothingRead,   // the start piece, but no block could be read below it
  pvNoResultPage,  // unusable extraction spec, or no start piece on the page
                   // (a block, consent or changed page): the query failed
};

// What the walk over one fetched page found, before anything is recorded.
struct TPageReading {
  TPageVerdict Verdict = pvNoResultPage;
  std::vector<int> Hits;  // positions (from 0) of the blocks with the host
  // The real target of the first block with the host (reading/link_target.h
  // ResultAddress); empty when that block gives none.
  std::string FirstHitAddress;
  std::int64_t FirstRank = 1;               // the rank of the block at position 0
  std::vector<std::uint64_t> Fingerprints;  // one per block, when asked for
  int Blocks = 0;                           // blocks read, up to where the walk ended
  // For each host of the generic reading, when asked for: the positions of
  // the blocks that hold it, in order.
  std::vector<std::vector<int>> GenericBlocks;
};

// Cuts a fetched (lower-cased) page into result blocks with the engine's
// ExtractSpec and looks for its Host in every block; with stop_at_first
// the first hit ends the search. With `fingerprints` every block's
// fingerprint is taken too, so that the walk then reads the whole page;
// with `generic_hosts` (the generic reading's) the walk reads the whole
// page too, noting the blocks that hold each, for the cross-check.
TPageReading ReadPage(const TTheardParam& engine, std::string_view page, bool stop_at_first,
                      int page_no, bool fingerprints,
                      const std::vector<std::string>* generic_hosts = nullptr);

// Whether the page holds a sign of a page that asks for scripts (脚本页面=,
// the engine's or every engine's).
bool AsksForScripts(const TTheardParam& engine, std::string_view page);

// Whether a fetched (lower-cased) page holds a sign of a page that asks
// for scripts and neither the definition nor the generic reading reads a
// result from it: the page an engine gives a client it suspects in place of
// its results (Google's page for clients without JavaScript).
bool IsScriptRefusal(const TTheardParam& engine, std::string_view page);

}  // namespace korvan
