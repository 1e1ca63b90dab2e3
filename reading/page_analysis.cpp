#include "reading/page_analysis.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/page_signs.h"
#include "engines/run_globals.h"
#include "reading/generic_results.h"
#include "reading/link_target.h"
#include "reading/page_fingerprint.h"
#include "text/block_search.h"
#include "text/html_blocks.h"
#include "text/string_helpers.h"
#include "text/string_list2.h"

namespace korvan {

namespace {

// The five fields of a usable extraction spec, ".." read as empty.
struct ExtractFields {
  std::string opens, closes, start, first;
  int depth = 0;
};

bool SplitExtractSpec(const std::string& spec, ExtractFields& out) {
  TStringList2 parts;
  parts.SetDelimiterStr("|");
  parts.SetDelimitedStr(spec);
  if (parts.Count() != 5) return false;
  for (int i = 0; i < 5; ++i) {
    if (parts[i] == "..") parts[i].clear();
  }
  if (!IsIntStr(parts[4])) return false;
  out.opens = parts[0];
  out.closes = parts[1];
  out.start = parts[2];
  out.first = parts[3];
  out.depth = static_cast<int>(std::strtol(parts[4].c_str(), nullptr, 10));
  return true;
}

}  // namespace

TPageReading ReadPage(const TTheardParam& engine, std::string_view page, bool stop_at_first,
                      int page_no, bool fingerprints,
                      const std::vector<std::string>* generic_hosts) {
  TPageReading reading;
  ExtractFields f;
  if (!SplitExtractSpec(engine.ExtractSpec, f)) return reading;
  if (page_no > 1) f.first.clear();

  // The walk notes the blocks with the host and the flagged block, whose
  // position sets the ranks on page 1; after the first hit of a search that
  // stops there it goes on only until the flagged block is known, or to the
  // end when the blocks' fingerprints are asked for.
  const bool want_flag = !f.first.empty();
  // The engine's host is looked for once the closing highlight tags are
  // removed from a block; the generic reading's hosts, looked for in every
  // block, once every highlight tag is, so that a highlighted part of an
  // address line joins the address again.
  TBlockSearch search({engine.Host}, false);
  std::vector<int>& hits = reading.Hits;
  int flagged = -1;
  int count = 0;
  const auto searching = [&] { return !engine.Host.empty() && !(stop_at_first && !hits.empty()); };
  std::optional<TBlockSearch> probes;
  if (generic_hosts && !generic_hosts->empty()) {
    reading.GenericBlocks.assign(generic_hosts->size(), {});
    probes.emplace(*generic_hosts, true);
  }
  const TExtractOutcome outcome =
      WalkBlocks(page, f.opens, f.closes, f.start, f.first, f.depth, [&](const TBlockView& block) {
        if (block.First) flagged = count;
        // The engine's own cards take no rank and are not searched.
        if (!IsResultBlock(block.Text, engine.Signs)) return true;
        if (searching() && !search.In(block).empty()) {
          if (hits.empty()) reading.FirstHitAddress = ResultAddress(block.Text, engine.Host);
          hits.push_back(count);
        }
        if (fingerprints) reading.Fingerprints.push_back(BlockFingerprint(block.Text));
        if (probes) {
          for (const int k : probes->In(block)) reading.GenericBlocks[k].push_back(count);
        }
        ++count;
        return fingerprints || probes.has_value() || searching() ||
               (!hits.empty() && want_flag && flagged < 0);
      });
  reading.Blocks = count;
  if (outcome == eoNoStartPiece || outcome == eoUnusableSpec) return reading;
  if (count == 0) {
    reading.Verdict = pvNothingRead;
    return reading;
  }

  if (page_no > 1) {
    reading.FirstRank = static_cast<std::int64_t>(page_no - 1) * engine.PerPage + 1;
  } else if (flagged >= 0) {
    reading.FirstRank = 1 - flagged;
  }
  reading.Verdict = hits.empty() ? pvHostNotFound : pvHostFound;
  return reading;
}

bool AsksForScripts(const TTheardParam& engine, std::string_view page) {
  return HoldsSign(page, engine.Signs.ScriptPage) || HoldsSign(page, CommonSigns.ScriptPage);
}

bool IsScriptRefusal(const TTheardParam& engine, std::string_view page) {
  if (!AsksForScripts(engine, page)) return false;
  const TPageVerdict verdict = ReadPage(engine, page, true, 1, false).Verdict;
  return (verdict == pvNoResultPage || verdict == pvNothingRead) &&
         ReadGenericResults(page).empty();
}

}  // namespace korvan
