#include "app/service_settings.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/http/http_client.h"
#include "platform/http/http_cookie_match.h"
#include "platform/sys/codepage.h"
#include "query/messages.h"
#include "services/search_service.h"
#include "text/string_helpers.h"
#include "text/string_list2.h"

namespace korvan {

namespace {

constexpr std::string_view kBaseEngine = "引擎";
constexpr std::string_view kService = "服务";
constexpr std::string_view kServiceAddress = "服务地址";
constexpr std::string_view kServiceLogin = "服务账号";
constexpr std::string_view kServicePassword = "服务密码";
constexpr std::string_view kDevice = "设备";
constexpr std::string_view kLocation = "地区";
constexpr std::string_view kEnabled = "启用";
constexpr std::string_view kModel = "模型";
constexpr std::string_view kAsks = "次数";
// "次数": how often an answer service is asked one keyword.
constexpr int kMostAsks = 10;
// Sections that are not engines.
constexpr std::string_view kNotEngines[] = {"公共", "通知"};

// A service request's limit: SearXNG waits for the engines it asks.
constexpr long kLeastServiceTimeoutMs = 30000;

// The engine of that name among the first `count` of `engines`, or null.
const TTheardParam* FindEngine(const std::vector<TTheardParam>& engines, std::size_t count,
                               const std::string& name) {
  const auto end = engines.begin() + static_cast<std::ptrdiff_t>(count);
  const auto found = std::find_if(engines.begin(), end, [&](const TTheardParam& e) {
    return PrivateProfile::SameName(e.Name, name);
  });
  return found == end ? nullptr : &*found;
}

std::string Trimmed(const PrivateProfile& ini, const std::string& section, std::string_view key) {
  return std::string(TrimBlanks(ini.ReadString(section, Cp936Text(key)).value_or(std::string())));
}

// "设置 【[name]】 的 ..." lines about an engine's section.
std::string SectionLine(const std::string& name, std::string_view words_utf8) {
  return Cp936Text("设置") + WrapArgument("[" + name + "]") + Cp936Text(words_utf8);
}

// The addresses of "服务地址": http(s) addresses with a host, without a
// trailing "/". Else the words of the line about the first that is not
// one, naming it without its user information.
std::string ReadAddresses(const std::string& value, std::vector<std::string>& addresses) {
  TStringList2 items;
  items.SetDelimiterStr(",");
  items.SetDelimitedStr(value);
  for (const auto& item : items.Items()) {
    std::string address = item.Text;
    while (!address.empty() && address.back() == '/') address.pop_back();
    const std::string lower = LowerAscii(address);
    const std::string named =
        Cp936Text("的 服务地址 中的") + WrapArgument(MaskedUserInfo(item.Text));
    if ((!lower.starts_with("http://") && !lower.starts_with("https://")) ||
        address.find_first_of(" \t") != std::string::npos) {
      return named + Cp936Text("不是 http:// 或 https:// 开头的网址");
    }
    // The host after any user and password: "http://user:pw@:8888" has none.
    if (CookieTargetOf(MaskedUserInfo(address)).host.empty()) {
      return named + Cp936Text("没有主机名（应写作 http://主机:端口）");
    }
    addresses.push_back(address);
  }
  return std::string();
}

// The words of the line about the first address of `addresses` that would
// carry a secret in clear: `secrets` (UTF-8: "服务账号 和 服务密码",
// "服务密码") go to each, else a SearXNG's user to those that hold one;
// empty when none would.
std::string ClearSecrets(const std::vector<std::string>& addresses, std::string_view secrets) {
  for (const std::string& address : addresses) {
    const bool user = MaskedUserInfo(address) != address;
    if ((!secrets.empty() || user) && !CarriesSecretsSafely(address)) {
      return Cp936Text("的 服务地址") + WrapArgument(MaskedUserInfo(address)) +
             (!secrets.empty()
                  ? Cp936Text("是 http:// 网址，") + Cp936Text(secrets) + Cp936Text(" 会明文传送")
                  : Cp936Text("带有用户名和密码，却是 http:// 网址，密码会明文传送")) +
             Cp936Text("；请改用 https://（只有本机的 127.0.0.1 和 localhost 可以用 http://）");
    }
  }
  return std::string();
}

// The answer service a "服务" value (code page 936) names, if any.
std::optional<TServiceKind> AnswerServiceNamed(const std::string& value) {
  const std::string name = LowerAscii(Cp936ToUtf8(std::string(TrimBlanks(value))));
  if (name == "perplexity") return skPerplexity;
  if (name == "百度ai搜索") return skBaiduAiSearch;
  return std::nullopt;
}

// The setting of an answer service from the section `name`: its address,
// key, model and asks; else the words of the line that refuses it.
std::string ReadAnswerService(const PrivateProfile& ini, TTheardParam& engine,
                              TServiceSetting& setting, std::vector<std::string>& lines) {
  const std::string& name = engine.Name;
  const std::string service_name = Utf8ToCp936(std::string(ServiceName(setting.Kind)));
  if (!engine.UrlTemplate.empty() || !engine.DefinedAs.empty()) {
    // A section of an engine of the parameter page: its row is that engine's.
    return SectionLine(name, "是运行参数中搜索引擎的一节，不能写 服务=") +
           WrapArgument(service_name) +
           Cp936Text("（答案服务自成一个搜索引擎）；请另建一节，如 [") + service_name +
           Cp936Text("]，写上 服务=") + service_name + Cp936Text(" 和 启用");
  }
  if (const std::string bad = ReadAddresses(Trimmed(ini, name, kServiceAddress), setting.Addresses);
      !bad.empty()) {
    return SectionLine(name, "") + bad;
  }
  if (setting.Addresses.size() > 1) setting.Addresses.resize(1);
  setting.Password =
      std::string(TrimBlanks(ini.ReadString(name, Cp936Text(kServicePassword)).value_or("")));
  if (setting.Password.empty()) {
    return SectionLine(name, "的 服务=") + WrapArgument(service_name) +
           Cp936Text("需要 服务密码（") + service_name + Cp936Text(" 的 API key）");
  }
  setting.Password = Cp936ToUtf8(setting.Password);
  setting.Model = Cp936ToUtf8(Trimmed(ini, name, kModel));
  const std::string asks_text = Trimmed(ini, name, kAsks);
  const std::optional<std::int32_t> asks = ini.ReadInt(name, Cp936Text(kAsks));
  engine.Asks = 1;
  if (!asks_text.empty()) {
    const std::int32_t given = asks.value_or(0);
    engine.Asks = std::clamp<std::int32_t>(given, 1, kMostAsks);
    if (engine.Asks != given || !asks) {
      lines.push_back(SectionLine(name, "的 次数=") + WrapArgument(asks_text) +
                      Cp936Text("应是 1 到 10 的整数，按") +
                      WrapArgument(std::to_string(engine.Asks)) + Cp936Text("次询问..."));
    }
  }
  if (!Trimmed(ini, name, kServiceLogin).empty() || !Trimmed(ini, name, kDevice).empty() ||
      !Trimmed(ini, name, kLocation).empty()) {
    lines.push_back(SectionLine(name, "的 服务账号、设备 和 地区 对答案服务") +
                    WrapArgument(service_name) + Cp936Text("无效，已略去..."));
  }
  return std::string();
}

// The setting of a search service (SearXNG, DataForSEO) for `engine`:
// the service's name of the engine, addresses, device, location, account;
// else the words of the line that refuses it.
std::string ReadSearchService(const PrivateProfile& ini, const TTheardParam& engine,
                              TServiceSetting& setting, bool mobile,
                              std::vector<std::string>& lines) {
  const std::string& name = engine.Name;
  const std::string_view service_name = ServiceName(setting.Kind);
  setting.EngineCode = ServiceEngineCode(engine, setting.Kind);
  if (setting.EngineCode.empty()) {
    return SectionLine(name, "的搜索引擎不是") + WrapArgument(service_name) +
           Cp936Text(setting.Kind == skSearxng ? "能查询的搜索引擎（百度、必应、谷歌、搜狗、360）"
                                               : "能查询的搜索引擎（百度、必应、谷歌）");
  }
  if (const std::string bad = ReadAddresses(Trimmed(ini, name, kServiceAddress), setting.Addresses);
      !bad.empty()) {
    return SectionLine(name, "") + bad;
  }
  setting.Mobile = mobile;
  setting.Location = Cp936ToUtf8(Trimmed(ini, name, kLocation));
  if (setting.Kind == skSearxng) {
    if (setting.Addresses.empty()) {
      return SectionLine(name, "的 服务=SearXNG 需要 服务地址（如 http://192.168.1.20:8888）");
    }
    if (mobile) {
      return SectionLine(name,
                         "的 设备=手机 只有 服务=DataForSEO 能查询，SearXNG 查的是电脑版页面");
    }
    if (!setting.Location.empty()) {
      lines.push_back(
          SectionLine(name, "的 地区 只对 服务=DataForSEO 有效，SearXNG 不按地区查询，已略去..."));
      setting.Location.clear();
    }
  } else {
    // Sent as UTF-8, as the service's own pages take them.
    setting.Login = Cp936ToUtf8(Trimmed(ini, name, kServiceLogin));
    setting.Password =
        Cp936ToUtf8(ini.ReadString(name, Cp936Text(kServicePassword)).value_or(std::string()));
    if (setting.Login.empty() || setting.Password.empty()) {
      return SectionLine(
          name, "的 服务=DataForSEO 需要 服务账号 和 服务密码（DataForSEO 的 API 账号和密码）");
    }
    if (setting.Addresses.size() > 1) setting.Addresses.resize(1);
  }
  return std::string();
}

}  // namespace

void AppendDerivedEngines(const PrivateProfile& ini, std::vector<TTheardParam>& engines,
                          std::vector<std::string>& lines, std::vector<TUnusedSection>& unused) {
  const std::size_t defined = engines.size();
  const std::vector<std::string> sections = ini.SectionNames();
  for (std::size_t s = 0; s < sections.size(); ++s) {
    const std::string& section = sections[s];
    if (std::any_of(std::begin(kNotEngines), std::end(kNotEngines),
                    [&](std::string_view name) { return section == Cp936Text(name); })) {
      continue;
    }
    // This header's own values: a later header of an earlier name is hidden
    // from ReadString.
    const auto value = [&](std::string_view key) {
      return std::string(TrimBlanks(ini.ReadStringAt(s, Cp936Text(key)).value_or(std::string())));
    };
    const auto drop = [&](std::string line, bool own_engine = false) {
      lines.push_back(line);
      unused.push_back({section, LowerAscii(value(kEnabled)), std::move(line), own_engine});
    };
    if (section.empty()) {
      // Its rows would have an empty 搜索引擎 cell.
      drop(
          Cp936Text("设置中有一节没有名称（[]），这一节没有使用；请在 [] 中写上搜索引擎的名称..."));
      continue;
    }
    const auto earlier = std::find_if(
        sections.begin(), sections.begin() + s,
        [&](const std::string& other) { return PrivateProfile::SameName(other, section); });
    if (earlier != sections.begin() + s) {
      drop(SectionLine(section, "与前面的") + WrapArgument("[" + *earlier + "]") +
           Cp936Text("同名（节的名称不分字母大小写），这一节没有使用；请给它换一个名称..."));
      continue;
    }
    const std::string base_name = value(kBaseEngine);
    const std::optional<TServiceKind> answer_service = AnswerServiceNamed(value(kService));
    if (answer_service && !base_name.empty()) {
      const std::string service_name = Utf8ToCp936(std::string(ServiceName(*answer_service)));
      drop(SectionLine(section, "的 服务=") + WrapArgument(service_name) +
               Cp936Text("是答案服务，自成一个搜索引擎，不能再写 引擎=") + WrapArgument(base_name) +
               Cp936Text("，这一节没有使用；请删去 引擎=") + Cp936Text("（要查") +
               WrapArgument(base_name) + Cp936Text("的AI回答，请在它的一节写 AI回答=1）..."),
           FindEngine(engines, defined, section) != nullptr);
      continue;
    }
    if (const TTheardParam* own = FindEngine(engines, defined, section)) {
      if (!base_name.empty() && !PrivateProfile::SameName(base_name, own->Name)) {
        drop(SectionLine(section, "是搜索引擎") + WrapArgument(own->Name) +
                 Cp936Text("的一节（节的名称不分字母大小写），不能再写 引擎=") +
                 WrapArgument(base_name) +
                 Cp936Text("，这一节没有使用；要另建一个搜索引擎，请给这一节换一个名称..."),
             true);
      }
      continue;
    }
    if (base_name.empty() && answer_service) {
      // An answer service is an engine of its own: the section's name is
      // its row, its questions the sheet's keywords.
      TTheardParam engine;
      engine.Name = section;
      engines.push_back(std::move(engine));  // no worker exists yet: moving is safe
      continue;
    }
    if (base_name.empty()) {
      // Sites or a service set for an engine that does not exist (one the
      // parameter page no longer has) would go unnoticed.
      if (!value(kEnabled).empty() || !value(kService).empty()) {
        drop(SectionLine(section,
                         "不是运行参数中的搜索引擎，这一节没有使用；"
                         "要用某个搜索引擎的定义，请在这一节写 引擎=它的名称..."));
      }
      continue;
    }
    // Only an engine of the parameter page (or a built-in one) is a base.
    const TTheardParam* base = FindEngine(engines, defined, base_name);
    if (base == nullptr) {
      drop(SectionLine(section, "的 引擎=") + WrapArgument(base_name) +
           Cp936Text("不是运行参数中的搜索引擎，这一节没有使用..."));
      continue;
    }
    TTheardParam engine;
    engine.Name = section;
    engine.DefinedAs = base->Name;
    engine.UrlTemplate = base->UrlTemplate;
    engine.ExtractSpec = base->ExtractSpec;
    engine.PerPage = base->PerPage;
    engine.UseXmlHttp = base->UseXmlHttp;
    engine.Signs = base->Signs;
    engines.push_back(std::move(engine));  // no worker exists yet: moving is safe
  }
}

void ApplyServiceSetting(const PrivateProfile& ini, TTheardParam& engine, int rest_minutes,
                         std::vector<std::string>& lines, std::vector<TUnusedSection>& unused) {
  engine.Service.reset();
  const std::string& name = engine.Name;
  const auto refuse = [&](std::string line) {
    line += Cp936Text("，本次不使用") + WrapArgument(name) + "...";
    lines.push_back(line);
    unused.push_back({name, engine.Enabled, std::move(line)});
    engine.Enabled.clear();
  };
  const std::string service = LowerAscii(Trimmed(ini, name, kService));
  const std::string device = Trimmed(ini, name, kDevice);
  const bool mobile = device == Cp936Text("手机");
  if (!device.empty() && !mobile && device != Cp936Text("电脑")) {
    return refuse(SectionLine(name, "的 设备=") + WrapArgument(device) +
                  Cp936Text("无法使用（应写 电脑 或 手机）"));
  }
  if (service.empty()) {
    if (mobile) {
      refuse(
          SectionLine(name, "的 设备=手机 需要搜索服务（服务=DataForSEO）：手机版页面还没有定义"));
    }
    return;
  }
  TServiceSetting setting;
  const std::optional<TServiceKind> answer_service =
      AnswerServiceNamed(Trimmed(ini, name, kService));
  if (answer_service) {
    setting.Kind = *answer_service;
    if (std::string bad = ReadAnswerService(ini, engine, setting, lines); !bad.empty()) {
      return refuse(std::move(bad));
    }
  } else if (service == "searxng") {
    setting.Kind = skSearxng;
  } else if (service == "dataforseo") {
    setting.Kind = skDataForSeo;
  } else {
    return refuse(SectionLine(name, "的 服务=") + WrapArgument(Trimmed(ini, name, kService)) +
                  Cp936Text("无法使用（应写 SearXNG、DataForSEO、Perplexity 或 百度AI搜索）"));
  }
  if (!answer_service) {
    if (std::string bad = ReadSearchService(ini, engine, setting, mobile, lines); !bad.empty()) {
      return refuse(std::move(bad));
    }
  }
  const std::string_view secrets = setting.Kind == skSearxng      ? ""
                                   : setting.Kind == skDataForSeo ? "服务账号 和 服务密码"
                                                                  : "服务密码";
  if (const std::string clear = ClearSecrets(setting.Addresses, secrets); !clear.empty()) {
    return refuse(SectionLine(name, "") + clear);
  }
  setting.TimeoutMs = std::max<long>(kLeastServiceTimeoutMs, engine.Timeout);
  engine.Proxies.reset();  // a service is asked directly (or through the proxy variables)
  engine.Service = std::make_shared<TSearchService>(std::move(setting),
                                                    std::chrono::milliseconds(engine.PauseTime),
                                                    std::chrono::minutes(rest_minutes));
}

}  // namespace korvan
