#include "reading/generic_results.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "reading/link_target.h"
#include "reading/tag_attributes.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

// Elements whose content is not part of the page's visible text; the walk
// skips to their end tag.
constexpr std::string_view kSkippedElements[] = {
    "script",  "style",  "template", "svg",    "math",   "textarea", "title", "iframe",  "noscript",
    "noembed", "object", "xmp",      "select", "canvas", "video",    "audio", "noframes"};

constexpr std::string_view kVoidElements[] = {"area",  "base",   "br",    "col",  "embed",
                                              "hr",    "img",    "input", "link", "meta",
                                              "param", "source", "track", "wbr",  "keygen"};

// Tags that do not break a text into words: a highlighted part of an address
// line belongs to the address.
constexpr std::string_view kInlineTags[] = {"b", "em", "strong", "i", "u", "font"};

// Elements that an opening tag of the same kind closes when still open, and
// the elements that bound that search.
struct TImplicitClose {
  std::string_view opening;
  std::string_view closes[2];
};
constexpr TImplicitClose kImplicitCloses[] = {
    {"li", {"li", ""}}, {"p", {"p", ""}},     {"dt", {"dt", "dd"}}, {"dd", {"dt", "dd"}},
    {"tr", {"tr", ""}}, {"td", {"td", "th"}}, {"th", {"td", "th"}}, {"option", {"option", ""}}};
constexpr std::string_view kImplicitBounds[] = {"ul", "ol", "table", "div", "body", "td", "dl"};

// Class or id words of an ad container, and the ads' link addresses.
constexpr std::string_view kAdWords[] = {"ad",       "ads",       "b_ad",      "tads",
                                         "tadsb",    "bottomads", "tvcap",     "ec_ad",
                                         "ad_block", "ads-ad",    "sponsored", "e_ad"};
constexpr std::string_view kAdLinks[] = {"googleadservices.", "/aclk?",      "/pagead/",
                                         "/aclick?",          "/baidu.php?", "e.so.com/",
                                         "/search/eclk",      "/bill_cpc",   "cpro.baidu."};
// Texts that mark a record as an ad; the Chinese ones in code page 936 and
// in UTF-8, as a page may come in either.
constexpr std::string_view kAdMarks[] = {"ad",
                                         "ads",
                                         "sponsored",
                                         "广告",
                                         "\xb9\xe3\xb8\xe6",
                                         "推广",
                                         "\xcd\xc6\xb9\xe3",
                                         "商业推广",
                                         "\xc9\xcc\xd2\xb5\xcd\xc6\xb9\xe3",
                                         "赞助",
                                         "\xd4\xde\xd6\xfa"};

// Paths of an engine's pages that, with the search words in a parameter,
// are another search of the engine rather than a result.
constexpr std::string_view kSearchPaths[] = {"/search", "/s", "/web", "/images/search"};
constexpr std::string_view kSearchParams[] = {"q=", "wd=", "word=", "query="};

// Extensions of file names that look like hosts in a text.
constexpr std::string_view kFileExtensions[] = {"html", "htm", "php",   "asp", "aspx",
                                                "jsp",  "pdf", "shtml", "jpg", "png",
                                                "gif",  "doc", "txt",   "xml", "js"};

// Words of a form, id or class of a verification page; the Chinese ones in
// code page 936 and in UTF-8. Besides the plain words, those of the widgets
// of the captcha services (reCAPTCHA's "g-recaptcha", hCaptcha's
// "h-captcha", Tencent's "TencentCaptcha" hold "captcha"; Cloudflare's
// "cf-turnstile", GeeTest's "geetest_...") and of the engines' own forms
// (Sogou's "seccodeForm" on its anti-spider page).
constexpr std::string_view kVerificationWords[] = {
    "captcha",    "challenge", "verify",           "turnstile", "geetest",         "seccode",
    "antispider", "验证",      "\xd1\xe9\xd6\xa4", "人机",      "\xc8\xcb\xbb\xfa"};

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsLower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Lower(text[i]) != lower[i]) return false;
  }
  return true;
}

bool StartsWithLower(std::string_view text, std::string_view lower) {
  return text.size() >= lower.size() && EqualsLower(text.substr(0, lower.size()), lower);
}

