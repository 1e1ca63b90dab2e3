// The engines of the project's maintained parameter page (params/) on small
// pages shaped like each engine's: a result page gives the target's rank, the
// engine's page of a search without results is known by its sign, and a page
// without results to read (a verification, anti-spider or JavaScript page) is
// no result page, known by the engine's signs where it has them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/version.h"
#include "engines/default_engines.h"
#include "engines/engine.h"
#include "engines/run_globals.h"
#include "engines/run_params.h"
#include "platform/sys/codepage.h"
#include "platform/sys/file_bytes.h"
#include "platform/sys/private_profile.h"
#include "query/query_thread.h"
#include "query/thread_strings.h"
#include "reading/ai_answer.h"
#include "reading/definition_check.h"
#include "reading/generic_results.h"
#include "reading/verification_signs.h"
#include "tests/support/analyze_page.h"
#include "tests/support/result_pages.h"
#include "text/string_helpers.h"
#include "text/string_list2.h"

namespace korvan {
namespace {

void LoadMaintainedPage() {
  const auto bytes = ReadFileBytes(KORVAN_MAINTAINED_PARAMS, 1u << 20);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->find("\r\n"), bytes->find('\n') - 1);  // CR LF kept by the checkout
  Engines.clear();
  ParseRunParams(ProfileTextToCp936(*bytes));
}

TEST(MaintainedParamPageTest, ParsesIntoTheFiveEngines) {
  LoadMaintainedPage();
  EXPECT_EQ(LatestVersion, ProgramVersion);
  for (const std::string* text : {&ExitUrl, &MenuText0, &MenuText1, &NoticeText}) {
    EXPECT_FALSE(text->empty());
  }
  const std::vector<std::string> names = {"百度", "360So", "搜狗", "必应", "谷歌"};
  ASSERT_EQ(Engines.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const TTheardParam& e = Engines[i];
    EXPECT_EQ(e.Name, Utf8ToCp936(names[i]));
    EXPECT_TRUE(e.UrlTemplate.starts_with("https://")) << e.UrlTemplate;
    EXPECT_NE(e.UrlTemplate.find("=[keyword]&"), std::string::npos) << e.UrlTemplate;
    TStringList2 parts;
    parts.SetDelimiterStr("|");
    parts.SetDelimitedStr(e.ExtractSpec);
    EXPECT_EQ(parts.Count(), 5) << e.ExtractSpec;
    EXPECT_EQ(e.PerPage, 10);
    EXPECT_EQ(e.UseXmlHttp, names[i] == "谷歌" ? 1 : 0) << names[i];
  }
  Engines.clear();
}

struct EnginePages {
  const char* name;
  std::string results;  // the target host at rank 2
  std::string empty;    // a search without results
  std::string blocked;  // no list at all
};

// Result i of a page: the target at rank 2, other hosts elsewhere.
std::string Host(int i) {
  return i == 2 ? "www.target.com" : "www.other" + std::to_string(i) + ".net";
}

std::string Repeat(int n, std::string (*item)(int)) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += item(i);
  return out;
}

