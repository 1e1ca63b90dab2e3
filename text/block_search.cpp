#include "text/block_search.h"

#include <algorithm>

#include "text/string_helpers.h"

namespace korvan {
namespace {

// The closing tags first: the definitions' own search removes only those.
// Each begins with "<" and holds no other, so a part of one held back never
// holds the start of another occurrence.
constexpr std::string_view kHighlights[] = {"</b>", "</em>", "</strong>",
                                            "<b>",  "<em>",  "<strong>"};

}  // namespace

TBlockSearch::TBlockSearch(const std::vector<std::string>& texts, bool whole_highlights)
    : tags_(whole_highlights ? std::size(kHighlights) : 3) {
  static_assert(std::size(kHighlights) <= kMostTags);
  nodes_.emplace_back();
  texts_of_.emplace_back();
  for (std::size_t i = 0; i < texts.size(); ++i) AddText(texts[i], static_cast<int>(i));
  Link();
  stamp_.assign(nodes_.size(), 0);
  for (int byte = 0; byte < 256; ++byte) {
    passed_[byte] = root_[byte] == 0 && byte != '<' && !IsLeadByte(static_cast<char>(byte));
  }
  for (std::size_t tag = 0; tag < tags_; ++tag) {
    second_[static_cast<unsigned char>(kHighlights[tag][1])] |= 1u << tag;
  }
}

void TBlockSearch::AddText(std::string_view text, int index) {
  if (text.empty()) return;
  int node = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    int next = node == 0 ? root_[byte] : 0;
    if (node != 0) {
      for (int k = nodes_[node].child; k >= 0 && next == 0; k = nodes_[k].sibling) {
        if (nodes_[k].byte == byte) next = k;
      }
    }
    if (next == 0) {
      next = static_cast<int>(nodes_.size());
      TNode added;
      added.byte = byte;
      if (node == 0) {
        root_[byte] = next;
      } else {
        added.sibling = nodes_[node].child;
        nodes_[node].child = next;
      }
      nodes_.push_back(added);
      texts_of_.emplace_back();
    }
    node = next;
  }
  if (texts_of_[node].empty()) ends_.push_back(node);
  texts_of_[node].push_back(index);
}

// Breadth first, so that every node's fail link leads to a node already linked.
void TBlockSearch::Link() {
  std::vector<int> order;
  order.reserve(nodes_.size());
  for (const int child : root_) {
    if (child != 0) order.push_back(child);
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int node = order[i];
    TNode& linked = nodes_[node];
    linked.output = texts_of_[node].empty() ? nodes_[linked.fail].output : node;
    for (int k = linked.child; k >= 0; k = nodes_[k].sibling) {
      nodes_[k].fail = Next(linked.fail, nodes_[k].byte);
      order.push_back(k);
    }
  }
  deeper_first_.assign(order.rbegin(), order.rend());
}

int TBlockSearch::Next(int node, unsigned char byte) const {
  for (;;) {
    if (node == 0) return root_[byte];
    for (int k = nodes_[node].child; k >= 0; k = nodes_[k].sibling) {
      if (nodes_[k].byte == byte) return k;
    }
    node = nodes_[node].fail;
  }
}

template <typename Visit>
void TBlockSearch::Feed(TState& state, std::size_t tag, char byte, const Visit& visit) {
  for (; tag < tags_; ++tag) {
    const std::string_view pattern = kHighlights[tag];
    std::uint8_t& held = state.held[tag];
    if (held > 0) {
      if (byte == pattern[held]) {
        if (++held == pattern.size()) held = 0;  // removed; a character begins after it
        return;
      }
      // Not the tag: what was held back goes on, and the byte is read after
      // it, at the start of a character (the held bytes are ASCII).
      const std::uint8_t bytes = held;
      held = 0;
      for (std::uint8_t j = 0; j < bytes; ++j) Feed(state, tag + 1, pattern[j], visit);
    } else if (state.trail[tag]) {
      state.trail[tag] = false;
      continue;  // the second byte of a character begins no tag
    }
    if (byte == '<') {
      held = 1;
      return;
    }
    state.trail[tag] = IsLeadByte(byte);
  }
  Reach(state, byte, visit);
}

template <typename Visit>
void TBlockSearch::Reach(TState& state, char byte, const Visit& visit) {
  state.node = Next(state.node, static_cast<unsigned char>(byte));
  if (state.node != 0) visit(state.node);
}

template <typename Visit>
void TBlockSearch::Finish(TState& state, const Visit& visit) {
  for (std::size_t tag = 0; tag < tags_; ++tag) {
    const std::uint8_t bytes = state.held[tag];
    state.held[tag] = 0;
    for (std::uint8_t j = 0; j < bytes; ++j) Feed(state, tag + 1, kHighlights[tag][j], visit);
  }
}

