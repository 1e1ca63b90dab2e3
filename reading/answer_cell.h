// The cell of an AI answer's row: where a site stands among the sources an
// answer cites, in the order the answer lists them. Shared by the answers
// read off an engine's own page, DataForSEO's AI Overview item and the
// answer services.
//
// Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// One source an answer cites.
struct TAnswerSource {
  std::string Url;   // the real target where known
  std::string Host;  // lower-cased; taken from Url when empty
};

// One answer's reading, or several asks of one question combined.
struct TAnswerCell {
  // "2", "1,3" (every place of the site), "?" (the answer cites other
  // sources only) or "-" (no answer, or one that cites no source).
  std::string Text;
  std::string Address;  // the site's first cited address; empty when none
  std::string Asks;     // several asks only: "2/?/-", one item per ask
};

// The lower-cased host of an address ("https://User@Www.A.com:8/x" gives
// "www.a.com"); the text itself, lower-cased, when it holds no "://".
std::string AddressHost(std::string_view address);

// Whether a source's host is the site's: the site's host stands in it, as a
// site is found in a result block ("example.com" is cited by
// "www.example.com").
bool SourceIsSite(std::string_view source_host, std::string_view site_host);

// The cell of one answer: `shown` false (the page shows no answer) or no
// source gives "-".
TAnswerCell AnswerCell(const std::vector<TAnswerSource>& sources, std::string_view site_host,
                       bool shown = true);

// The cell of a question asked several times, from each answer's cell: the
// site's best place over them, "?" when none cited it, "-" when none cited
// any source; Asks keeps each answer's first place. One answer is its own
// cell.
TAnswerCell CombineAsks(const std::vector<TAnswerCell>& asks);

// Of a cell kept with several asks ("2/?/3"): how many of them cite the
// site, and how many there were. {0, 0} for text of another shape.
struct TAskShare {
  int Citing = 0;
  int Asked = 0;
};
TAskShare AskShare(std::string_view asks);

}  // namespace korvan
