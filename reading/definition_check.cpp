#include "reading/definition_check.h"

#include <algorithm>

namespace korvan {

namespace {

// The longest chain of records that each take a block of their own, the
// blocks rising with the records: a longest increasing subsequence where
// each record offers its blocks, tried from the last so that one record
// never chains with itself.
int OrderedLength(const std::vector<const std::vector<int>*>& blocks) {
  std::vector<int> tails;
  for (const std::vector<int>* offered : blocks) {
    for (auto block = offered->rbegin(); block != offered->rend(); ++block) {
      const auto at = std::lower_bound(tails.begin(), tails.end(), *block);
      if (at == tails.end()) {
        tails.push_back(*block);
      } else {
        *at = *block;
      }
    }
  }
  return static_cast<int>(tails.size());
}

}  // namespace

TDefinitionCheck CheckDefinition(const std::vector<std::string>& generic_hosts,
                                 const std::vector<std::vector<int>>& blocks,
                                 const std::vector<TGenericPlace>* places, int first_place) {
  static const std::vector<int> kNone;
  int records = 0;
  std::vector<const std::vector<int>*> offered;
  for (std::size_t i = 0; i < generic_hosts.size(); ++i) {
    if (generic_hosts[i].empty()) continue;
    ++records;
    offered.push_back(i < blocks.size() ? &blocks[i] : &kNone);
  }
  if (records < kCheckedRecords) return dcNoOpinion;
  if (OrderedLength(offered) * 10 < records * 6) return dcDisagrees;
  if (places == nullptr) return dcAgrees;
  // Only a place behind the generic reading's counts: the definition then
  // ranks blocks that the generic reading takes for no result (the engine's
  // cards). A place ahead of it may be the generic reading's mistake, an item
  // of a card taken for a record. Cards ahead of the results shift the first
  // result already; a record the generic reading missed halfway down does not.
  int read = 0;
  int shifted = 0;
  bool first_shifted = false;
  for (std::size_t i = 0; i < generic_hosts.size() && i < places->size() && i < blocks.size();
       ++i) {
    if (generic_hosts[i].empty() || blocks[i].empty()) continue;
    const bool behind = blocks[i].front() + first_place > (*places)[i].High;
    if (read == 0) first_shifted = behind;
    ++read;
    if (behind) ++shifted;
  }
  return read >= kCheckedRecords && first_shifted && shifted * 2 > read ? dcDisagrees : dcAgrees;
}

}  // namespace korvan
