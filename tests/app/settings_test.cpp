#include "app/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "engines/engine.h"
#include "engines/run_globals.h"
#include "platform/sys/codepage.h"
#include "query/proxy_pool.h"
#include "tests/support/temp_dir.h"

namespace korvan {
namespace {

const std::string kBaidu = "\xB0\xD9\xB6\xC8";   // 百度 in GBK
const std::string kGoogle = "\xB9\xC8\xB8\xE8";  // 谷歌

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engines.clear();
    RunDate = 45000.25;
    book_ = dir_.Write("book.xls", "x");
  }
  void TearDown() override { Engines.clear(); }

  // Loads `utf8_text`, written as GBK or as UTF-8, after a "公共" section
  // whose "表格文件路径" is `book`.
  bool Load(const std::string& utf8_text, bool gbk = true, std::string book = "") {
    const std::string text =
        "[公共]\r\n表格文件路径=" + (book.empty() ? book_ : book) + "\r\n" + utf8_text;
    return LoadSettingsFrom(dir_.Write("s.ini", gbk ? Utf8ToCp936(text) : text), path_, sections_);
  }
  const TTheardParam& Engine(const std::string& name) {
    for (const auto& e : Engines) {
      if (e.Name == name) return e;
    }
    throw std::runtime_error("no engine " + name);
  }

  testing::TempDir dir_;
  std::string book_;
  std::string path_;
  std::int32_t sections_ = 99;
};

TEST_F(SettingsTest, WithoutKeysTheBuiltInEnginesGetTheFloors) {
  ASSERT_TRUE(Load(""));
  EXPECT_EQ(sections_, 0);
  ASSERT_EQ(Engines.size(), 4u);
  for (const auto& e : Engines) {
    EXPECT_EQ(e.Timeout, 1000);
    EXPECT_EQ(e.PauseTime, 0);
    EXPECT_EQ(e.MaxCount, 10);
    EXPECT_EQ(e.Enabled, "");
    EXPECT_TRUE(e.Done.load());
    EXPECT_EQ(e.RunDate, 45000.25);
    ASSERT_TRUE(e.Keywords && e.Results);
  }
  EXPECT_EQ(Engines[0].Name, kBaidu);
  EXPECT_EQ(Engines[1].UseXmlHttp, 1);  // the Google row fetches without limits
  EXPECT_EQ(Engines[3].PerPage, 40);
}

TEST_F(SettingsTest, EngineValuesOverrideOnlyAboveTheirThresholds) {
  ASSERT_TRUE(
      Load("访问时限=3000\r\n暂停时间=2000\r\n查询条数=50\r\n"
           "[百度]\r\n访问时限=800\r\n暂停时间=0\r\n查询条数=5\r\n"
           "[谷歌]\r\n访问时限=1500\r\n暂停时间=-3\r\n查询条数=20\r\n"
           "[360so]\r\n访问时限=0x7D0\r\n暂停时间=abc\r\n"));
  EXPECT_EQ(sections_, 3);
  EXPECT_EQ(Engine(kBaidu).Timeout, 3000);
  EXPECT_EQ(Engine(kBaidu).PauseTime, 0);
  EXPECT_EQ(Engine(kBaidu).MaxCount, 50);
  EXPECT_EQ(Engine(kGoogle).Timeout, 1500);
  EXPECT_EQ(Engine(kGoogle).PauseTime, 2000);
  EXPECT_EQ(Engine(kGoogle).MaxCount, 20);
  EXPECT_EQ(Engine("360So").Timeout, 2000);
  EXPECT_EQ(Engine("360So").PauseTime, 2000);

  Engines.clear();
  ASSERT_TRUE(Load("暂停时间=-1\r\n[百度]\r\n查询条数=5\r\n"));
  EXPECT_EQ(Engine(kBaidu).PauseTime, 500);
  EXPECT_EQ(Engine(kBaidu).MaxCount, 10);
}