std::vector<EnginePages> Pages() {
  return {
      {"百度",
       "<div id=\"content_left\" tabindex=\"0\"><div class=\"result-op c-container\" id=\"3001\">"
       "www.ad.net</div>" +
           Repeat(
               3,
               [](int i) {
                 return "<div class=\"result c-container new-pmd\" id=\"" + std::to_string(i) +
                        "\"><h3><a href=\"http://www.baidu.com/link?url=x\">t</a></h3><div><span "
                        "class=\"c-showurl\">" +
                        Host(i) + "/</span></div></div>";
               }) +
           "</div>",
       "<div id=\"wrapper\"><div id=\"content_none\"><div class=\"nors\"><p>抱歉没有找到与“k”"
       "相关的网页。</p></div></div></div>",
       "<title>百度安全验证</title><div class=\"timeout\"><p>网络不给力，请稍后重试</p></div>"},
      {"360So",
       "<div id=\"main\"><ul class=\"result\"><li class=\"res-list\"><style>#mohe-news{}</style>"
       "<div id=\"mohe-news\"><ul><li>www.target.com</li></ul></div></li>" +
           Repeat(3,
                  [](int i) {
                    return "<li class=\"res-list\"><h3 class=\"res-title\"><a "
                           "href=\"https://www.so.com/"
                           "link?m=x\">t</a></h3><p><cite>" +
                           Host(i) + "</cite></p><ul><li>sub</li></ul></li>";
                  }) +
           "</ul></div>",
       "<div id=\"main\"><div class=\"so-noresult\"><p>抱歉，未找到和“k”相关的结果。</p></div>"
       "</div>",
       "<div id=\"main\"><p>请输入验证码以继续使用360搜索</p><form id=\"verify\"></form></div>"},
      {"搜狗",
       "<div class=\"results\">" +
           Repeat(3,
                  [](int i) {
                    return std::string(i % 2 ? "<div class=\"vrwrap\">" : "<div class=\"rb\">") +
                           "<h3><a href=\"/link?url=x\">t</a></h3><div class=\"citeurl\"><span>" +
                           Host(i) + "</span></div>" +
                           // A card's list of other sites' answers and the hidden
                           // box of searches to suggest are not the result's own.
                           (i == 1 ? "<ul class=\"str-ul-list\"><li><a href=\"http://"
                                     "www.target.com/q\">a</a></li></ul><div style=\"display:"
                                     "none\" class=\"r-sech ext_query\"><a href=\"http://"
                                     "www.target.com/web\">s</a></div>"
                                   : "") +
                           "</div>";
                  }) +
           "</div>",
       "<div class=\"results\"></div><div class=\"no-result\"><p>抱歉！没有找到与“k”相关的网页。"
       "</p></div>",
       "<div class=\"content-box\"><p>用户您好，我们的系统检测到您网络中存在异常访问请求。</p>"
       "<form name=\"authform\" id=\"seccodeForm\"></form></div>"},
      {"必应",
       "<ol id=\"b_results\" class=\"\"><li class=\"b_ans b_top\">www.target.com</li>" +
           Repeat(3,
                  [](int i) {
                    return "<li class=\"b_algo\" data-id=\"\"><h2><a href=\"https://" + Host(i) +
                           "/\">t</a></h2><div class=\"b_caption\"><ul><li>deep link</li></ul>"
                           "<cite>https://" +
                           Host(i) + "</cite></div></li>";
                  }) +
           "<li class=\"b_pag\"></li></ol>",
       "<ol id=\"b_results\"><li class=\"b_no\"><h1>There are no results</h1></li></ol>",
       "<div id=\"b_content\"><div class=\"captcha\">Verify you are human</div></div>"},
      {"谷歌",
       "<html><body><div id=\"main\"><div><div class=\"KP7LCb\">All</div><div class=\"Pg70bf "
       "ZINbbc xpd "
       "O9g5cc\" style=\"display:none\" id=\"st-card\"><div>www.target.com</div></div></div>" +
           Repeat(3,
                  [](int i) {
                    return "<div><div class=\"ZINbbc xpd O9g5cc uUPGi\"><div class=\"kCrYT\"><a "
                           "href=\"/url?q=https://" +
                           Host(i) +
                           "/\"><h3><div>t</div></h3></a></div><div>snippet</div></div></div>";
                  }) +
           "</div></body></html>",
       "<div id=\"main\"><div><div class=\"KP7LCb\">All</div></div><div><p>Your search did not "
       "match any documents.</p></div></div>",
       "<noscript><meta content=\"0;url=/httpservice/retry/enablejs\" http-equiv=\"refresh\">"
       "</noscript><div>Click <a href=\"/search?q=k\">here</a> if you are not redirected.</div>"},
  };
}