template <std::size_t N>
bool OneOf(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Position of `lower` in `text` from `from`, letter case ignored; npos when
// it is not there.
std::size_t FindLower(std::string_view text, std::string_view lower, std::size_t from) {
  if (lower.empty() || text.size() < lower.size()) return std::string_view::npos;
  const char first = lower[0];
  for (std::size_t i = from; i + lower.size() <= text.size(); ++i) {
    if (Lower(text[i]) == first && EqualsLower(text.substr(i, lower.size()), lower)) return i;
  }
  return std::string_view::npos;
}

// How many bytes of `text` are `c`, eight at a time: a byte is `c` when its
// exclusive or with `c` is zero, which alone leaves its high bit clear
// below; the high bits, moved to the low ones, are added up by one
// multiplication.
std::size_t CountOf(std::string_view text, char c) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t all_c = kOnes * static_cast<unsigned char>(c);
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const std::uint64_t x = word ^ all_c;
    const std::uint64_t equal = (~(((x & kLow7) + kLow7) | x | kLow7) >> 7) & kOnes;
    count += static_cast<std::size_t>((equal * kOnes) >> 56);
  }
  for (; i < text.size(); ++i) count += text[i] == c;
  return count;
}

// A part of the page, by its offset and length.
struct TPageSpan {
  std::uint32_t at = 0;
  std::uint32_t size = 0;
  bool empty() const { return size == 0; }
};

// An element of the page. A page holds up to hundreds of thousands, so that
// it is kept small: offsets into the page, its name by number, its
// addresses beside it (TLightTree::Addressed).
struct TNode {
  std::uint32_t name = 0;  // the lower-cased tag name, by its number in the tree
  int parent = -1;
  int last = 0;  // index of the last node of its subtree
  std::uint32_t begin = 0, open_end = 0, end = 0;
  bool heading = false;
  bool ad_mark = false;            // class or id names an ad container, or data-text-ad
  bool verification_mark = false;  // id or class (of a form: any value) names a verification
};

// The addresses an element carries, for the few elements that carry one.
struct TNodeAddresses {
  int node = 0;
  TPageSpan href;
  TPageSpan address;  // an absolute address from one of kAddressAttributes
};

// Words (lower case, not empty) looked for in the many short texts of a
// page, letter case ignored: one pass over a text, the words compared only
// where a byte begins one.
class TWords {
 public:
  template <typename Words>
  explicit TWords(const Words& words) : words_(std::begin(words), std::end(words)) {
    for (const std::string& word : words_) begins_[static_cast<unsigned char>(word[0])] = true;
  }

  bool In(std::string_view text) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = Lower(text[i]);
      if (!begins_[static_cast<unsigned char>(c)]) continue;
      for (const std::string& word : words_) {
        if (word[0] == c && EqualsLower(text.substr(i, word.size()), word)) return true;
      }
    }
    return false;
  }

 private:
  std::vector<std::string> words_;
  std::array<bool, 256> begins_{};
};

bool NamesVerification(std::string_view value) {
  static const TWords words(kVerificationWords);
  return words.In(value);
}

// Whether a class or id value holds one of the ad words as a whole word.
bool HoldsAdWord(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && IsTagSpace(value[i])) ++i;
    std::size_t j = i;
    while (j < value.size() && !IsTagSpace(value[j])) ++j;
    std::string word(value.substr(i, j - i));
    for (char& c : word) c = Lower(c);
    if (!word.empty() && OneOf(word, kAdWords)) return true;
    i = j;
  }
  return false;
}

// The light tree of a page. Builds in one pass; each end tag looks at most
// kCloseSearch open elements back, which keeps the pass linear.
class TLightTree {
 public:
  // Pages above 4 GiB are read up to there (offsets are 32 bits).
  explicit TLightTree(std::string_view page)
      : page_(page.substr(0, std::numeric_limits<std::uint32_t>::max())) {
    Build();
  }
  const std::vector<TNode>& Nodes() const { return nodes_; }
  const std::string& Name(const TNode& node) const { return names_[node.name].name; }
  // The elements with an address, in page order.
  const std::vector<TNodeAddresses>& Addressed() const { return addressed_; }
  // The href of node `node`; empty when it has none.
  TPageSpan Href(int node) const {
    const auto at =
        std::lower_bound(addressed_.begin(), addressed_.end(), node,
                         [](const TNodeAddresses& addresses, int n) { return addresses.node < n; });
    return at != addressed_.end() && at->node == node ? at->href : TPageSpan();
  }
  std::size_t NameHash(const TNode& node) const { return names_[node.name].hash; }
  std::string_view Text(TPageSpan span) const { return page_.substr(span.at, span.size); }

