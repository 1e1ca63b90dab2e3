// The walk through an answer service: each keyword asked as the user's
// question, "次数" times, one request at a time with the engine's pause
// before each but the first; the keyword's cell is the site's best place
// among the sources of its answers. A failed ask fails the keyword whole.
#include <chrono>
#include <string>
#include <vector>

#include "platform/http/http_client.h"
#include "platform/sys/codepage.h"
#include "query/engine_blocks.h"
#include "query/esc_key_thread.h"
#include "query/messages.h"
#include "services/answer_reply.h"
#include "services/dataforseo_answer.h"
#include "services/search_service.h"
#include "services/service_walks.h"

namespace korvan {

namespace {

using Clock = std::chrono::steady_clock;

bool StopRequested() { return StopFlag.load(std::memory_order_acquire); }

// What one ask gave: the answer's reading, or why there is none.
struct TAsked {
  TFailReason Reason = frNone;
  std::string Detail;  // code page 936
  TAnswerReply Reply;
};

TAsked JudgeAnswer(const HttpPostResult& answer, TServiceKind kind) {
  TAsked asked;
  if (!answer.completed) {
    asked.Reason = frServiceUnreachable;
    asked.Detail = answer.error;
    return asked;
  }
  asked.Reply = ReadAnswerReply(kind, answer.body);
  const std::string& words = asked.Reply.ServiceWords;
  std::string status = "HTTP " + std::to_string(answer.status);
  if (!words.empty()) status += Cp936Text("：") + Utf8ToCp936(ServiceText(words));
  if (answer.status == 401 || answer.status == 403) {
    asked.Reason = frServiceKey;
  } else if (answer.status == 429) {
    asked.Reason = frServiceBusy;
  } else if (answer.status >= 500) {
    asked.Reason = frServiceError;
  } else if (answer.status != 200) {
    asked.Reason = frServiceFailed;
  } else if (!asked.Reply.Read) {
    asked.Reason = frServiceFailed;
    status = Utf8ToCp936(asked.Reply.Unread) +
             (words.empty() ? std::string() : Cp936Text("：") + Utf8ToCp936(ServiceText(words)));
  } else {
    return asked;
  }
  asked.Detail = status;
  return asked;
}

// "（第【k】次，共【n】次）" of ask k of n; empty for a single ask.
std::string AskText(int ask, int asks) {
  if (asks <= 1) return std::string();
  return Cp936Text("（第") + WrapArgument(std::to_string(ask)) + Cp936Text("次，共") +
         WrapArgument(std::to_string(asks)) + Cp936Text("次）");
}

// Where the site stands in one answer, in words.
std::string AnswerLine(const TTheardParam& engine, const std::string& keyword,
                       const TAnswerCell& cell, std::size_t sources, const std::string& ask) {
  std::string line = WrapArgument(engine.Name) + Cp936Text("对关键字") + WrapArgument(keyword) +
                     Cp936Text("的回答") + ask;
  if (cell.Text == "-") return line + Cp936Text("没有引用任何来源...");
  if (cell.Text == "?") {
    return line + Cp936Text("引用了") + WrapArgument(std::to_string(sources)) +
           Cp936Text("个来源，其中没有") + WrapArgument(engine.Host) + "...";
  }
  return line + Cp936Text("引用了") + WrapArgument(engine.Host) + Cp936Text("，位于所引用的") +
         WrapArgument(std::to_string(sources)) + Cp936Text("个来源中的第") +
         WrapArgument(cell.Text) + Cp936Text("位...");
}

}  // namespace

TFailReason TAnswerServiceWalk::Run(TServiceWalkContext& worker) {
  TTheardParam& engine = worker.Engine();
  TSearchService& service = *engine.Service;
  const TServiceSetting& setting = service.Setting();
  const std::string service_name = Utf8ToCp936(std::string(ServiceName(setting.Kind)));
  const int asks = engine.Asks < 1 ? 1 : engine.Asks;
  const auto pause = std::chrono::milliseconds(engine.PauseTime > 0 ? engine.PauseTime : 0);
  JsonRequest request;
  request.Url = AnswerRequestUrl(setting);
  request.Authorization = service.Authorization();
  request.LimitMs = setting.TimeoutMs;
  request.MaxAnswerBytes = kMaxBodyBytes;
  bool first = true;
  Clock::time_point ready = Clock::now();
  for (int i = 0; i < engine.Keywords->Count(); ++i) {
    if (StopRequested()) return frInterrupted;
    const TKeywordLine line = worker.ReadKeywordLine(i);
    if (line.Keyword.empty()) continue;
    request.Body = AnswerRequestBody(setting, Cp936ToUtf8(line.Keyword));
    std::vector<TAnswerCell> cells;
    for (int ask = 1; ask <= asks; ++ask) {
      if (!first && !worker.WaitUntil(ready)) return frInterrupted;
      if (StopRequested()) return frInterrupted;
      first = false;
      const std::string ask_text = AskText(ask, asks);
      worker.Post(Cp936Text("正在向") + WrapArgument(engine.Name) + Cp936Text("询问关键字") +
                  WrapArgument(line.Keyword) + ask_text + "...");
      const HttpPostResult answer = service.Request(request);
      ready = Clock::now() + pause;
      const TAsked asked = JudgeAnswer(answer, setting.Kind);
      service.Count(1, 0, asked.Reason == frNone ? 0 : 1, asked.Reply.Cost);
      if (asked.Reason == frServiceKey) {
        // The key is wrong for every question: one line, and the engine
        // stops for the run.
        worker.Post(Cp936Text("答案服务") + WrapArgument(service_name) + Cp936Text("拒绝了") +
                    WrapArgument(engine.Name) + Cp936Text("的 服务密码（") + asked.Detail +
                    Cp936Text("），请改正 配置.ini 中 [") + engine.Name +
                    Cp936Text("] 一节的 服务密码（API key）；本次查询不再使用它..."));
        EngineBlocks.StopByService(engine.Name, frServiceKey);
        worker.NoteReason(i, frServiceKey);
        return frServiceKey;
      }
      if (asked.Reason != frNone) {
        worker.Post(Cp936Text("询问") + WrapArgument(engine.Name) + Cp936Text("关键字") +
                    WrapArgument(line.Keyword) + ask_text + Cp936Text("失败，关键字") +
                    WrapArgument(line.Keyword) + Cp936Text("的查询终止..."));
        worker.Post(ThroughService(ReasonLine(asked.Reason, asked.Detail), service_name));
        worker.NoteReason(i, asked.Reason);
        // Limits and a service out of reach in a row stop the engine as
        // an engine's own refusals do.
        const bool unreachable = asked.Reason == frServiceUnreachable;
        if (unreachable || asked.Reason == frServiceBusy) {
          const int in_a_row = EngineBlocks.CountRefusal(engine.Name);
          if (in_a_row >= kRefusalsToStop) {
            EngineBlocks.Stop(engine.Name, unreachable);
            worker.Post(unreachable ? EngineUnreachableLine(engine.Name, in_a_row)
                                    : EngineStoppedLine(engine.Name, in_a_row));
            return unreachable ? frEngineUnreachable : frEngineStopped;
          }
        }
        cells.clear();
        break;
      }
      EngineBlocks.CountAnswer(engine.Name);
      cells.push_back(AnswerCell(asked.Reply.Sources, engine.Host));
      worker.Post(
          AnswerLine(engine, line.Keyword, cells.back(), asked.Reply.Sources.size(), ask_text));
    }
    if (!cells.empty()) worker.RecordAnswer(i, CombineAsks(cells));
  }
  return frNone;
}

}  // namespace korvan
