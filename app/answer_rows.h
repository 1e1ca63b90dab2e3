// The AI answer rows: "AI回答=1" in an engine's section gives the engine a
// second row a day, "<Name>AI", the site's places among the sources of the
// AI answer on the engine's own result page (or in DataForSEO's answer).
// The row is an element of Engines without a worker of its own: the
// engine's worker fills it from the pages it reads anyway.
//
// Main thread only, at start-up after the services are applied. Never
// throws; an engine that cannot give an AI answer gets no row and a line
// that says why.
#pragma once

#include <string>
#include <vector>

#include "engines/engine.h"
#include "platform/sys/private_profile.h"

namespace korvan {

// Appends the answer row of every engine whose section says "AI回答=1" and
// that can give one: its own pages with an "AI回答块" in its definition, or
// DataForSEO for Google. The row takes its engine's "启用" and day.
void AppendAnswerRows(const PrivateProfile& ini, std::vector<TTheardParam>& engines,
                      std::vector<std::string>& lines);

// Whether engines[j] is an answer row that its engine's worker fills.
bool IsAnswerRow(const std::vector<TTheardParam>& engines, std::size_t j);

}  // namespace korvan