 private:
  static constexpr std::size_t kCloseSearch = 64;
  // The elements read at most: a result page of today holds some tens of
  // thousands; a hostile page of nothing but tags (32 MiB of "<a>") would
  // otherwise take gigabytes. The results past it are not read.
  static constexpr std::size_t kMostNodes = std::size_t{1} << 18;

  void Build() {
    // Every element begins with "<": the nodes are counted once, so that the
    // list is not moved as it grows.
    nodes_.reserve(std::min(kMostNodes, CountOf(page_, '<')));
    std::size_t i = 0;
    while (i < page_.size() && nodes_.size() < kMostNodes) {
      const std::size_t lt = page_.find('<', i);
      if (lt == std::string_view::npos || lt + 1 >= page_.size()) break;
      const char next = page_[lt + 1];
      if (next == '!') {
        i = SkipDeclaration(lt);
      } else if (next == '?') {
        i = SkipTo(lt, ">");
      } else if (next == '/') {
        i = CloseTag(lt);
      } else if (IsAsciiAlpha(next)) {
        i = OpenTag(lt);
      } else {
        i = lt + 1;
      }
    }
    while (!stack_.empty()) Pop(page_.size());
  }

  std::size_t SkipTo(std::size_t from, std::string_view end) const {
    const std::size_t at = page_.find(end, from);
    return at == std::string_view::npos ? page_.size() : at + end.size();
  }

  std::size_t SkipDeclaration(std::size_t lt) const {
    if (page_.substr(lt, 4) == "<!--") return SkipTo(lt + 4, "-->");
    return SkipTo(lt, ">");
  }

  std::string_view ReadName(std::size_t& i) const {
    const std::size_t start = i;
    while (i < page_.size() && !IsTagSpace(page_[i]) && page_[i] != '>' && page_[i] != '/') ++i;
    return page_.substr(start, i - start);
  }

  // What the tree needs to know of a tag name, found out once per page.
  struct TName {
    std::string name;
    std::size_t hash = 0;
    bool skipped = false;
    bool void_element = false;
    bool heading = false;
    bool bound = false;                      // one of kImplicitBounds
    const TImplicitClose* closes = nullptr;  // the rule of an opening that closes others
  };

  // The number of a tag name, given one when it is new.
  std::uint32_t NameNumber(const std::string& name) {
    const auto [at, added] = numbers_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
    if (added) {
      TName& known = names_.emplace_back();
      known.name = name;
      known.hash = std::hash<std::string>{}(name);
      known.skipped = OneOf(name, kSkippedElements);
      known.void_element = OneOf(name, kVoidElements);
      known.heading = name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '4';
      known.bound = OneOf(name, kImplicitBounds);
      for (const TImplicitClose& rule : kImplicitCloses) {
        if (rule.opening == name) known.closes = &rule;
      }
    }
    return at->second;
  }

  TPageSpan SpanOf(std::string_view text) const {
    return {static_cast<std::uint32_t>(text.data() - page_.data()),
            static_cast<std::uint32_t>(text.size())};
  }

  void Pop(std::size_t end) {
    TNode& node = nodes_[stack_.back()];
    node.end = static_cast<std::uint32_t>(end);
    node.last = static_cast<int>(nodes_.size()) - 1;
    stack_.pop_back();
  }

  std::size_t CloseTag(std::size_t lt) {
    std::size_t i = lt + 2;
    std::string name(ReadName(i));
    for (char& c : name) c = Lower(c);
    const std::size_t gt = SkipTo(i, ">");
    const auto known = numbers_.find(name);
    if (known == numbers_.end()) return gt;  // no element of that name is open
    const std::size_t reach = std::min(stack_.size(), kCloseSearch);
    for (std::size_t k = 0; k < reach; ++k) {
      if (nodes_[stack_[stack_.size() - 1 - k]].name == known->second) {
        for (std::size_t n = 0; n <= k; ++n) Pop(gt);
        break;
      }
    }
    return gt;
  }