// Whether the "<" at text[i] begins no tag to remove: every tag differs from
// the bytes after it before its end, and by a byte that is not "<" (which
// could begin a tag whose removal brings the rest of another next to it).
// Every removal then holds it back and lets it go with the bytes after it.
bool TBlockSearch::Passes(std::string_view text, std::size_t i) const {
  if (i + 1 == text.size() || text[i + 1] == '<') return false;
  // Most tags differ from every highlight tag by their second byte.
  const unsigned tags = second_[static_cast<unsigned char>(text[i + 1])];
  for (std::size_t tag = 0; tag < tags_; ++tag) {
    if ((tags >> tag & 1) == 0) continue;
    const std::string_view pattern = kHighlights[tag];
    std::size_t j = 2;
    while (j < pattern.size() && i + j < text.size() && text[i + j] == pattern[j]) ++j;
    if (j == pattern.size() || i + j == text.size() || text[i + j] == '<') return false;
  }
  return true;
}

template <typename Visit>
void TBlockSearch::Read(TState& state, std::string_view text, const Visit& visit) {
  bytes_read_ += text.size();
  const std::size_t size = text.size();
  std::size_t& i = at_;
  i = 0;
  while (i < size) {
    if (!Quiet(state)) {
      Feed(state, 0, text[i], visit);
      ++i;
      continue;
    }
    // Nothing held back and every removal at the start of a character: up
    // to a "<" that may begin a tag to remove the bytes reach the texts as
    // they are, the byte after a lead byte too; outside every text, the
    // bytes that begin none are passed over.
    while (i < size) {
      if (state.node == 0) {
        while (i < size && passed_[static_cast<unsigned char>(text[i])]) ++i;
        if (i == size) break;
      }
      const char c = text[i];
      if (c == '<' && !Passes(text, i)) break;
      Reach(state, c, visit);
      ++i;
      if (!IsLeadByte(c)) continue;
      if (i == size) {
        std::fill_n(state.trail.begin(), tags_, true);  // the text goes on in a later call
        break;
      }
      Reach(state, text[i], visit);
      ++i;
    }
    if (i < size) {
      Feed(state, 0, text[i], visit);
      ++i;
    }
  }
}

void TBlockSearch::Note(int node) {
  for (int n = nodes_[node].output; n >= 0 && stamp_[n] != block_;
       n = nodes_[nodes_[n].fail].output) {
    stamp_[n] = block_;
    noted_.push_back(n);
  }
}

const std::vector<int>& TBlockSearch::Found() {
  found_.clear();
  for (const int node : noted_)
    found_.insert(found_.end(), texts_of_[node].begin(), texts_of_[node].end());
  noted_.clear();
  std::sort(found_.begin(), found_.end());
  return found_;
}

const std::vector<int>& TBlockSearch::In(const TBlockView& block) {
  ++block_;
  if (ends_.empty()) return Found();
  const char* const tail_end = block.Tail.data() + block.Tail.size();
  if (block.RunsToEnd && block.Text.data() >= block.Tail.data() &&
      block.Text.data() + block.Text.size() == tail_end) {
    InTail(block.Tail, static_cast<std::size_t>(block.Text.data() - block.Tail.data()));
  } else {
    TState state;
    const auto note = [this](int node) { Note(node); };
    Read(state, block.Text, note);
    Finish(state, note);
  }
  return Found();
}

// Reads the whole tail once, noting where each text was last reached.
void TBlockSearch::ReadTail(std::string_view tail) {
  tail_ = tail.data();
  tail_size_ = tail.size();
  last_.assign(nodes_.size(), 0);
  TState state;
  // The byte that reached each node last, from 1; the end as a byte after the last.
  const auto seen = [this](int node) { last_[node] = at_ + 1; };
  Read(state, tail, seen);
  at_ = tail.size();
  Finish(state, seen);
  // A text is reached wherever a node whose fail chain holds it is.
  for (const int node : deeper_first_) {
    std::size_t& shorter = last_[nodes_[node].fail];
    shorter = std::max(shorter, last_[node]);
  }
  replay_ = TState();
  replay_at_ = 0;
}

// A block from `offset` to the end of the tail. Its own reading begins with
// nothing held back and no text begun; once it stands where the reading of
// the whole tail stands at the same byte, the two read alike to the end, so
// the texts the tail reaches from that byte on are in the block, with those
// its own reading met before.
void TBlockSearch::InTail(std::string_view tail, std::size_t offset) {
  if (tail.data() != tail_ || tail.size() != tail_size_) ReadTail(tail);
  if (offset < replay_at_) {
    replay_ = TState();
    replay_at_ = 0;
  }
  const auto none = [](int) {};
  Read(replay_, tail.substr(replay_at_, offset - replay_at_), none);
  replay_at_ = offset;
  TState whole = replay_;
  TState own;
  const auto note = [this](int node) { Note(node); };
  std::size_t at = offset;
  for (; at < tail.size() && !(own == whole); ++at) {
    Feed(whole, 0, tail[at], none);
    Feed(own, 0, tail[at], note);
    bytes_read_ += 2;
  }
  if (!(own == whole)) {
    Finish(own, note);
    return;
  }
  for (const int node : ends_) {
    if (last_[node] > at && stamp_[node] != block_) {
      stamp_[node] = block_;
      noted_.push_back(node);
    }
  }
}

}  // namespace korvan