TEST_F(SettingsTest, EnabledSitesMatchTrimmedAndWithoutCase) {
  ASSERT_TRUE(Load("[百度]\r\n启用=Site.COM , Other.org,,\r\n"));
  for (auto [host, expected] : {std::pair{"site.com", true},
                                {"other.org", true},
                                {"third.net", false},
                                {"site.co", false},
                                {"", false}}) {
    Engines[0].Host = Engines[1].Host = host;
    EXPECT_EQ(EngineEnabledFor(0), expected) << host;
    EXPECT_FALSE(EngineEnabledFor(1)) << host;  // no section of its own
  }
  EXPECT_FALSE(EngineEnabledFor(-1));
  EXPECT_FALSE(EngineEnabledFor(4));
}

TEST_F(SettingsTest, GbkAndUtf8FilesGiveTheSameValues) {
  const std::string text = "访问时限=2500\r\n[百度]\r\n启用=例子.中国,Example.com\r\n";
  const std::string chinese_book = dir_.Write("关键字.xls", "x");
  ASSERT_TRUE(Load(text, true, chinese_book));
  const std::string gbk_path = path_;
  Engines.clear();
  ASSERT_TRUE(Load(text, false, chinese_book));
  EXPECT_EQ(path_, gbk_path);
  EXPECT_EQ(path_, Utf8ToCp936(chinese_book));
  EXPECT_EQ(Engine(kBaidu).Enabled, Utf8ToCp936("例子.中国,example.com"));
  EXPECT_EQ(Engine(kGoogle).Timeout, 2500);
}

TEST_F(SettingsTest, RankReportIsOffOnlyForZeroAndItsDaysStayWithin7And3660) {
  const auto report_of = [this](const std::string& keys) {
    ReportSettings = {false, 1};
    EXPECT_TRUE(Load(keys));
    return std::make_pair(ReportSettings.Enabled, ReportSettings.Days);
  };
  EXPECT_EQ(report_of(""), std::make_pair(true, 90));
  EXPECT_EQ(report_of("排名报告=0\r\n报告天数=5\r\n"), std::make_pair(false, 7));
  EXPECT_EQ(report_of("排名报告=关\r\n报告天数=99999\r\n"), std::make_pair(true, 3660));
  EXPECT_EQ(report_of("排名报告=1\r\n报告天数=三十\r\n"), std::make_pair(true, 90));
  EXPECT_EQ(report_of("报告天数=30\r\n[百度]\r\n排名报告=0\r\n"), std::make_pair(true, 30));
}

TEST_F(SettingsTest, EnginesFromTheParameterPageAreKeptAndTheirListsEmptied) {
  Engines.emplace_back().Name = "Remote";
  Engines[0].Keywords = std::make_unique<TStringList>();
  Engines[0].Keywords->Add("stale");
  ASSERT_TRUE(Load("[remote]\r\n访问时限=4000\r\n"));
  ASSERT_EQ(Engines.size(), 1u);
  EXPECT_EQ(Engines[0].Timeout, 4000);
  EXPECT_TRUE(Engines[0].Keywords->Empty());
}