  void CloseImplicitly(const TName& name) {
    if (name.closes == nullptr) return;
    const TImplicitClose& rule = *name.closes;
    const std::size_t reach = std::min(stack_.size(), kCloseSearch);
    for (std::size_t k = 0; k < reach; ++k) {
      const TName& open = names_[nodes_[stack_[stack_.size() - 1 - k]].name];
      if (open.name == rule.closes[0] || (!rule.closes[1].empty() && open.name == rule.closes[1])) {
        for (std::size_t n = 0; n <= k; ++n) Pop(nodes_[stack_.back()].begin);
        return;
      }
      if (open.bound) return;
    }
  }

  // Reads the attributes of an opening tag into `node` and `addresses`;
  // returns the position after its ">" and whether it closed itself ("/>").
  std::size_t ReadAttributes(std::size_t i, TNode& node, TNodeAddresses& addresses, bool form,
                             bool& self_closing) const {
    return ReadTagAttributes(page_, i, self_closing,
                             [&](std::string_view name, std::string_view value) {
                               NoteAttribute(node, addresses, name, value, form);
                             });
  }

  void NoteAttribute(TNode& node, TNodeAddresses& addresses, std::string_view name,
                     std::string_view value, bool form) const {
    if ((form || EqualsLower(name, "class") || EqualsLower(name, "id")) &&
        NamesVerification(value)) {
      node.verification_mark = true;
    }
    if (EqualsLower(name, "href")) {
      if (addresses.href.empty()) addresses.href = SpanOf(value);
    } else if (EqualsLower(name, "role")) {
      if (EqualsLower(value, "heading")) node.heading = true;
    } else if (EqualsLower(name, "class") || EqualsLower(name, "id")) {
      if (HoldsAdWord(value)) node.ad_mark = true;
    } else if (EqualsLower(name, "data-text-ad")) {
      node.ad_mark = true;
    } else if (addresses.address.empty() &&
               (StartsWithLower(value, "http://") || StartsWithLower(value, "https://"))) {
      if (IsAddressAttribute(name)) addresses.address = SpanOf(value);
    }
  }

  std::size_t OpenTag(std::size_t lt) {
    std::size_t i = lt + 1;
    std::string name(ReadName(i));
    for (char& c : name) c = Lower(c);
    TNode node;
    TNodeAddresses addresses;
    bool self_closing = false;
    const std::size_t after =
        ReadAttributes(i, node, addresses, name == std::string_view("form"), self_closing);
    node.name = NameNumber(name);
    const TName& known = names_[node.name];
    if (known.skipped) {
      if (self_closing) return after;
      // Without its end tag the element is taken as empty.
      const std::size_t close = FindLower(page_, "</" + name, after);
      return close == std::string_view::npos ? after : SkipTo(close, ">");
    }
    CloseImplicitly(known);
    node.begin = static_cast<std::uint32_t>(lt);
    node.open_end = static_cast<std::uint32_t>(after);
    node.end = static_cast<std::uint32_t>(after);
    node.parent = stack_.empty() ? -1 : stack_.back();
    if (known.heading) node.heading = true;
    const bool is_void = self_closing || known.void_element;
    addresses.node = static_cast<int>(nodes_.size());
    if (!addresses.href.empty() || !addresses.address.empty()) addressed_.push_back(addresses);
    nodes_.push_back(std::move(node));
    nodes_.back().last = static_cast<int>(nodes_.size()) - 1;
    if (!is_void) stack_.push_back(static_cast<int>(nodes_.size()) - 1);
    return after;
  }

  std::string_view page_;
  std::vector<TNode> nodes_;
  std::vector<int> stack_;
  std::vector<TNodeAddresses> addressed_;  // by node
  std::vector<TName> names_;               // by number
  std::unordered_map<std::string, std::uint32_t> numbers_;
};

// Where a title's link goes.
struct TLinkTarget {
  bool leaves = false;  // to another site, directly or through a redirect
  bool ad = false;
  bool own = false;  // straight into one of the engine's own sites
  std::string host;  // empty when the redirect hides it
};

