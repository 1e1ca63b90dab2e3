// The attributes of an opening tag as a page writes them: name="value",
// name='value', name=value or a bare name, in any spacing; a value without
// its closing quote runs to the end of the text.
//
// Pure and thread-safe; linear in the bytes it passes over.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvan {

inline bool IsTagSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Reads the attributes of the opening tag whose name ends at text[i],
// calling visit(name, value) for each in order (a stray "=" gives an empty
// name); returns the position behind its ">", or the text's end. Sets
// `self_closing` when the tag ends with "/>".
template <typename Visit>
std::size_t ReadTagAttributes(std::string_view text, std::size_t i, bool& self_closing,
                              const Visit& visit) {
  self_closing = false;
  while (i < text.size()) {
    while (i < text.size() && IsTagSpace(text[i])) ++i;
    if (i >= text.size()) break;
    if (text[i] == '>') return i + 1;
    if (text[i] == '/') {
      self_closing = i + 1 < text.size() && text[i + 1] == '>';
      ++i;
      continue;
    }
    const std::size_t name_start = i;
    while (i < text.size() && !IsTagSpace(text[i]) && text[i] != '=' && text[i] != '>' &&
           !(text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>')) {
      ++i;
    }
    const std::string_view name = text.substr(name_start, i - name_start);
    while (i < text.size() && IsTagSpace(text[i])) ++i;
    std::string_view value;
    if (i < text.size() && text[i] == '=') {
      ++i;
      while (i < text.size() && IsTagSpace(text[i])) ++i;
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        const char quote = text[i];
        const std::size_t close = text.find(quote, i + 1);
        const std::size_t stop = close == std::string_view::npos ? text.size() : close;
        value = text.substr(i + 1, stop - i - 1);
        i = stop + 1;
      } else {
        const std::size_t start = i;
        while (i < text.size() && !IsTagSpace(text[i]) && text[i] != '>') ++i;
        value = text.substr(start, i - start);
      }
    }
    visit(name, value);
  }
  return text.size();
}

}  // namespace korvan
