// What korvan does with one fetched page, the fetch aside, beside
// `xmllint --html --noout` on the same bytes: the generic reading, the
// definition's reading with the blocks' fingerprints and the probes of the
// generic reading's hosts, the cross-check, the ranks, the signs of the
// page and the engine's AI answer with its cell. The goal on every page, ordinary or pathological:
// under half of xmllint's processor time and at most 12 times the page in memory.
//
// Each case runs in a child process of its own: the child makes or reads the
// page (code page 936, lower-cased, as the worker holds it), reads a small
// page first (what the worker sets up once for all its pages), resets its
// peak resident set (/proc/self/clear_refs), does the work once and reports
// its processor time and the page plus the peak above the resident set it
// had before; the least time of three runs counts. xmllint reads the same bytes from a temporary
// file; its processor time and peak resident set are its whole process's.
//
//   page_budget_bench PARAMS [REAL_PAGES_DIR]
//
// PARAMS is the parameter page (UTF-8) whose definitions read the pages;
// from REAL_PAGES_DIR (<engine>/<stem>.html with its .json) the largest page
// of each engine is taken.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/process_figures.h"
#include "bench/rich_result_pages.h"
#include "engines/engine.h"
#include "engines/page_signs.h"
#include "engines/run_params.h"
#include "platform/sys/codepage.h"
#include "query/query_thread.h"
#include "reading/ai_answer.h"
#include "reading/answer_cell.h"
#include "reading/definition_check.h"
#include "reading/generic_results.h"
#include "reading/verification_signs.h"
#include "text/string_helpers.h"

namespace korvan::bench {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr double kMiB = 1 << 20;

// `<div id="content_left">` and tables that are never closed, each with a
// highlighted title that links to a site of its own: every block of the
// definition runs to the end of the page, and the generic reading gives a
// hundred hosts to look for in each.
std::string PathologicalPage(std::size_t size) {
  std::string page = "<html><body><div id=\"content_left\">";
  page.reserve(size + 256);
  for (int n = 1; page.size() < size; ++n) {
    const std::string id = std::to_string(n);
    page += "<table id=\"" + id + "\"><tr><td><h3><a href=\"https://www.site" + id +
            ".com/\"><em>t</em></a></h3><span>text " + id + "</span></td></tr>";
  }
  return page;
}

// The largest page of each engine's folder, converted to code page 936 and
// lower-cased as the worker holds it, with the address it was asked at.
struct TRealPage {
  std::string Engine;  // code page 936
  std::string Path;
  std::string Address;
  std::string Charset;
};

// The value of a JSON text field ("url": "..."); empty for null or missing.
std::string JsonText(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return {};
  const std::size_t open = json.find_first_of("\"n", json.find(':', at) + 1);
  if (open == std::string::npos || json[open] != '"') return {};
  return json.substr(open + 1, json.find('"', open + 1) - open - 1);
}

std::string CharsetOf(const std::string& json, const std::string& raw) {
  std::string text = LowerAscii(JsonText(json, "content_type"));
  std::size_t at = text.find("charset=");
  if (at == std::string::npos) {
    text = LowerAscii(raw.substr(0, 4096));
    at = text.find("charset=");
  }
  if (at == std::string::npos) return "utf-8";
  std::string value = text.substr(at + 8, 32);
  value.erase(0, value.find_first_not_of("\"'"));
  value.resize(value.find_first_of("\"' >;") == std::string::npos ? value.size()
                                                                  : value.find_first_of("\"' >;"));
  return value.empty() ? "utf-8" : value;
}

std::vector<TRealPage> LargestRealPages(const std::string& folder) {
  const std::pair<const char*, const char*> engines[] = {
      {"baidu", "百度"}, {"360", "360So"}, {"sogou", "搜狗"}, {"bing", "必应"}, {"google", "谷歌"}};
  std::vector<TRealPage> pages;
  for (const auto& [directory, name] : engines) {
    std::error_code ec;
    std::filesystem::path largest;
    std::uintmax_t most = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(folder) / directory, ec)) {
      if (entry.path().extension() != ".html") continue;
      const std::uintmax_t size = entry.file_size(ec);
      if (!ec && size > most) {
        most = size;
        largest = entry.path();
      }
    }
    if (largest.empty()) continue;
    const std::string json = ReadAll(std::filesystem::path(largest).replace_extension(".json"));
    const std::string address = JsonText(json, "url");
    pages.push_back({Utf8ToCp936(name), largest.string(), address.substr(0, address.find('?')),
                     CharsetOf(json, ReadAll(largest.string()))});
  }
  return pages;
}