TEST(MaintainedEnginesTest, ResultPageRankAndTheSignsOfPagesWithoutResults) {
  LoadMaintainedPage();
  for (const EnginePages& pages : Pages()) {
    SCOPED_TRACE(pages.name);
    TTheardParam* engine = nullptr;
    for (auto& e : Engines) {
      if (e.Name == Utf8ToCp936(pages.name)) engine = &e;
    }
    ASSERT_NE(engine, nullptr);
    engine->Host = "www.target.com";
    auto analyze = [&](const std::string& page, std::string& result) {
      return testing::AnalyzePage(*engine, LowerAscii(Utf8ToCp936(page)), "k", result, true, 1);
    };
    std::string result;
    EXPECT_EQ(analyze(pages.results, result), pvHostFound);
    EXPECT_EQ(result, "2,");
    result.clear();
    const std::string empty = LowerAscii(Utf8ToCp936(pages.empty));
    EXPECT_NE(analyze(pages.empty, result), pvHostFound);
    EXPECT_TRUE(HoldsSign(empty, engine->Signs.NoResultPage));
    const std::string blocked = LowerAscii(Utf8ToCp936(pages.blocked));
    EXPECT_EQ(analyze(pages.blocked, result), pvNoResultPage);
    EXPECT_FALSE(HoldsSign(blocked, engine->Signs.NoResultPage));
    if (std::string(pages.name) != "必应") {  // Bing's challenge comes behind a redirect
      EXPECT_TRUE(IsVerificationPage(blocked, engine->Signs) ||
                  HoldsSign(blocked, engine->Signs.ScriptPage));
    }
    // A result page never reads as one without results.
    EXPECT_FALSE(HoldsSign(LowerAscii(Utf8ToCp936(pages.results)), engine->Signs.NoResultPage));
    EXPECT_EQ(result, "");
    std::string line;
    while (MessageQueue.Count() > 0) MessageQueue.Take(line);
  }
  Engines.clear();
}

// Today's pages of 360 and Sogou put the engine's own AI answer, its
// translation or medical card ahead of the web results; they take no rank,
// and the sites the AI answer cites are never read as results.
std::vector<std::pair<const char*, std::string>> TodaysPagesWithCards() {
  const auto so_result = [](int i) {
    return "<li class=\"res-list\">\r\n<h3 class=\"res-title \" >\r\n<a href=\"https://www.so.com/"
           "link?m=x" +
           std::to_string(i) + "\" data-mdurl=\"https://" + Host(i) + "/a/" + std::to_string(i) +
           ".html\">t</a></h3><p class=\"res-desc\">d</p></li>";
  };
  const auto sogou_result = [](int i) {
    const std::string n = std::to_string(i);
    return "<div class=\"vrwrap\" id=\"sogou_vr_30000000_wrap_" + n +
           "\"><h3 class=\"vr-title\"><!--awbg" + n + "--><a href=\"/link?url=x" + n +
           "\" id=\"sogou_vr_30000000_" + n +
           "\">t</a></h3><div class=\"fz-mid space-txt\">d</div><div class=\"r-sech ext_query\" "
           "data-url=\"https://" +
           Host(i) + "/p/" + n + "\"></div></div><!--STATUS VR OK-->";
  };
  std::string so =
      "<div id=\"main\"><ul class=\"result\"><li class=\"res-list\">\r\n<style>#mohe-ai{}</style>"
      "<div id=\"mohe-ai\"><p>AI answer</p><a href=\"https://www.target.com/x\">1</a><a "
      "href=\"https://www.other9.net/\">2</a></div></li><li class=\"res-list\"><div "
      "id=\"mohe-newdict_trans\" class=\"g-mohe \"><style>.t{}</style><a "
      "href=\"https://fanyi.so.com/\">360翻译</a></div></li>";
  for (int i = 1; i <= 3; ++i) so += so_result(i);
  so +=
      "</ul><ul class=\"res-recommend-tag-cover\"><li>其他人还搜了 www.target.com</li></ul></div>";
  std::string sogou =
      "<div class=\"results\"><div class=\"vrwrap\" id=\"sogou_vr_30010554_wrap_0\"><div "
      "class=\"ai-card\"><p>AI生成，仅供参考</p><a href=\"https://www.target.com/n\">1</a><a "
      "href=\"https://www.other7.net/\">2</a></div></div><div class=\"vrwrap\" "
      "id=\"sogou_vr_50023701_wrap_1\"><h3 class=\"vr-title\"><a "
      "href=\"https://wenyisheng.sogou.com/\">搜狗问医生</a></h3><p>www.target.com</p></div>";
  for (int i = 1; i <= 3; ++i) sogou += sogou_result(i);
  sogou +=
      "<div class=\"vrwrap middle-better-hintBox\"><p>大家还在搜</p><a "
      "href=\"/web?query=www.target.com\">www.target.com</a></div></div>";
  return {{"360So", so}, {"搜狗", sogou}};
}

