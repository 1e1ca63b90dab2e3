#include "reading/ai_answer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "reading/link_target.h"

namespace korvan {
namespace {

TPageSigns GoogleSigns() {
  TPageSigns signs;
  signs.AiAnswerBlock = {">ai overview</h1>"};
  signs.AiAnswerNotSource = {"://www.google.", "://support.google.com/websearch?p=ai_overviews"};
  return signs;
}

// An overview in a div whose heading is the landmark, its links as given,
// then an organic result outside it.
std::string PageWith(const std::string& overview_links) {
  return "<html><body><div id=rso><div class=\"x\"><h1 class=\"v\">ai overview</h1>"
         "<!-- <div> in a comment --><script>var s='<div>';</script><div><p>text "
         "<a href=\"https://www.google.com/search?q=term\">term</a></p>" +
         overview_links +
         "<a href=\"https://support.google.com/websearch?p=ai_overviews&amp;hl=en\">learn</a>"
         "</div></div><div class=\"g\"><a href=\"https://organic.example/\"><h3>r</h3></a></div>"
         "</div></body></html>";
}

std::string Link(const std::string& href) { return "<a class=\"s\" href=\"" + href + "\"></a>"; }

std::string CellOf(const std::string& page, const std::string& site) {
  const TAiAnswer answer = ReadAiAnswer(page, GoogleSigns());
  return AnswerCell(answer.Sources, site, answer.Shown).Text;
}

TEST(AiAnswerTest, SourcesInThePagesOrderEachAddressOnce) {
  const std::string page = PageWith(
      Link("https://www.site.com/a#:~:text=x") + Link("https://other.org/p") + "<div><div>" +
      Link("https://www.site.com/a") + "</div></div>" +
      Link("/url?q=https://blog.site.com/b%3Fx%3D1&amp;sa=u") + Link("/search?q=relative"));
  const TAiAnswer answer = ReadAiAnswer(page, GoogleSigns());
  ASSERT_TRUE(answer.Shown);
  ASSERT_EQ(answer.Sources.size(), 3u);
  EXPECT_EQ(answer.Sources[0].Url, "https://www.site.com/a#:~:text=x");
  EXPECT_EQ(answer.Sources[1].Host, "other.org");
  EXPECT_EQ(answer.Sources[2].Url, "https://blog.site.com/b?x=1");
  const TAnswerCell cell = AnswerCell(answer.Sources, "site.com", answer.Shown);
  EXPECT_EQ(cell.Text, "1,3");
  EXPECT_EQ(cell.Address, "https://www.site.com/a#:~:text=x");
  EXPECT_EQ(CellOf(page, "other.org"), "2");
  // Organic results after the overview and the engine's own links cite
  // nothing.
  EXPECT_EQ(CellOf(page, "organic.example"), "?");
  EXPECT_EQ(CellOf(page, "google.com"), "?");
}

TEST(AiAnswerTest, NoOverviewOrOneWithoutSourcesIsADash) {
  EXPECT_EQ(CellOf("<html><body><div class=\"g\"><a href=\"https://www.site.com/\"><h3>r</h3>"
                   "</a></div></body></html>",
                   "site.com"),
            "-");
  // The box saying that none is available lists no source.
  const std::string box = PageWith("<span>an ai overview is not available for this search</span>");
  EXPECT_TRUE(ReadAiAnswer(box, GoogleSigns()).Shown);
  EXPECT_EQ(CellOf(box, "organic.example"), "-");
  // Without a landmark the engine shows no answer, whatever the page.
  EXPECT_FALSE(ReadAiAnswer(PageWith(Link("https://www.site.com/")), TPageSigns()).Shown);
}

TEST(AiAnswerTest, HostilePagesStayBounded) {
  // Unclosed divs, comments and tags: the answer runs to the page's end and
  // the reading stays linear; the sources are capped.
  std::string page = "<h1>ai overview</h1>";
  for (int i = 0; i < 200000; ++i)
    page += "<div><a href=\"http://h" + std::to_string(i) + ".site.com\">";
  page += "<a <a <a <!-- <script";
  std::string many_a(4 << 20, 'a');
  for (std::size_t i = 0; i < many_a.size(); i += 3) many_a[i] = '<';
  const auto start = std::chrono::steady_clock::now();
  const TAiAnswer answer = ReadAiAnswer(page, GoogleSigns());
  EXPECT_EQ(answer.Sources.size(), kMostAnswerSources);
  EXPECT_EQ(AnswerCell(answer.Sources, "h0.site.com").Text, "1");
  EXPECT_TRUE(ReadAiAnswer("<h1>ai overview</h1>" + many_a, GoogleSigns()).Sources.empty());
  EXPECT_TRUE(
      ReadAiAnswer("<h1>ai overview</h1><a href=\"" + many_a, GoogleSigns()).Sources.empty());
  EXPECT_EQ(ResultAddress(many_a, "site.com"), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(LinkTargetTest, TheRealTargetOfAResult) {
  EXPECT_EQ(LinkTarget("/url?sa=t&amp;url=https%3A%2F%2Fwww.site.com%2Fp%3Fa%3D1&amp;ved=x"),
            "https://www.site.com/p?a=1");
  EXPECT_EQ(LinkTarget("https://www.google.com/url?q=http://site.com/&sa=U"), "http://site.com/");
  // Twice escaped, the target shows after a second decoding; a direct
  // address keeps its escapes.
  EXPECT_EQ(LinkTarget("/url?q=https%253A%252F%252Fsite.com%252Fx%2526y"), "https://site.com/x&y");
  EXPECT_EQ(LinkTarget("https://www.site.com/a%E2%98%81?x=1&amp;y=2"),
            "https://www.site.com/a%E2%98%81?x=1&y=2");
  EXPECT_EQ(LinkTarget("/link?url=a8Bx0Jc2"), "");  // an encrypted redirect carries none
  EXPECT_EQ(LinkTarget("/search?q=x"), "");
  // Google's title link: its href.
  EXPECT_EQ(ResultAddress("<a jsname=\"x\" href=\"https://www.site.com/a\" ping=\"/url?q=y\">"
                          "<h3>t</h3>",
                          "site.com"),
            "https://www.site.com/a");
  // Baidu's block: the real address in mu, the links encrypted redirects.
  EXPECT_EQ(ResultAddress("<div class=\"result\" id=\"1\" mu=\"https://www.site.com/m\">"
                          "<h3><a href=\"http://www.baidu.com/link?url=zz\">t</a></h3>"
                          "<span>www.site.com</span></div>",
                          "site.com"),
            "https://www.site.com/m");
  // 360's: data-mdurl; a link to another site in the block is passed by.
  EXPECT_EQ(ResultAddress("<li class=\"res-list\"><a href=\"https://baike.so.com/x\">b</a>"
                          "<h3><a href=\"https://www.so.com/link?m=zz\" data-mdurl="
                          "\"https://m.site.com/x\">t</a></h3></li>",
                          "site.com"),
            "https://m.site.com/x");
  EXPECT_EQ(ResultAddress("<li><h3><a href=\"http://www.baidu.com/link?url=zz\">t</a></h3>"
                          "<span>site.com</span></li>",
                          "site.com"),
            "");
}

}  // namespace
}  // namespace korvan