// The common pool serves every engine without a list of its own; "无" goes
// direct; entries that cannot be read are named once, their password
// masked; without the key the proxy variables serve (no pool).
TEST_F(SettingsTest, ProxyPoolsOfTheCommonSectionAndOfEachEngine) {
  ASSERT_TRUE(
      Load("代理=http://a.test:1, gopher://u:secret@x:2 ,http://u:p@b.test:2\r\n"
           "[百度]\r\n代理=无\r\n[谷歌]\r\n代理=http://c.test:3\r\n"));
  const auto route = [](const TTheardParam& e) {
    return e.Proxies->Next({}, TProxyPool::Clock::now())->Proxy.Url();
  };
  ASSERT_TRUE(Engine(kBaidu).Proxies && Engine(kGoogle).Proxies && Engine("360So").Proxies);
  EXPECT_EQ(Engine(kBaidu).Proxies->Size(), 1u);
  EXPECT_EQ(route(Engine(kBaidu)), "");
  EXPECT_EQ(Engine(kGoogle).Proxies->Size(), 1u);
  EXPECT_EQ(route(Engine(kGoogle)), "http://c.test:3");
  EXPECT_EQ(Engine("360So").Proxies->Size(), 2u);
  EXPECT_EQ(route(Engine("360So")), "http://a.test:1");
  ASSERT_EQ(SettingLines.size(), 1u);
  const std::string line = Cp936ToUtf8(SettingLines[0]);
  EXPECT_NE(line.find("【gopher://***@x:2】"), std::string::npos) << line;
  EXPECT_EQ(line.find("secret"), std::string::npos) << line;

  Engines.clear();
  ASSERT_TRUE(Load(""));
  EXPECT_FALSE(Engine(kBaidu).Proxies);
  EXPECT_TRUE(SettingLines.empty());
}

// A password holds any character, commas too, written as it is or as
// "%XX"; the line naming an entry left out shows no part of it.
TEST_F(SettingsTest, ProxyPasswordsOfAnyCharacterStayWhole) {
  ASSERT_TRUE(
      Load("代理=http://u1:pa,ss@a.test:1, b.test:2 ,http://u2:x/y#z?w;v@c.test:3, u3:p3@d.test:4,"
           "http://u4:12,34@e.test:5, http://u5:%2C%40@f.test:6, ftp://u6:se,cret@g.test:7\r\n"));
  std::vector<std::string> urls;
  std::vector<std::size_t> tried;
  while (auto route = Engine(kBaidu).Proxies->Next(tried, TProxyPool::Clock::now())) {
    tried.push_back(route->Index);
    urls.push_back(route->Proxy.Url());
  }
  EXPECT_EQ(urls, (std::vector<std::string>{"http://u1:pa%2Css@a.test:1", "http://b.test:2",
                                            "http://u2:x%2Fy%23z%3Fw%3Bv@c.test:3",
                                            "http://u3:p3@d.test:4", "http://u4:12%2C34@e.test:5",
                                            "http://u5:%2C%40@f.test:6"}));
  ASSERT_EQ(SettingLines.size(), 1u);
  EXPECT_NE(Cp936ToUtf8(SettingLines[0]).find("【ftp://***@g.test:7】"), std::string::npos);
}

// The lines of LoadSettings in UTF-8.
std::vector<std::string> Utf8Lines() {
  std::vector<std::string> lines;
  for (const std::string& line : SettingLines) lines.push_back(Cp936ToUtf8(line));
  return lines;
}

