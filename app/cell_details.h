// What the runs of this execution learned of the cells they wrote beyond
// their text (the address of the site's first result, each ask of an
// answer asked several times), for the history to keep beside the cell.
//
// Main thread only. Texts are code page 936 as the workbook's.
#pragma once

#include <string>

#include "engines/engine.h"

namespace korvan {

// Notes what keyword column `keyword` of `engine`'s row of the day, on the
// sheet of `host` (lower-cased), holds besides its text; a later note of
// the same cell replaces it.
void NoteCellDetail(const std::string& host, const std::string& engine, double day,
                    const std::string& keyword, const TCellDetail& detail);

// The note of a cell; null when this execution wrote none.
const TCellDetail* FindCellDetail(const std::string& host, const std::string& engine, double day,
                                  const std::string& keyword);

// Forgets every note (tests).
void ForgetCellDetails();

}  // namespace korvan
