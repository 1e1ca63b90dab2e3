// The AI answer an engine shows above its results, read off its own result
// page by the engine's signs (engines/page_signs.h): whether the page shows
// one, and the sources it cites in the order the page lists them.
//
// The answer begins at the first of the engine's landmarks (AI回答块=) and
// runs to the "</div>" that closes the div holding the landmark (comments,
// scripts and styles passed over), or to the page's end when none does. Its
// sources are its links that leave for another site: each real target (a
// redirect's "/url?q=" target) once, its "#..." part aside, unless it holds
// a text of AI回答非来源= (the engine's own links: searches, help, privacy).
// An answer without such links, like a box saying that no answer is
// available, cites no source.
//
// Pure and thread-safe; linear in the page's bytes whatever they hold.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "engines/page_signs.h"
#include "reading/answer_cell.h"

namespace korvan {

// At most this many sources are kept of one answer.
inline constexpr std::size_t kMostAnswerSources = 100;

struct TAiAnswer {
  bool Shown = false;                  // a landmark stands on the page
  std::vector<TAnswerSource> Sources;  // in the page's order
};

// The answer of a fetched (lower-cased) page; nothing shown when the signs
// have no landmark.
TAiAnswer ReadAiAnswer(std::string_view page, const TPageSigns& signs);

}  // namespace korvan