TEST(MaintainedEnginesTest, TheEnginesOwnCardsAndAiAnswersTakeNoRank) {
  LoadMaintainedPage();
  for (const auto& [name, page_utf8] : TodaysPagesWithCards()) {
    SCOPED_TRACE(name);
    TTheardParam* engine = nullptr;
    for (auto& e : Engines) {
      if (e.Name == Utf8ToCp936(name)) engine = &e;
    }
    ASSERT_NE(engine, nullptr);
    const std::string page = LowerAscii(Utf8ToCp936(page_utf8));
    std::string result;
    engine->Host = "www.target.com";
    EXPECT_EQ(testing::AnalyzePage(*engine, page, "k", result, false, 1), pvHostFound);
    EXPECT_EQ(result, "2,");  // the web result only, not the AI answer's source
    // A host the AI answer alone cites is not found at all.
    result.clear();
    engine->Host = name == std::string("360So") ? "www.other9.net" : "www.other7.net";
    EXPECT_EQ(testing::AnalyzePage(*engine, page, "k", result, false, 1), pvHostNotFound);
    EXPECT_EQ(result, "");

    // The generic reading agrees with the definition on the places; the
    // same definition that counts every block is shifted by the cards and
    // disagrees, though the order of the hosts is the same.
    const std::vector<TGenericRecord> records = ReadGenericResults(
        page, name == std::string("360So") ? "https://www.so.com/s?q=k"
                                           : "https://www.sogou.com/web?query=k");
    const std::vector<std::string> hosts = GenericHosts(records, true);
    const std::vector<TGenericPlace> places = GenericPlaces(records);
    const TPageReading fits = ReadPage(*engine, page, false, 1, false, &hosts);
    EXPECT_EQ(CheckDefinition(hosts, fits.GenericBlocks, &places), dcAgrees);
    const std::vector<std::string> result_blocks = std::move(engine->Signs.ResultBlock);
    engine->Signs.ResultBlock.clear();
    const TPageReading shifted = ReadPage(*engine, page, false, 1, false, &hosts);
    engine->Signs.ResultBlock = result_blocks;
    EXPECT_EQ(CheckDefinition(hosts, shifted.GenericBlocks), dcAgrees);
    EXPECT_EQ(CheckDefinition(hosts, shifted.GenericBlocks, &places), dcDisagrees);
    std::string line;
    while (MessageQueue.Count() > 0) MessageQueue.Take(line);
  }
  Engines.clear();
}

