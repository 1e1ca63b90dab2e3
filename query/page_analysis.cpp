// Analysis of one fetched result page of the worker.
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engines/page_signs.h"
#include "query/messages.h"
#include "query/page_fingerprint.h"
#include "query/query_thread.h"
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

// Whether the host stands in a block once every "</b>", "</em>" and
// "</strong>" is removed from it, in that order (with `whole_highlights`,
// the opening "<b>", "<em>" and "<strong>" too, so that a highlighted part
// of an address line joins the address again). Blocks that run to the end
// of the page are suffixes of one text: when that text holds none of the
// tags, its last occurrence of the host answers for all of them.
class HostSearch {
 public:
  explicit HostSearch(std::string_view host, bool whole_highlights = false)
      : host_(host), tags_(whole_highlights ? std::size(kHighlights) : 3) {}

  bool In(const TBlockView& block) {
    if (block.RunsToEnd) {
      if (!tail_seen_) {
        tail_seen_ = true;
        tail_plain_ = !HasHighlight(block.Tail);
        tail_last_ = block.Tail.rfind(host_);
      }
      if (tail_plain_) {
        const auto offset = static_cast<std::size_t>(block.Text.data() - block.Tail.data());
        return tail_last_ != std::string_view::npos && tail_last_ >= offset;
      }
    }
    if (!HasHighlight(block.Text)) return block.Text.find(host_) != std::string_view::npos;
    stripped_.assign(block.Text);
    for (std::size_t i = 0; i < tags_; ++i) EraseAll(stripped_, kHighlights[i]);
    return stripped_.find(host_) != std::string::npos;
  }

 private:
  // The closing tags first: the definitions' search removes only those.
  static constexpr std::string_view kHighlights[] = {"</b>", "</em>", "</strong>",
                                                     "<b>",  "<em>",  "<strong>"};

  bool HasHighlight(std::string_view text) const {
    for (std::size_t i = 0; i < tags_; ++i) {
      if (text.find(kHighlights[i]) != std::string_view::npos) return true;
    }
    return false;
  }

  std::string_view host_;
  std::size_t tags_;      // how many of kHighlights are removed
  std::string stripped_;  // reused from block to block
  bool tail_seen_ = false;
  bool tail_plain_ = false;
  std::size_t tail_last_ = std::string_view::npos;
};

}  // namespace

TPageReading TSeQryThread::ReadPage(const TTheardParam& engine, std::string_view page,
                                    bool stop_at_first, int page_no, bool fingerprints,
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
  HostSearch search(engine.Host);
  std::vector<int>& hits = reading.Hits;
  int flagged = -1;
  int count = 0;
  const auto searching = [&] { return !engine.Host.empty() && !(stop_at_first && !hits.empty()); };
  // The generic reading's hosts, to be looked for in every block.
  std::vector<HostSearch> probes;
  if (generic_hosts) {
    reading.GenericBlocks.assign(generic_hosts->size(), {});
    for (const std::string& host : *generic_hosts) probes.emplace_back(host, true);
  }
  const TExtractOutcome outcome =
      WalkBlocks(page, f.opens, f.closes, f.start, f.first, f.depth, [&](const TBlockView& block) {
        if (block.First) flagged = count;
        // The engine's own cards take no rank and are not searched.
        if (!IsResultBlock(block.Text, engine.Signs)) return true;
        if (searching() && search.In(block)) hits.push_back(count);
        if (fingerprints) reading.Fingerprints.push_back(BlockFingerprint(block.Text));
        for (std::size_t k = 0; k < probes.size(); ++k) {
          if (!(*generic_hosts)[k].empty() && probes[k].In(block)) {
            reading.GenericBlocks[k].push_back(count);
          }
        }
        ++count;
        return fingerprints || !probes.empty() || searching() ||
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

std::vector<std::string> TSeQryThread::RecordHits(const TTheardParam& engine,
                                                  const TPageReading& reading,
                                                  std::string_view keyword, int page_no,
                                                  std::string& result) {
  const std::string page_text = std::to_string(page_no);
  std::vector<std::string> lines;
  for (const int j : reading.Hits) {
    const std::string rank_text = std::to_string(reading.FirstRank + j);
    result += rank_text;
    result += ',';
    lines.push_back(BuildMessage(msgFoundAt, {engine.Name, keyword, page_text,
                                              std::to_string(j + 1), engine.Host, rank_text}));
  }
  return lines;
}

}  // namespace korvan