// The registrable part of a host: its last two labels, three when the
// second-level label is a generic one under a country ("google.com.hk").
std::string DomainOf(std::string_view host) {
  constexpr std::string_view kSecondLevels[] = {"com", "net", "org", "gov", "edu", "co", "ac"};
  const std::size_t last = host.rfind('.');
  if (last == std::string_view::npos || last == 0) return std::string(host);
  std::size_t second = host.rfind('.', last - 1);
  const std::string_view middle =
      host.substr(second == std::string_view::npos ? 0 : second + 1,
                  last - (second == std::string_view::npos ? 0 : second + 1));
  if (host.size() - last - 1 == 2 && OneOf(middle, kSecondLevels) &&
      second != std::string_view::npos && second > 0) {
    second = host.rfind('.', second - 1);
  }
  return std::string(second == std::string_view::npos ? host : host.substr(second + 1));
}

TLinkTarget TargetOf(std::string_view href, std::string_view engine_domain) {
  TLinkTarget target;
  const std::string url = DecodeAddress(href);
  static const TWords ad_links(kAdLinks);
  if (ad_links.In(url)) {
    target.ad = target.leaves = true;
    return target;
  }
  const std::string_view path = PathOf(url);
  const bool redirect = IsRedirectPath(url);
  if (redirect) {
    target.leaves = true;
    target.host = HostOf(RedirectTarget(href));
    return target;
  }
  target.host = HostOf(url);
  if (target.host.empty()) return target;  // the engine's own page
  const std::size_t query = url.find('?');
  const std::string_view params =
      query == std::string::npos ? std::string_view() : std::string_view(url).substr(query);
  const bool search =
      std::any_of(std::begin(kSearchPaths), std::end(kSearchPaths),
                  [&](std::string_view p) { return EqualsLower(path, p); }) &&
      std::any_of(std::begin(kSearchParams), std::end(kSearchParams), [&](std::string_view p) {
        return params.find("?" + std::string(p)) != std::string_view::npos ||
               params.find("&" + std::string(p)) != std::string_view::npos;
      });
  target.leaves = !search;
  target.own = WithinDomain(target.host, engine_domain);
  return target;
}

// The first host-shaped word of the text of page[from, to): labels of
// letters, digits and "-" joined by ".", the last one letters only.
std::string FirstHostInText(std::string_view page, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to && text.size() < 4096; ++i) {
    const char c = page[i];
    if (c == '<') {
      std::size_t j = i + 1;
      if (j < to && page[j] == '/') ++j;
      std::size_t k = j;
      while (k < to && IsAsciiAlpha(page[k])) ++k;
      std::string name(page.substr(j, k - j));
      for (char& ch : name) ch = Lower(ch);
      if (page.substr(i, 4) == "<!--") {
        const std::size_t end = page.find("-->", i);
        i = end == std::string_view::npos || end >= to ? to : end + 2;
        continue;
      }
      if (name == "script" || name == "style") {
        const std::size_t end = FindLower(page.substr(0, to), "</" + name, k);
        i = end == std::string_view::npos ? to : end + 1;
        text += ' ';
        continue;
      }
      const std::size_t gt = page.find('>', i);
      i = gt == std::string_view::npos || gt >= to ? to : gt;
      if (!OneOf(name, kInlineTags)) text += ' ';
      continue;
    }
    if (c == '&') {
      const std::size_t semi = page.find(';', i);
      if (semi != std::string_view::npos && semi < to && semi - i < 10) {
        i = semi;
        text += ' ';
        continue;
      }
    }
    text += Lower(c);
  }
  const auto is_label = [](char c) { return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '-'; };
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_label(text[i]) ||
        (i > 0 && (is_label(text[i - 1]) || text[i - 1] == '.' || text[i - 1] == '@'))) {
      ++i;
      continue;
    }
    std::size_t j = i;
    std::size_t last_dot = std::string::npos;
    int dots = 0;
    while (j < text.size() && (is_label(text[j]) || text[j] == '.')) {
      if (text[j] == '.') {
        if (j + 1 >= text.size() || !is_label(text[j + 1])) break;
        last_dot = j;
        ++dots;
      }
      ++j;
    }
    if (dots > 0) {
      const std::string_view host = std::string_view(text).substr(i, j - i);
      const std::string_view tld = host.substr(last_dot - i + 1);
      const bool letters = tld.size() >= 2 && std::all_of(tld.begin(), tld.end(), IsAsciiAlpha);
      const bool after_ok = j >= text.size() || !(text[j] == '@' || is_label(text[j]));
      if (letters && after_ok && !OneOf(tld, kFileExtensions)) {
        return std::string(host);
      }
    }
    // A scheme before the host: "https://host".
    if (text.compare(j, 3, "://") == 0) {
      i = j + 3;
      continue;
    }
    i = j + 1;
  }
  return {};
}