// Today's pages in place of the results: Sogou's anti-spider page of 2026
// by Sogou's signs, the widgets and scripts of the captcha services by the
// signs of every engine, Google's page that asks for scripts as a refusal,
// but not Google's result pages, which carry the same refresh.
TEST(MaintainedEnginesTest, TodaysRefusalsAreKnownByTheirSigns) {
  LoadMaintainedPage();
  const auto engine = [](const char* name) -> const TTheardParam& {
    return *std::find_if(Engines.begin(), Engines.end(),
                         [&](const TTheardParam& e) { return e.Name == Utf8ToCp936(name); });
  };
  const auto lower = [](const std::string& utf8) { return LowerAscii(Utf8ToCp936(utf8)); };
  EXPECT_TRUE(IsVerificationPage(lower(testing::SogouAntispiderPage()), engine("搜狗").Signs));
  for (const char* script :
       {"https://challenges.cloudflare.com/turnstile/v0/api.js", "https://js.hcaptcha.com/1/api.js",
        "https://www.google.com/recaptcha/api.js",
        "https://www.recaptcha.net/recaptcha/enterprise.js", "https://static.geetest.com/v4/gt4.js",
        "https://turing.captcha.qcloud.com/TCaptcha.js", "https://ssl.captcha.qq.com/TCaptcha.js",
        "https://o.alicdn.com/captcha-frontend/aliyunCaptcha/AliyunCaptcha.js",
        "https://g.alicdn.com/AWSC/AWSC/awsc.js", "static/js/antispider.min.js"}) {
    const std::string page = "<html><head><script src=\"" + std::string(script) +
                             "\"></script></head><body><div id=\"app\"></div></body></html>";
    EXPECT_TRUE(IsVerificationPage(lower(page), CommonSigns)) << script;
  }
  const TTheardParam& google = engine("谷歌");
  EXPECT_TRUE(IsScriptRefusal(google, lower(testing::ScriptRequiredPage())));
  std::string results = Pages().back().results;
  results.insert(results.find("<body>") + 6,
                 "<noscript><meta content=\"0;url=/httpservice/retry/enablejs?sei=x\" "
                 "http-equiv=\"refresh\"></noscript>");
  EXPECT_FALSE(IsScriptRefusal(google, lower(results)));
  Engines.clear();
}

// Google's AI Overview, shaped as its pages give it: a heading, the sources
// linked from the answer's text and again in a panel, Google's own links
// (a term's search, what the overview is); the results after it cite
// nothing. The built-in 谷歌 reads it as the maintained one does.
TEST(MaintainedEnginesTest, GooglesAiOverviewListsItsSourcesInOrder) {
  LoadMaintainedPage();
  const auto google = std::find_if(Engines.begin(), Engines.end(), [](const TTheardParam& e) {
    return e.Name == Utf8ToCp936("谷歌");
  });
  ASSERT_NE(google, Engines.end());
  const TPageSigns maintained = google->Signs;
  const std::string page = LowerAscii(
      "<html><body><div id=\"rso\"><div data-mcpr=\"\" class=\"YzCcne\"><h1 style=\"x\">AI "
      "Overview</h1><div><span style=\"display:none\">An AI Overview is not available for this "
      "search</span></div><div><a class=\"t\" href=\"https://www.google.com/search?q=rayleigh\">"
      "Rayleigh</a><ul><li><a class=\"c\" aria-label=\"A\" href=\"https://www.weather.gov/a\">"
      "</a></li><li><a href=\"https://en.wikipedia.org/wiki/Sky#:~:text=blue\"></a></li></ul>"
      "<ul><li><a href=\"https://en.wikipedia.org/wiki/Sky\"></a></li><li><a "
      "href=\"https://www.weather.gov/b\"></a></li></ul></div><a href=\"https://support.google.com/"
      "websearch?p=ai_overviews&amp;hl=en\">Learn more</a></div><div class=\"g\"><a "
      "href=\"https://www.reddit.com/r/x\"><h3>r</h3></a></div></div></body></html>");
  std::vector<std::string> hosts;
  for (const TAnswerSource& source : ReadAiAnswer(page, maintained).Sources) {
    hosts.push_back(source.Host);
  }
  EXPECT_EQ(hosts,
            (std::vector<std::string>{"www.weather.gov", "en.wikipedia.org", "www.weather.gov"}));

  std::vector<TTheardParam> built_in;
  AppendDefaultEngines(built_in);
  const auto builtin_google = std::find_if(built_in.begin(), built_in.end(), [](const auto& e) {
    return e.Name == Utf8ToCp936("谷歌");
  });
  ASSERT_NE(builtin_google, built_in.end());
  EXPECT_EQ(builtin_google->Signs.AiAnswerBlock, maintained.AiAnswerBlock);
  EXPECT_EQ(builtin_google->Signs.AiAnswerNotSource, maintained.AiAnswerNotSource);
}

}  // namespace
}  // namespace korvan