// A service address without a host, and one that a login or password would
// reach in clear, leave the engine out with a line that shows neither; an
// address of this computer may be http://.
TEST_F(SettingsTest, ServiceAddressesWithoutAHostOrCarryingSecretsInClearAreRefused) {
  ASSERT_TRUE(
      Load("[百度]\r\n启用=a.test\r\n服务=SearXNG\r\n服务地址=http://admin:pw@:8888\r\n"
           "[谷歌]\r\n启用=a.test\r\n服务=DataForSEO\r\n服务地址=http://api.dataforseo.com\r\n"
           "服务账号=me\r\n服务密码=secret\r\n"
           "[百度本机]\r\n引擎=百度\r\n启用=a.test\r\n服务=DataForSEO\r\n"
           "服务地址=http://127.0.0.5:9000/\r\n服务账号=me\r\n服务密码=secret\r\n"
           "[百度内网]\r\n引擎=百度\r\n启用=a.test\r\n服务=SearXNG\r\n"
           "服务地址=http://[::1]:8,http://u:pw@10.0.0.1:8888\r\n"
           "[360so]\r\n启用=a.test\r\n服务=SearXNG\r\n"
           "服务地址=https://u:pw@sx.test,http://u:pw@LocalHost:8\r\n"));
  const std::string https = "；请改用 https://（只有本机的 127.0.0.1 和 localhost 可以用 http://）";
  EXPECT_EQ(Utf8Lines(),
            (std::vector<std::string>{
                "设置 【[百度]】 的 服务地址 中的 【http://***@:8888】 "
                "没有主机名（应写作 http://主机:端口），本次不使用 【百度】 ...",
                "设置 【[谷歌]】 的 服务地址 【http://api.dataforseo.com】 是 http:// 网址，"
                "服务账号 和 服务密码 会明文传送" +
                    https + "，本次不使用 【谷歌】 ...",
                "设置 【[百度内网]】 的 服务地址 【http://***@10.0.0.1:8888】 "
                "带有用户名和密码，却是 http:// 网址，密码会明文传送" +
                    https + "，本次不使用 【百度内网】 ..."}));
  for (const std::string name : {"百度", "谷歌", "百度内网"}) {
    EXPECT_FALSE(Engine(Utf8ToCp936(name)).Service) << name;
    EXPECT_EQ(Engine(Utf8ToCp936(name)).Enabled, "") << name;
  }
  EXPECT_TRUE(Engine(Utf8ToCp936("百度本机")).Service);
  EXPECT_TRUE(Engine("360So").Service);
  ASSERT_EQ(UnusedSections.size(), 3u);
  EXPECT_EQ(UnusedSections[1].Name, kGoogle);
  EXPECT_EQ(UnusedSections[1].Enabled, "a.test");
  EXPECT_EQ(UnusedSections[1].Line, SettingLines[1]);
}

// Every section that names sites or a service but that no engine uses is
// named in a line and listed with its sites: one without a name, one whose
// name an earlier one has in other letter case, one named for an engine
// that says 引擎= another, a mistyped 引擎, an engine the parameter page no
// longer has, an account without its password.
TEST_F(SettingsTest, SectionsNoEngineUsesAreNamedWithTheirSites) {
  ASSERT_TRUE(
      Load("[百度]\r\n启用=a.test\r\n[百度A]\r\n引擎=百度\r\n启用=b.test\r\n"
           "[百度a]\r\n引擎=百度\r\n启用=C.test\r\n[]\r\n引擎=百度\r\n启用=d.test\r\n"
           "[360SO]\r\n引擎=百度\r\n启用=e.test\r\n[百度手机]\r\n引擎=百渡\r\n启用=f.test\r\n"
           "[京东]\r\n启用=g.test\r\n[空节]\r\n暂停时间=3\r\n"
           "[百度电脑]\r\n引擎=百度\r\n启用=h.test\r\n服务=DataForSEO\r\n服务账号=me\r\n"));
  EXPECT_EQ(
      Utf8Lines(),
      (std::vector<std::string>{
          "设置 【[百度a]】 与前面的 【[百度A]】 "
          "同名（节的名称不分字母大小写），这一节没有使用；请给它换一个名称...",
          "设置中有一节没有名称（[]），这一节没有使用；请在 [] 中写上搜索引擎的名称...",
          "设置 【[360SO]】 是搜索引擎 【360So】 的一节（节的名称不分字母大小写），"
          "不能再写 引擎= 【百度】 ，这一节没有使用；要另建一个搜索引擎，请给这一节换一个名称...",
          "设置 【[百度手机]】 的 引擎= 【百渡】 不是运行参数中的搜索引擎，这一节没有使用...",
          "设置 【[京东]】 不是运行参数中的搜索引擎，这一节没有使用；"
          "要用某个搜索引擎的定义，请在这一节写 引擎=它的名称...",
          "设置 【[百度电脑]】 的 服务=DataForSEO 需要 服务账号 和 服务密码"
          "（DataForSEO 的 API 账号和密码），本次不使用 【百度电脑】 ..."}));
  std::vector<std::pair<std::string, std::string>> unused;
  for (const TUnusedSection& section : UnusedSections) {
    unused.emplace_back(Cp936ToUtf8(section.Name), section.Enabled);
  }
  EXPECT_EQ(unused, (std::vector<std::pair<std::string, std::string>>{{"百度a", "c.test"},
                                                                      {"", "d.test"},
                                                                      {"360SO", "e.test"},
                                                                      {"百度手机", "f.test"},
                                                                      {"京东", "g.test"},
                                                                      {"百度电脑", "h.test"}}));
  // The real 360So is not asked for the sites of [360SO] either.
  EXPECT_EQ(Engine("360So").Enabled, "");
  EXPECT_EQ(Engine(Utf8ToCp936("百度A")).Enabled, "b.test");
  EXPECT_EQ(Engines.size(), 6u);  // the four built in, 百度A and 百度电脑
  for (const auto& engine : Engines) EXPECT_FALSE(engine.Name.empty());
}

