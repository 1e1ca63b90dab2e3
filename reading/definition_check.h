// The cross-check of an engine's definition against the generic reading
// (reading/generic_results.h) on every page the definition reads. A
// definition that reads other blocks than the page's results has gone stale:
// the engine changed its page. One page alone may be a layout the engine
// tries on part of its traffic, so an engine is named only when two or more
// of its pages of a run disagree (query/definition_tally.h); the
// definition's ranks are written all the same.
//
// Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reading/generic_results.h"

namespace korvan {

enum TDefinitionCheck : std::uint8_t {
  dcNoOpinion,  // the generic reading found fewer than kCheckedRecords records with a host
  dcAgrees,
  dcDisagrees,
};

inline constexpr int kCheckedRecords = 3;
// The records compared at most (the first ones), which bounds the blocks
// noted for their hosts (GenericBlocks) on a page of thousands; the search
// of the hosts reads each block once however many there are.
inline constexpr std::size_t kMostCheckedRecords = 100;

// `generic_hosts` are the generic reading's hosts in page order;
// `blocks[i]` the positions of the blocks of the definition that hold
// generic_hosts[i], in order. A record is read when it can have a block of
// its own, in the records' order (the longest such chain): the page
// disagrees when the definition reads none of the records, or under 60% of
// them (which covers orders that share less than half).
//
// With `places` (GenericPlaces, for an engine that gives its cards no rank)
// the places are compared too: the page disagrees when most of the records
// the definition reads stand in none of their blocks at the generic
// reading's place, as when a definition counts the engine's cards ahead of
// the results and every rank is shifted, though the order agrees.
// `first_place` is the place of the definition's block 0 on the page.
// REQUIRES: blocks.size() == generic_hosts.size()
TDefinitionCheck CheckDefinition(const std::vector<std::string>& generic_hosts,
                                 const std::vector<std::vector<int>>& blocks,
                                 const std::vector<TGenericPlace>* places = nullptr,
                                 int first_place = 0);

}  // namespace korvan
