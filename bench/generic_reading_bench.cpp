// The generic reading beside an engine's definition on saved result pages.
//
//   generic_reading_bench PARAMS ENGINE=CHARSET=ADDRESS=PAGE...
//
// PARAMS is a parameter page (UTF-8); ADDRESS is where the page was asked
// (it holds no "="). Each page is converted from its
// charset to code page 936 and lower-cased, as the worker holds it; then
// read by the generic reading and by the named engine's definition, each
// as often as it takes to time it. One line per page, tab-separated: the
// page, the generic reading's and the definition's microseconds, the page's
// bytes, the cross-check ("agree", "disagree", "none" below three records),
// the definition's first block of each host of the generic main list (-1: none)
// and its count of blocks, comma-separated, and the generic reading's hosts
// ("-" for an unknown one, "*" after one outside the main list).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engines/engine.h"
#include "engines/run_params.h"
#include "platform/sys/codepage.h"
#include "query/query_thread.h"
#include "reading/definition_check.h"
#include "reading/generic_results.h"
#include "text/string_helpers.h"

using namespace korvan;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename F>
double MicrosPerCall(F&& f) {
  using Clock = std::chrono::steady_clock;
  int calls = 0;
  const auto start = Clock::now();
  auto now = start;
  do {
    f();
    ++calls;
    now = Clock::now();
  } while (now - start < std::chrono::milliseconds(200) && calls < 1000);
  return std::chrono::duration<double, std::micro>(now - start).count() / calls;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: generic_reading_bench PARAMS ENGINE=CHARSET=ADDRESS=PAGE...\n");
    return 2;
  }
  ParseRunParams(Utf8ToCp936(ReadAll(argv[1])));
  for (int a = 2; a < argc; ++a) {
    const std::string arg = argv[a];
    const std::size_t first = arg.find('=');
    const std::size_t second = arg.find('=', first + 1);
    const std::size_t third = arg.find('=', second + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string name = Utf8ToCp936(arg.substr(0, first));
    const std::string charset = arg.substr(first + 1, second - first - 1);
    const std::string address = arg.substr(second + 1, third - second - 1);
    const std::string path = arg.substr(third + 1);
    const std::string raw = ReadAll(path);
    std::string page = LowerAscii(ConvertCharsetLenient(raw, charset.c_str(), "GBK").value_or(raw));

    std::vector<TGenericRecord> records;
    const double generic_us = MicrosPerCall([&] { records = ReadGenericResults(page, address); });
    const std::vector<std::string> hosts = GenericHosts(records);
    std::vector<std::string> main_hosts = GenericHosts(records, true);
    if (main_hosts.size() > kMostCheckedRecords) main_hosts.resize(kMostCheckedRecords);
    double definition_us = 0;
    std::string check = "nodefinition";
    std::string blocks;
    for (TTheardParam& engine : Engines) {
      if (engine.Name != name) continue;
      engine.Host = "target.invalid";
      TPageReading reading;
      definition_us =
          MicrosPerCall([&] { reading = ReadPage(engine, page, false, 1, false, &main_hosts); });
      const std::vector<TGenericPlace> places = GenericPlaces(records);
      const TDefinitionCheck verdict =
          CheckDefinition(main_hosts, reading.GenericBlocks,
                          engine.Signs.CardsTakeRank ? nullptr : &places, reading.FirstRank - 1);
      check = verdict == dcAgrees ? "agree" : verdict == dcDisagrees ? "disagree" : "none";
      for (const std::vector<int>& held : reading.GenericBlocks) {
        blocks += held.empty() ? "-1" : std::to_string(held.front());
        blocks += ",";
      }
      blocks += std::to_string(reading.Blocks);
    }
    std::printf("%s\t%.1f\t%.1f\t%zu\t%s\t%s", path.c_str(), generic_us, definition_us, page.size(),
                check.c_str(), blocks.empty() ? "-" : blocks.c_str());
    for (const TGenericRecord& record : records) {
      std::printf("\t%s%s", record.Host.empty() ? "-" : record.Host.c_str(),
                  record.MainList ? "" : "*");
    }
    std::printf("\n");
  }
  return 0;
}
