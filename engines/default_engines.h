// The four built-in search engines, used when the parameter page brings none.
// Texts are UTF-8; the engines appended from them hold code page 936.
// Immutable; safe from any thread.
#pragma once

#include <array>
#include <vector>

#include "engines/engine.h"

namespace korvan {

// One row: name, URL template, extraction spec, per-page count, UseXmlHttp.
using TDefaultEngineRow = std::array<const char*, 5>;

extern const std::array<TDefaultEngineRow, 4> DefaultEngines;

// Appends one engine per row of DefaultEngines, the two numbers converted
// from their texts, with the signs of their verification, script and
// no-result pages; every other field keeps its zero value.
void AppendDefaultEngines(std::vector<TTheardParam>& engines);

}  // namespace korvan
