// The search of several texts at once in the blocks of a walk (WalkBlocks),
// each block as a reader sees its words: with every "</b>", "</em>" and
// "</strong>" removed from it, in that order, and with `whole_highlights` then
// every "<b>", "<em>" and "<strong>" too (as EraseAll of each in turn removes
// them: not a tag that begins on the second byte of a two-byte character).
//
// The cost is linear in the bytes of the blocks whatever the number of
// texts. The blocks that run to the end of the page, each a suffix of the
// first one (TBlockView::Tail), cost one reading of that text together, one
// more to follow it block by block, and for each block the few bytes after
// its start where a highlight tag or an occurrence cut by the start is still
// being read; so a hundred texts in thousands of such blocks cost about two
// readings of the page. Memory: a few words for each byte of the texts.
//
// Not thread-safe: one search, one walk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/html_blocks.h"

namespace korvan {

class TBlockSearch {
 public:
  // Empty texts are never found.
  TBlockSearch(const std::vector<std::string>& texts, bool whole_highlights);

  // The indices of the texts that `block` holds, rising; valid until the
  // next call. The blocks of one tail come in page order, as the walk hands
  // them.
  const std::vector<int>& In(const TBlockView& block);

  // The bytes read so far, every reading counted.
  std::size_t BytesRead() const { return bytes_read_; }

 private:
  // A node of the texts' trie, with the links of a multi-text search: `fail`
  // to the longest proper suffix that is a node too, `output` to the nearest
  // node on that chain (itself included) that ends a text.
  struct TNode {
    int fail = 0;
    int output = -1;
    int child = -1;    // first child
    int sibling = -1;  // next child of the same parent
    unsigned char byte = 0;
  };
  static constexpr std::size_t kMostTags = 6;
  // Where a reading stands: for each removed tag, how much of it is held
  // back and whether the next byte is the second of a character; and the
  // node of the text read so far.
  struct TState {
    std::array<std::uint8_t, kMostTags> held{};
    std::array<bool, kMostTags> trail{};
    int node = 0;
    bool operator==(const TState&) const = default;
  };
  static bool Quiet(const TState& state) {
    return state.held == decltype(state.held){} && state.trail == decltype(state.trail){};
  }

  void AddText(std::string_view text, int index);
  void Link();
  int Next(int node, unsigned char byte) const;
  // Reads one byte (or, at the end, what the removals hold back) into
  // `state`; `visit(node)` for every byte that reaches a node of the texts
  // (Reach).
  template <typename Visit>
  void Feed(TState& state, std::size_t tag, char byte, const Visit& visit);
  template <typename Visit>
  void Reach(TState& state, char byte, const Visit& visit);
  template <typename Visit>
  void Finish(TState& state, const Visit& visit);
  bool Passes(std::string_view text, std::size_t i) const;
  template <typename Visit>
  void Read(TState& state, std::string_view text, const Visit& visit);
  // Notes every text that ends at `node` in this block.
  void Note(int node);
  const std::vector<int>& Found();
  void ReadTail(std::string_view tail);
  void InTail(std::string_view tail, std::size_t offset);

  std::size_t tags_;  // how many of the highlight tags are removed
  std::vector<TNode> nodes_;
  std::array<int, 256> root_{};             // the root's children, 0 where none
  std::array<bool, 256> passed_{};          // bytes that, quiet at the root, change nothing
  std::array<std::uint8_t, 256> second_{};  // per byte, the tags it is the second byte of
  std::vector<std::vector<int>> texts_of_;  // per node, the indices of the texts it ends
  std::vector<int> ends_;                   // the nodes that end a text
  std::vector<int> deeper_first_;           // the nodes but the root, the deepest first
  std::vector<std::uint32_t> stamp_;        // per node, the block it was last noted in
  std::uint32_t block_ = 0;
  std::vector<int> noted_;  // the nodes that end a text, noted in this block
  std::vector<int> found_;

  // The tail being read: per node, the last byte (from 1; 0: none) at which
  // the reading of the whole tail reached it or a node whose fail chain
  // holds it; and the reading of the tail up to `replay_at_`, which gives
  // the state of the whole tail's reading at each later block's start.
  const char* tail_ = nullptr;
  std::size_t tail_size_ = 0;
  std::vector<std::size_t> last_;
  TState replay_;
  std::size_t replay_at_ = 0;

  std::size_t at_ = 0;  // the byte Read is at, in its text
  std::size_t bytes_read_ = 0;
};

}  // namespace korvan