// Whether a short text of the record, alone, marks it as an ad.
bool HasAdText(std::string_view page, const TNode& record) {
  static const std::vector<std::string> marks(std::begin(kAdMarks), std::end(kAdMarks));
  std::size_t i = record.open_end;
  while (i < record.end) {
    const std::size_t gt = page.find('>', i);
    if (gt == std::string_view::npos || gt >= record.end) break;
    std::size_t lt = page.find('<', gt + 1);
    if (lt == std::string_view::npos || lt > record.end) lt = record.end;
    std::string_view text = page.substr(gt + 1, lt - gt - 1);
    while (!text.empty() &&
           (IsTagSpace(text.front()) || text.front() == '\xc2' || text.front() == '\xa0')) {
      text.remove_prefix(1);
    }
    while (!text.empty() && (IsTagSpace(text.back()) || text.back() == '\xa0' ||
                             text.back() == '\xc2' || text.back() == ':' || text.back() == '.')) {
      text.remove_suffix(1);
    }
    if (!text.empty() && text.size() <= 12) {
      std::string lower(text);
      for (char& c : lower) c = Lower(c);
      if (std::find(marks.begin(), marks.end(), lower) != marks.end()) return true;
    }
    i = lt;
  }
  return false;
}

struct TTitle {
  int node;  // the outer one of heading and link
  int link;
  TLinkTarget target;
};

// The titles of the page in order: headings with a link that leaves the
// engine, inside or around them.
constexpr int kLinkSearch = 64;

std::vector<TTitle> FindTitles(const TLightTree& tree, std::string_view engine_domain) {
  const std::vector<TNode>& nodes = tree.Nodes();
  std::vector<TTitle> titles;
  int covered = -1;  // the last node of the latest title's subtree
  for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
    if (!nodes[i].heading || i <= covered) continue;
    int link = -1;
    int outer = i;
    // The link is near the heading's start: a few nodes are looked at, so
    // that nested headings without links stay linear.
    for (int k = i + 1; k <= std::min(nodes[i].last, i + kLinkSearch); ++k) {
      if (tree.Name(nodes[k]) == "a" && !tree.Href(k).empty()) {
        link = k;
        break;
      }
    }
    if (link < 0) {
      int up = nodes[i].parent;
      for (int steps = 0; up >= 0 && steps < 4; ++steps, up = nodes[up].parent) {
        if (tree.Name(nodes[up]) == "a") {
          if (!tree.Href(up).empty()) link = outer = up;
          break;
        }
      }
    }
    if (link < 0) continue;
    TLinkTarget target = TargetOf(tree.Text(tree.Href(link)), engine_domain);
    if (!target.leaves) continue;
    if (!titles.empty() && titles.back().link == link) continue;
    titles.push_back({outer, link, std::move(target)});
    covered = nodes[outer].last;
  }
  return titles;
}

}  // namespace

