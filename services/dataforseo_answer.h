// DataForSEO's SERP API: the body of a task post, what its answers say
// (the envelope's status, each task's status, cost and id, the ids of the
// ready tasks, a task's organic items and the sources its AI Overview
// cites), and whether an answer answers the task asked. Pure and
// thread-safe; never throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reading/answer_cell.h"

namespace korvan {

struct TSerpTask {
  std::string Keyword;   // UTF-8
  int Depth = 10;        // results to read, a multiple of 10
  bool Mobile = false;   // device "mobile", else "desktop"
  std::string Location;  // "location_name", UTF-8; empty: none sent
  std::string Language;  // "language_name"; empty: none sent
  std::string Tag;       // comes back with the task
  // "load_async_ai_overview": Google's AI Overview is read even where the
  // page loads it after the results. Its item comes only in the advanced
  // result (kDfsAdvancedResult).
  bool AiOverview = false;
};

// The path of task_get for a task: the advanced result carries every item
// of the page (the AI Overview among them), the regular one the organic and
// paid results only.
inline constexpr std::string_view kDfsRegularResult = "task_get/regular/";
inline constexpr std::string_view kDfsAdvancedResult = "task_get/advanced/";

// The JSON array of a task_post.
std::string TaskPostBody(const std::vector<TSerpTask>& tasks);

// An organic result of a task: rank_group and where it points.
struct TSerpItem {
  std::int64_t RankGroup = 0;
  std::string Url;      // lower-cased
  std::string Domain;   // lower-cased
  std::string Address;  // the url as given: the real target
};

struct TTaskAnswer {
  std::string Id;
  int StatusCode = 0;
  std::string StatusMessage;
  double Cost = 0;      // what the task cost, USD: 0 without a usable cost
  std::string BadCost;  // a cost that is no non-negative number (JSON text, clipped)
  std::string Tag;      // data.tag
  std::string Keyword;  // data.keyword: the keyword as posted
  // tasks_ready: the ids of the ready tasks its result lists.
  std::vector<std::string> ReadyIds;
  // task_get: the organic items of its result, ads and other items left out.
  std::vector<TSerpItem> Organic;
  // task_get/advanced: whether the page shows an AI Overview (an item of
  // type "ai_overview"), and the sources it cites: its "references", in
  // order.
  bool AiOverviewShown = false;
  std::vector<TAnswerSource> AiSources;
  bool HasResult = false;     // "result" holds at least one entry
  std::string ResultKeyword;  // the first result's "keyword"
  // An organic item's rank_group that is no rank (JSON text, clipped);
  // empty when every one is.
  std::string BadRank;
};

struct TServiceAnswer {
  bool Read = false;  // the answer is DataForSEO's JSON envelope
  int StatusCode = 0;
  // The envelope's words; for an answer beyond the bounds of
  // services/service_json.h, why it was not read.
  std::string StatusMessage;
  std::vector<TTaskAnswer> Tasks;
};

TServiceAnswer ReadDataForSeoAnswer(std::string_view body);

// Status codes of DataForSEO's answers.
inline constexpr int kDfsOk = 20000;
inline constexpr int kDfsTaskCreated = 20100;
inline constexpr int kDfsNoResults = 40102;
inline constexpr int kDfsTaskNotFound = 40401;
inline constexpr int kDfsTaskHanded = 40601;
inline constexpr int kDfsTaskInQueue = 40602;

// Whether `id` has the shape of the service's task ids: 36 characters,
// hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by "-". Only such
// an id goes into a request's address.
bool IsServiceTaskId(std::string_view id);

// What keeps `answer`, task_get's answer for the task `id` that posted
// `question`, from answering it (UTF-8 words for the reason line): another
// task's id, tag or keyword, a completed task without a result, or a
// rank_group that is no rank. Empty when it answers it.
std::string AnswerMismatch(const TTaskAnswer& answer, std::string_view id,
                           const TSerpTask& question);

// A text of the service (an id, a keyword) as a reason line names it: at
// most 64 bytes of whole UTF-8 characters, control characters as "?".
std::string ServiceText(std::string_view text);

// A refusal of the account: the login or password (401xx), money or access
// (402xx but its rate limits).
bool IsLoginRefusal(long http_status, int status_code);
bool IsAccountRefusal(long http_status, int status_code);
// Too many requests (429, 40202, 40209).
bool IsRateLimit(long http_status, int status_code);

}  // namespace korvan
