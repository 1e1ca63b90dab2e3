// The DataForSEO tasks that were posted (and paid for) but whose answers are
// not yet in the workbook, kept in a file beside the workbook so that a run
// stopped by Esc, Ctrl+C, the queue's bound or a refusal costs nothing the
// next time: the next run collects them instead of posting their keywords
// again.
//
// The file is JSON (UTF-8) with one entry per task: its id, the engine, the
// keyword, the device, the place, the depth, the tag and the day whose row
// it answers, whether it asked for the AI Overview (an entry without it did
// not), and when it was posted. It is written whole through the
// crash-safe replace right after each post and once the run's answers are
// saved, so a kill at any point loses no task id the service gave; it is
// removed when no task is left. A file that cannot be read is set aside
// under another name, never overwritten.
//
// Thread-safe: run control opens the file and forgets the collected tasks
// while no worker runs; the engines' workers claim, keep and settle tasks
// side by side. Lines are code page 936.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

struct TKeptTask {
  std::string Id;
  std::string Engine;   // the engine's name, code page 936
  std::string Se;       // the service's name of the engine: "baidu"...
  std::string Keyword;  // UTF-8, as posted
  bool Mobile = false;
  std::string Location;  // UTF-8, as posted; empty: none was sent
  int Depth = 10;
  std::string Tag;
  std::string Day;          // "yyyy/mm/dd": the day whose row it answers
  bool AiOverview = false;  // posted with load_async_ai_overview
  double Posted = 0;        // local date-time of the post
};

// The file's name after the workbook's companion stem
// (workbook/companion_files.h): "关键字-DataForSEO任务.json".
inline constexpr std::string_view kDataForSeoTasksSuffix = "-DataForSEO任务.json";

// How long DataForSEO keeps a standard task's results for task_get.
inline constexpr int kDataForSeoKeepsDays = 30;

class TKeptTasks {
 public:
  // Reads the kept tasks from `path` (UTF-8; empty: none are kept in this
  // run), setting a damaged file aside, and drops those posted more than
  // kDataForSeoKeepsDays before `now` or for another day than `run_date`'s
  // (both local date-times). A new file takes the permissions of
  // `mode_source` (the workbook). Returns the lines that say what was
  // dropped or set aside. Every task is unclaimed afterwards.
  std::vector<std::string> Open(const std::string& path, const std::string& mode_source, double now,
                                double run_date);

  // A kept task that asks what `question` asks (its engine, service engine,
  // keyword, device, place and day, at least its depth, and the AI Overview
  // when it does), not claimed or settled in this run: it is claimed and
  // returned.
  std::optional<TKeptTask> Claim(const TKeptTask& question);

  // Keeps `tasks` and writes the file. The first time in a run that it
  // cannot be written, the line that says so; else empty.
  std::string Keep(const std::vector<TKeptTask>& tasks);

  // The task `id` is settled: answered, failed or unknown to the service.
  // It leaves the file with ForgetSettled, once its answer is saved.
  void Settle(const std::string& id);

  // The file's name (UTF-8) while it holds every task kept; empty when no
  // file is kept or it could not be written.
  std::string KeptPath();

  // Writes the file without the settled tasks (removes it when none is
  // left). Call once the workbook holding their answers is saved. Returns
  // the line when the file cannot be written.
  std::vector<std::string> ForgetSettled();

 private:
  struct TEntry {
    TKeptTask Task;
    bool Claimed = false;
    bool Settled = false;
  };
  // Writes the kept tasks (all but the settled when `without_settled`);
  // the line when it fails, once a run.
  std::string WriteLocked(bool without_settled);

  std::mutex mutex_;
  std::string path_;
  std::string mode_source_;
  std::vector<TEntry> entries_;
  bool unwritten_ = false;  // the last write failed
  bool told_unwritable_ = false;
};

// The tasks of the workbook of the current run.
extern TKeptTasks KeptDataForSeoTasks;

}  // namespace korvan