TEST_F(SettingsTest, AMissingWorkbookReturnsFalseAndChangesNoEngine) {
  EXPECT_FALSE(LoadSettingsFrom(dir_.Path("absent.ini"), path_, sections_));
  EXPECT_EQ(path_, "");
  EXPECT_EQ(sections_, -1);
  EXPECT_FALSE(Load("[百度]\r\n", true, dir_.Path("none.xls")));
  EXPECT_EQ(sections_, 1);
  EXPECT_FALSE(Load("", true, dir_.Path("")));  // a folder is no workbook
  EXPECT_TRUE(Engines.empty());

  // A bare file name is looked up in the current folder, not beside the file.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_FALSE(Load("", true, "book.xls"));
  ASSERT_EQ(chdir(dir_.Path("").c_str()), 0);
  EXPECT_TRUE(Load("", true, "book.xls"));
  ASSERT_EQ(chdir(cwd), 0);
  free(cwd);
  EXPECT_TRUE(SettingsFilePath().ends_with("/tests/app/配置.ini")) << SettingsFilePath();
}

// "AI回答=1" gives an engine that can read its AI answer a row of its own,
// named after it, after every engine; one that cannot is named in a line.
TEST_F(SettingsTest, AnAiAnswerRowForEachEngineThatCanReadOne) {
  Engines.emplace_back().Name = kGoogle;
  Engines[0].Signs.AiAnswerBlock.push_back("<div[*]ai-overview[*]>");
  Engines.emplace_back().Name = kBaidu;
  ASSERT_TRUE(
      Load("[谷歌]\r\n启用=a.test\r\nAI回答=1\r\n[谷歌手机]\r\n引擎=谷歌\r\n启用=b.test\r\n"
           "AI回答=是\r\n[百度]\r\n启用=a.test\r\nAI回答=1\r\n"));
  ASSERT_EQ(Engines.size(), 5u);  // 谷歌, 百度, 谷歌手机 and two answer rows
  EXPECT_EQ(Cp936ToUtf8(Engines[3].Name), "谷歌AI");
  EXPECT_EQ(Engines[3].AnswerOf, 0);
  EXPECT_EQ(Engines[0].AnswerRow, 3);
  EXPECT_EQ(Engines[3].Enabled, "a.test");
  EXPECT_TRUE(Engines[3].Done.load());
  EXPECT_EQ(Cp936ToUtf8(Engines[4].Name), "谷歌手机AI");
  EXPECT_EQ(Engines[4].AnswerOf, 2);
  EXPECT_EQ(Engines[4].Enabled, "b.test");
  EXPECT_EQ(Engines[1].AnswerRow, -1);
  EXPECT_EQ(Utf8Lines(),
            (std::vector<std::string>{"设置 【[百度]】 中的 AI回答=1 不写行：搜索引擎 【百度】 "
                                      "的定义（运行参数）中没有 AI回答块，无法读出它的AI回答..."}));
}

}  // namespace
}  // namespace korvan