// The engine of the parameter page, looking for a host that no page holds
// (the walk then reads every block).
const TTheardParam* EngineNamed(const std::string& name) {
  for (TTheardParam& engine : Engines) {
    if (engine.Name != name) continue;
    engine.Host = "www.target.invalid";
    return &engine;
  }
  return nullptr;
}

// What the worker does with a fetched page; returns a few words of what it
// read, so that the work cannot be left out.
std::string ReadLikeTheWorker(const TTheardParam& engine, std::string_view page,
                              std::string_view address) {
  const std::vector<TGenericRecord> records = ReadGenericResults(page, address);
  std::vector<std::string> hosts = GenericHosts(records, true);
  if (hosts.size() > kMostCheckedRecords) hosts.resize(kMostCheckedRecords);
  std::vector<TGenericPlace> places;
  if (!engine.Signs.CardsTakeRank) places = GenericPlaces(records);
  const TPageReading reading = ReadPage(engine, page, false, 1, true, &hosts);
  const TDefinitionCheck check =
      CheckDefinition(hosts, reading.GenericBlocks, places.empty() ? nullptr : &places,
                      static_cast<int>(reading.FirstRank - 1));
  std::string result;
  TSeQryThread::RecordHits(engine, reading, "keyword", 1, result);
  // The signs of a page whose results the definition does not read.
  const bool unread = reading.Verdict == pvNoResultPage || reading.Verdict == pvNothingRead;
  const bool signs =
      unread &&
      (IsVerificationPage(page, engine.Signs) || HoldsSign(page, engine.Signs.ScriptPage) ||
       HoldsSign(page, engine.Signs.NoResultPage) || MarksVerification(page));
  // The AI answer on the same page (nothing without the engine's landmark).
  const TAiAnswer answer = ReadAiAnswer(page, engine.Signs);
  const TAnswerCell cell = AnswerCell(answer.Sources, engine.Host, answer.Shown);
  const char* const checks[] = {"no opinion", "agrees", "disagrees"};
  return std::to_string(reading.Blocks) + " blocks, " + std::to_string(hosts.size()) + " hosts, " +
         checks[check] + (signs ? ", signs" : "") +
         (answer.Shown
              ? ", AI answer of " + std::to_string(answer.Sources.size()) + " sources: " + cell.Text
              : "");
}

struct TFigures {
  double cpu = 0;
  double mib = 0;
};

// xmllint's processor time and peak resident set on the bytes of `path`;
// with `huge`, past libxml2's limit of 256 nested elements, where it stops
// reading otherwise.
bool RunXmllint(const std::string& path, bool huge, TFigures& figures) {
  const pid_t child = fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execlp("xmllint", "xmllint", "--html", "--noout", huge ? "--huge" : "--html", path.c_str(),
           static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == 127) {
    return false;
  }
  figures.cpu = CpuSeconds(usage);
  figures.mib = static_cast<double>(usage.ru_maxrss) / 1024;
  return true;
}

