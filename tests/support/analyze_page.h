// One page's analysis as the worker does it: the walk, the ranks appended
// to `result`, and message 1 of every hit posted on MessageQueue.
#pragma once

#include <string>
#include <string_view>

#include "query/query_thread.h"
#include "query/thread_strings.h"

namespace korvan::testing {

inline TPageVerdict AnalyzePage(const TTheardParam& engine, std::string_view page,
                                std::string_view keyword, std::string& result, bool stop_at_first,
                                int page_no) {
  const TPageReading reading = ReadPage(engine, page, stop_at_first, page_no, false);
  for (std::string& line : TSeQryThread::RecordHits(engine, reading, keyword, page_no, result)) {
    MessageQueue.Add(std::move(line));
  }
  return reading.Verdict;
}

}  // namespace korvan::testing