std::vector<TGenericRecord> ReadGenericResults(std::string_view page, std::string_view address) {
  const TLightTree tree(page);
  const std::vector<TNode>& nodes = tree.Nodes();
  const std::string host = HostOf(address);
  const std::vector<TTitle> titles = FindTitles(tree, host.empty() ? host : DomainOf(host));
  if (titles.empty()) return {};

  // In one pass over the nodes (parents come first): titles before each
  // node, whether it or an ancestor is an ad container, and its tag path.
  const std::size_t count = nodes.size();
  std::vector<int> titles_before(count + 1, 0);
  std::vector<char> is_title(count, 0);
  for (const TTitle& title : titles) is_title[title.node] = 1;
  std::vector<char> in_ad(count, 0);
  std::vector<std::uint64_t> path(count, 0);
  for (std::size_t n = 0; n < count; ++n) {
    titles_before[n + 1] = titles_before[n] + is_title[n];
    const int parent = nodes[n].parent;
    in_ad[n] = nodes[n].ad_mark || (parent >= 0 && in_ad[parent]);
    const std::uint64_t above = parent >= 0 ? path[parent] : 0;
    path[n] = (above ^ tree.NameHash(nodes[n])) * 0x100000001b3ull + above;
  }
  const auto titles_in = [&](int n) { return titles_before[nodes[n].last + 1] - titles_before[n]; };

  // Each title's record; results of one list repeat its tag path, a lone
  // card does not. A node holding one title is climbed by that title only.
  std::vector<int> roots;
  std::map<std::uint64_t, int> path_count;
  for (const TTitle& title : titles) {
    int record = title.node;
    while (nodes[record].parent >= 0 && titles_in(nodes[record].parent) == 1) {
      record = nodes[record].parent;
    }
    roots.push_back(record);
    ++path_count[path[record]];
  }

  std::vector<TGenericRecord> records;
  std::vector<std::uint64_t> record_paths;
  for (std::size_t t = 0; t < titles.size(); ++t) {
    const TTitle& title = titles[t];
    const int record = roots[t];
    if (path_count[path[record]] < 2) continue;
    if (title.target.ad || in_ad[record] || HasAdText(page, nodes[record])) continue;

    TGenericRecord out;
    out.Begin = nodes[record].begin;
    out.End = nodes[record].end;
    out.Host = title.target.host;
    out.Own = title.target.own;
    const std::vector<TNodeAddresses>& addressed = tree.Addressed();
    for (auto at = std::lower_bound(
             addressed.begin(), addressed.end(), record,
             [](const TNodeAddresses&addresses, int n) { return addresses.node < n; });
         out.Host.empty() && at != addressed.end() && at->node <= nodes[record].last; ++at) {
      if (!at->address.empty()) out.Host = HostOf(DecodeAddress(tree.Text(at->address)));
    }
    if (out.Host.empty()) out.Host = FirstHostInText(page, nodes[title.node].end, out.End);
    records.push_back(std::move(out));
    record_paths.push_back(path[record]);
  }

  // The main list: the records of the tag path that leads to the most
  // different hosts (a carousel of one site's videos repeats its path too).
  std::map<std::uint64_t, std::set<std::string>> hosts_of_path;
  for (std::size_t r = 0; r < records.size(); ++r) {
    if (!records[r].Host.empty()) hosts_of_path[record_paths[r]].insert(records[r].Host);
  }
  std::optional<std::uint64_t> main_path;
  std::size_t most = 0;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const std::size_t hosts = hosts_of_path[record_paths[r]].size();
    if (hosts > most) {
      most = hosts;
      main_path = record_paths[r];
    }
  }
  for (std::size_t r = 0; r < records.size(); ++r) {
    records[r].MainList = main_path && record_paths[r] == *main_path;
  }
  return records;
}

bool MarksVerification(std::string_view page) {
  const TLightTree tree(page);
  return std::any_of(tree.Nodes().begin(), tree.Nodes().end(),
                     [](const TNode& node) { return node.verification_mark; });
}

std::vector<std::string> GenericHosts(const std::vector<TGenericRecord>& records, bool main_list) {
  std::vector<std::string> hosts;
  hosts.reserve(records.size());
  for (const TGenericRecord& record : records) {
    if (!main_list || (record.MainList && !record.Own)) hosts.push_back(record.Host);
  }
  return hosts;
}

std::vector<TGenericPlace> GenericPlaces(const std::vector<TGenericRecord>& records) {
  std::vector<TGenericPlace> places;
  int others = 0;
  for (const TGenericRecord& record : records) {
    if (!record.MainList || record.Own) {
      ++others;
      continue;
    }
    const int low = static_cast<int>(places.size());
    places.push_back({low, low + others});
  }
  return places;
}

}  // namespace korvan