// Korvan's work on the page that `make` gives, in a child process, which
// also writes the page to `path`; false when the child fails.
bool RunKorvan(const std::string& path, const TTheardParam& engine, const std::string& address,
               const std::function<std::string()>& make, TFigures& figures, double& page_mib,
               std::string& read) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const std::string page = make();
    std::ofstream(path, std::ios::binary).write(page.data(), std::streamsize(page.size()));
    // What the worker sets up once for all its pages (the code page tables
    // of the sign words) is set up before.
    ReadLikeTheWorker(engine, "<html><body><h3><a href=\"https://a.com/\">a</a></h3></body></html>",
                      address);
    const bool reset = ResetPeak();
    const long before = StatusKiB("VmRSS");
    const double start = CpuSeconds();
    const std::string words = ReadLikeTheWorker(engine, page, address);
    const double cpu = CpuSeconds() - start;
    const double mib = static_cast<double>(page.size()) / kMiB +
                       (reset ? static_cast<double>(StatusKiB("VmHWM") - before) / 1024 : -1e9);
    char line[512];
    const int n = std::snprintf(line, sizeof line, "%.3f %.4f %.3f %s", page.size() / kMiB, cpu,
                                mib, words.c_str());
    if (n > 0 && write(pipe_fds[1], line, static_cast<std::size_t>(n)) < 0) std::_Exit(1);
    std::_Exit(0);
  }
  close(pipe_fds[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  int consumed = 0;
  if (std::sscanf(answer.c_str(), "%lf %lf %lf %n", &page_mib, &figures.cpu, &figures.mib,
                  &consumed) != 3) {
    return false;
  }
  read = answer.substr(static_cast<std::size_t>(consumed));
  return true;
}

// Each figure the least processor time of kRuns runs (the machine may be
// busy with other work) and the largest peak.
constexpr int kRuns = 3;

// One case, korvan's work and xmllint's side by side: one line.
void RunCase(const std::string& name, const TTheardParam& engine, const std::string& address,
             const std::function<std::string()>& make) {
  char path[] = "/tmp/page_budget_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return;
  close(fd);
  TFigures korvan{1e9, 0}, xmllint{1e9, 0}, whole{1e9, 0};
  double page_mib = 0;
  std::string read;
  bool ran = true;
  for (int run = 0; run < kRuns && ran; ++run) {
    TFigures once, plain, huge;
    ran = RunKorvan(path, engine, address, make, once, page_mib, read) &&
          RunXmllint(path, false, plain) && RunXmllint(path, true, huge);
    for (auto [all, one] : {std::pair{&korvan, &once}, {&xmllint, &plain}, {&whole, &huge}}) {
      all->cpu = std::min(all->cpu, one->cpu);
      all->mib = std::max(all->mib, one->mib);
    }
  }
  std::remove(path);
  if (!ran) {
    std::printf("%-44s failed\n", name.c_str());
    return;
  }
  const double goal = std::max(xmllint.cpu, whole.cpu) / 2;
  std::printf("%-44s %6.2f %8.3f %8.3f %8.3f %6.2f %-3s %8.1f %6.1f %-3s %8.1f  %s\n", name.c_str(),
              page_mib, korvan.cpu, xmllint.cpu, whole.cpu, korvan.cpu / (2 * goal),
              korvan.cpu < goal ? "ok" : "NO", korvan.mib, korvan.mib / page_mib,
              korvan.mib <= 12 * page_mib ? "ok" : "NO", std::max(xmllint.mib, whole.mib),
              read.c_str());
  std::fflush(stdout);
}

}  // namespace
}  // namespace korvan::bench

int main(int argc, char** argv) {
  using namespace korvan;
  using namespace korvan::bench;
  if (argc < 2) {
    std::fprintf(stderr, "usage: page_budget_bench PARAMS [REAL_PAGES_DIR]\n");
    return 2;
  }
  ParseRunParams(Utf8ToCp936(ReadAll(argv[1])));
  const TTheardParam* baidu = EngineNamed(Utf8ToCp936("百度"));
  if (baidu == nullptr) {
    std::fprintf(stderr, "page_budget_bench: no [百度] in %s\n", argv[1]);
    return 2;
  }
  std::printf("%-44s %6s %8s %8s %8s %6s %-3s %8s %6s %-3s %8s  %s\n", "page", "MiB", "cpu s",
              "xmllint", "--huge", "ratio", "<½", "peak MiB", "xpage", "≤12", "xmllint", "read");
  const std::string baidu_address = "https://www.baidu.com/s";
  RunCase("9,000 Baidu-shaped results (百度)", *baidu, baidu_address,
          [] { return MakeRichResultPage(PageShape::kBaidu, std::size_t{5500} << 10); });
  for (const std::size_t kib : {std::size_t{1024}, std::size_t{10957}}) {
    RunCase("pathological, never-closed tables (百度)", *baidu, baidu_address,
            [kib] { return PathologicalPage(kib << 10); });
  }
  RunCase("nothing but tags, <a> (百度)", *baidu, baidu_address, [] {
    std::string page = "<html><body><div id=\"content_left\">";
    while (page.size() < (std::size_t{1} << 20)) page += "<a>";
    return page;
  });
  if (const TTheardParam* google = EngineNamed(Utf8ToCp936("谷歌"))) {
    RunCase("AI answer of unclosed divs and links (谷歌)", *google, "https://www.google.com/search",
            [] {
              std::string page = "<html><body><div><h1>ai overview</h1>";
              for (int n = 1; page.size() < (std::size_t{1} << 20); ++n) {
                page += "<div><!-- <div> --><a href=\"https://www.s" + std::to_string(n) +
                        ".com/#x\"><a ";
              }
              return page;
            });
  }
  if (argc > 2) {
    for (const TRealPage& real : LargestRealPages(argv[2])) {
      const TTheardParam* engine = EngineNamed(real.Engine);
      if (engine == nullptr) continue;
      RunCase(std::filesystem::path(real.Path).filename().string().substr(0, 44), *engine,
              real.Address, [&real] {
                const std::string raw = ReadAll(real.Path);
                return LowerAscii(
                    ConvertCharsetLenient(raw, real.Charset.c_str(), "GBK").value_or(raw));
              });
    }
  }
  return 0;
}
