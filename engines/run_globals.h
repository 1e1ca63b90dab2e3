// The run date and the five run texts of the parameter page (code page 936).
// Written only by LoadRunParams on the main thread before any worker starts;
// read-only afterwards, so plain globals are safe.
#pragma once

#include <string>
#include <vector>

#include "engines/page_signs.h"

namespace korvan {

extern double RunDate;  // date-time double; see platform/date_time.h
extern std::string ExitUrl;
extern std::string LatestVersion;
extern std::string MenuText0;
extern std::string MenuText1;
extern std::string NoticeText;
// The names of engine blocks that the page repeats (only the first block of
// a name is used), in order, each once.
extern std::vector<std::string> RepeatedEngineBlocks;
// The signs of every engine: the keyed lines of the prelude after its sixth
// line ("无结果页面=" for a phrase of a page without results, and the like).
extern TPageSigns CommonSigns;
// The page's "Date" header when it gave a date no row can hold (RunDate is
// then the local clock); empty otherwise.
extern std::string UnusableDateHeader;

}  // namespace korvan
