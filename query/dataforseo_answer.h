// DataForSEO's SERP API: the body of a task post and what its answers say
// (the envelope's status, each task's status, cost and id, the ids of the
// ready tasks, and a task's organic items). Pure and thread-safe; never
// throws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvan {

struct TSerpTask {
  std::string Keyword;   // UTF-8
  int Depth = 10;        // results to read, a multiple of 10
  bool Mobile = false;   // device "mobile", else "desktop"
  std::string Location;  // "location_name", UTF-8; empty: none sent
  std::string Language;  // "language_name"; empty: none sent
  std::string Tag;       // comes back with the task
};

// The JSON array of a task_post.
std::string TaskPostBody(const std::vector<TSerpTask>& tasks);

// An organic result of a task: rank_group and where it points.
struct TSerpItem {
  int RankGroup = 0;
  std::string Url;     // lower-cased
  std::string Domain;  // lower-cased
};

struct TTaskAnswer {
  std::string Id;
  int StatusCode = 0;
  std::string StatusMessage;
  double Cost = 0;
  std::string Tag;  // data.tag
  // tasks_ready: the ids of the ready tasks its result lists.
  std::vector<std::string> ReadyIds;
  // task_get: the organic items of its result, ads and other items left out.
  std::vector<TSerpItem> Organic;
  bool HasResult = false;  // "result" holds at least one entry
};

struct TServiceAnswer {
  bool Read = false;  // the answer is DataForSEO's JSON envelope
  int StatusCode = 0;
  std::string StatusMessage;
  std::vector<TTaskAnswer> Tasks;
};

TServiceAnswer ReadDataForSeoAnswer(std::string_view body);

// Status codes of DataForSEO's answers.
inline constexpr int kDfsOk = 20000;
inline constexpr int kDfsTaskCreated = 20100;
inline constexpr int kDfsNoResults = 40102;
inline constexpr int kDfsTaskHanded = 40601;
inline constexpr int kDfsTaskInQueue = 40602;

// A refusal of the account: the login or password (401xx), money or access
// (402xx but its rate limits).
bool IsLoginRefusal(long http_status, int status_code);
bool IsAccountRefusal(long http_status, int status_code);
// Too many requests (429, 40202, 40209).
bool IsRateLimit(long http_status, int status_code);

}  // namespace korvan
