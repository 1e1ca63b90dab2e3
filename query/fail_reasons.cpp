#include "query/fail_reasons.h"

#include "platform/sys/codepage.h"
#include "query/messages.h"
#include "text/string_helpers.h"

namespace korvan {

TFailTally RunFailures;

namespace {

struct ReasonText {
  const char* line;     // after message 6; "[detail]" is the wrapped detail
  const char* summary;  // after "其中 【count】 处："
};

// Indexed by TFailReason.
const std::array<ReasonText, kFailReasonCount> kReasonTextsUtf8 = {{
    {"", ""},
    {"原因：无法解析地址[detail]，请检查网络连接和DNS设置...",
     "无法解析地址，请检查网络连接和DNS设置..."},
    {"原因：无法连接到[detail]，请检查网络连接...", "无法连接服务器，请检查网络连接..."},
    {"原因：超过预设时间[detail]毫秒仍未连上服务器...",
     "连接超时，请检查网络连接，或加大访问时限..."},
    {"原因：超过[detail]毫秒没有收到任何数据...", "接收数据超时，请检查网络连接..."},
    {"原因：超过[detail]毫秒仍未收完页面...", "整个请求超时，请检查网络连接..."},
    {"原因：页面超过[detail]MiB的大小上限...", "页面超过大小上限..."},
    {"原因：传输出错[detail]...", "传输出错，请检查网络连接..."},
    {"原因：无法连接代理服务器[detail]，请检查代理设置（配置.ini 中的 代理，或 "
     "http_proxy、https_proxy）...",
     "无法连接代理服务器，请检查代理设置..."},
    {"原因：代理服务器[detail]没有正常应答（超时、断开连接、答的不是HTTP或不接受用户名和密码），"
     "请检查代理设置...",
     "代理服务器没有正常应答，请检查代理设置..."},
    {"原因：HTTP状态[detail]，搜索引擎拒绝本机访问...",
     "搜索引擎拒绝访问（HTTP 403），请过一段时间再查询..."},
    {"原因：HTTP状态[detail]，搜索引擎限制本机的访问频率...",
     "搜索引擎限制访问频率（HTTP 429），请过一段时间再查询，或加大暂停时间..."},
    {"原因：HTTP状态[detail]...", "搜索引擎返回了出错的HTTP状态..."},
    {"原因：搜索引擎返回了空白页面...", "搜索引擎返回了空白页面..."},
    {"原因：搜索引擎转到了验证页面[detail]，要求证明访问者不是机器人...",
     "搜索引擎要求验证，请过一段时间再查询，或加大暂停时间..."},
    {"原因：页面中没有结果列表，可能是验证页面，也可能是搜索引擎改了页面，需要更新搜索引擎定义...",
     "页面中没有结果列表，可能需要更新搜索引擎定义..."},
    {"原因：页面中有结果列表但读不出任何结果，搜索引擎可能改了页面，需要更新搜索引擎定义...",
     "页面中有结果列表但读不出任何结果，需要更新搜索引擎定义..."},
    {"原因：页面中有搜索结果，但搜索引擎定义一个也读不出来：搜索引擎改了页面，需要更新搜索引擎定义."
     "..",
     "页面中有搜索结果但定义读不出来，搜索引擎改了页面，需要更新搜索引擎定义..."},
    {"原因：搜索引擎给出了要求运行脚本、没有结果的页面[detail]，这是它对待被怀疑是机器人的访问者的"
     "做法（不用浏览器时总是如此）...",
     "搜索引擎给出了要求运行脚本、没有结果的页面，请过一段时间再查询，或加大暂停时间（没有浏览器时"
     "请"
     "安装浏览器）..."},
    {"原因：搜索引擎没有给出这一页，给出的又是第1页的结果，这是它对待被当作机器人的访问者的做法...",
     "搜索引擎把后面的页换成了第1页，请过一段时间再查询，或加大暂停时间..."},
    {"原因：无法连接搜索服务[detail]，请检查 服务地址 和网络连接...",
     "无法连接搜索服务，请检查 配置.ini 中的 服务地址 和网络连接..."},
    {"原因：搜索服务限制本机的访问频率[detail]...",
     "搜索服务限制访问频率，请过一段时间再查询，或加大暂停时间..."},
    {"原因：搜索服务报告搜索引擎没有应答[detail]（验证码、超时或请求太多），这个实例暂停使用...",
     "搜索服务报告搜索引擎没有应答（验证码、超时或请求太多），请过一段时间再查询，或加大暂停时间.."
     "."},
    {"原因：SearXNG 实例不接受 JSON 格式（HTTP 403），请在它的 settings.yml 中把 json 加进 search: "
     "下的 formats:，再重启它...",
     "SearXNG 实例不接受 JSON 格式，请在它的 settings.yml 的 search: formats: 中加上 json..."},
    {"原因：搜索服务没能完成这次查询[detail]...",
     "搜索服务没能完成查询，原因见每个关键字的原因行..."},
    {"", "未能得到URL，请检查搜索引擎定义..."},
    {"", "无法发出请求，请检查搜索引擎定义中的地址..."},
    {"", "搜索引擎已被停止，没有查询，请过一段时间再选择失败重查..."},
    {"", "搜索引擎无法连接而被停止，没有查询，请检查网络连接和代理设置后再选择失败重查..."},
    {"", "按Esc键中断，没有查询..."},
    {"", "搜索引擎名称无法写入工作簿..."},
    {"", "找到的名次太多，单元格放不下..."},
    {"", "工作表中无法添加今天的行（如 .xls 的行已用完），请把旧的行移到别处..."},
    {"", "搜索服务拒绝了 服务账号 或 服务密码，没有查询，请在 配置.ini 中改正后再选择失败重查..."},
    {"", "搜索服务的账户余额不足或没有权限，没有查询，请充值或检查账户后再选择失败重查..."},
    {"", "搜索服务在限定时间内没有完成查询任务，请稍后再选择失败重查..."},
    {"", "答案服务拒绝了 服务密码（API key），没有查询，请在 配置.ini 中改正后再选择失败重查..."},
    {"原因：答案服务出错[detail]，这次没有回答，请稍后再选择失败重查...",
     "答案服务出错（HTTP 5xx），没有回答，请稍后再选择失败重查..."},
}};

}  // namespace

bool IsRefusal(TFailReason reason) {
  return reason == frVerification || reason == frScriptPage || reason == frRefused ||
         reason == frRateLimited || reason == frPageRepeated;
}

bool IsUnreachable(TFailReason reason) {
  return reason == frResolve || reason == frConnect || reason == frConnectTime ||
         reason == frProxy || reason == frProxyFailed;
}

std::string ReasonLine(TFailReason reason, std::string_view detail) {
  return ReplaceAll(Cp936Text(kReasonTextsUtf8[reason].line), "[detail]", WrapArgument(detail));
}

std::string ReasonSummaryLine(TFailReason reason, int count) {
  return Cp936Text("其中") + WrapArgument(std::to_string(count)) + Cp936Text("处：") +
         Cp936Text(kReasonTextsUtf8[reason].summary);
}

std::string ReasonSummaryUtf8(TFailReason reason) { return kReasonTextsUtf8[reason].summary; }

std::string EngineStoppedLine(std::string_view engine, int count) {
  return Cp936Text("搜索引擎") + WrapArgument(engine) + Cp936Text("连续") +
         WrapArgument(std::to_string(count)) +
         Cp936Text("次拒绝访问或要求验证，本次查询不再使用它...");
}

std::string EngineUnreachableLine(std::string_view engine, int count) {
  return Cp936Text("搜索引擎") + WrapArgument(engine) + Cp936Text("连续") +
         WrapArgument(std::to_string(count)) +
         Cp936Text("次无法连接，网络可能不通，本次查询不再使用它...");
}

std::string ThroughProxy(std::string line, std::string_view proxy) {
  if (proxy.empty()) return line;
  return line + Cp936Text("（经代理") + WrapArgument(proxy) + Cp936Text("）");
}

std::string ThroughService(std::string line, std::string_view service) {
  return line + Cp936Text("（搜索服务") + WrapArgument(service) + Cp936Text("）");
}

std::string ProxySetAsideLine(std::string_view proxy) {
  return Cp936Text("代理") + WrapArgument(proxy) +
         Cp936Text("无法连接或没有正常应答，本次查询不再使用它...");
}

}  // namespace korvan
