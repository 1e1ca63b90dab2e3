#include "app/answer_rows.h"

#include <algorithm>

#include "platform/sys/codepage.h"
#include "query/messages.h"
#include "services/search_service.h"
#include "text/string_helpers.h"

namespace korvan {

namespace {

constexpr std::string_view kAiAnswer = "AI回答";
constexpr std::string_view kRowSuffix = "AI";

bool SaysYes(const std::string& text) { return text == "1" || text == Cp936Text("是"); }

// Why `engine` cannot give an AI answer row; empty when it can.
std::string WhyNoAnswerRow(const TTheardParam& engine) {
  if (!engine.Service) {
    return engine.Signs.AiAnswerBlock.empty()
               ? Cp936Text("的定义（运行参数）中没有 AI回答块，无法读出它的AI回答")
               : std::string();
  }
  const TServiceKind kind = engine.Service->Setting().Kind;
  if (kind == skDataForSeo && engine.Service->Setting().EngineCode == "google") return {};
  if (IsAnswerService(kind)) return Cp936Text("本身就是AI回答，它的行已是所引用来源中的位置");
  return Cp936Text("的搜索服务") + WrapArgument(Utf8ToCp936(std::string(ServiceName(kind)))) +
         Cp936Text("不给出AI回答（DataForSEO 只为谷歌给出 AI 概览）");
}

}  // namespace

void AppendAnswerRows(const PrivateProfile& ini, std::vector<TTheardParam>& engines,
                      std::vector<std::string>& lines) {
  const std::size_t own = engines.size();
  for (std::size_t j = 0; j < own; ++j) {
    if (engines[j].AnswerOf >= 0 || engines[j].AnswerRow >= 0) continue;
    const std::string name = engines[j].Name;
    const std::string value =
        std::string(TrimBlanks(ini.ReadString(name, Cp936Text(kAiAnswer)).value_or("")));
    if (!SaysYes(value)) continue;
    if (engines[j].Enabled.empty()) continue;  // used for no sheet: nothing to add
    const std::string why = WhyNoAnswerRow(engines[j]);
    const std::string row_name = name + std::string(kRowSuffix);
    const bool taken = std::any_of(engines.begin(), engines.end(), [&](const TTheardParam& e) {
      return PrivateProfile::SameName(e.Name, row_name);
    });
    if (!why.empty() || taken) {
      lines.push_back(Cp936Text("设置") + WrapArgument("[" + name + "]") +
                      Cp936Text("中的 AI回答=1 不写行：搜索引擎") + WrapArgument(name) +
                      (taken ? Cp936Text("的AI回答行名") + WrapArgument(row_name) +
                                   Cp936Text("已是另一节的名称")
                             : why) +
                      "...");
      continue;
    }
    TTheardParam row;
    row.Name = row_name;
    row.Enabled = engines[j].Enabled;
    row.RunDate = engines[j].RunDate;
    row.Keywords = std::make_unique<TStringList>();
    row.Results = std::make_unique<TStringList>();
    row.AnswerOf = static_cast<std::int32_t>(j);
    row.Done.store(true, std::memory_order_release);
    engines[j].AnswerRow = static_cast<std::int32_t>(engines.size());
    engines.push_back(std::move(row));
  }
}

bool IsAnswerRow(const std::vector<TTheardParam>& engines, std::size_t j) {
  return j < engines.size() && engines[j].AnswerOf >= 0;
}

}  // namespace korvan
