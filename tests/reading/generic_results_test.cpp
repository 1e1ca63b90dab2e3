#include "reading/generic_results.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/sys/codepage.h"
#include "reading/definition_check.h"
#include "reading/page_analysis.h"

namespace korvan {
namespace {

using Hosts = std::vector<std::string>;

Hosts HostsOf(const std::string& page_utf8, const std::string& address = "") {
  return GenericHosts(ReadGenericResults(Utf8ToCp936(page_utf8), address));
}

// One result in a list item of the page's list.
std::string Item(const std::string& inside, const std::string& attributes = "") {
  return "<li class=\"r\"" + attributes + "><div class=\"body\">" + inside +
         "<p>a snippet of the page</p></div></li>\n";
}

std::string List(const std::string& items) {
  return "<html><head><title>k</title><script>var s='<h3><a href=\"http://script.example/\">x"
         "</a></h3>';</script></head><body><div id=\"top\"><h1><a href=\"/\">Engine</a></h1>"
         "</div><ol id=\"results\">\n" +
         items + "</ol></body></html>";
}

TEST(GenericResultsTest, ReadsEveryShapeOfTitleWithItsHost) {
  const std::string page = List(
      // A link around the heading, straight to the site.
      Item("<a href=\"https://www.alpha.com/a\"><h3>Alpha</h3></a>") +
      // A heading around the link, through the engine's /url?q= redirect.
      Item("<h3><a href=\"/url?q=https%3A%2F%2Fbeta.example.net%2Fb&amp;sa=U\">Beta</a></h3>") +
      // A heading by role, through a redirect that carries the target in base64.
      Item("<a href=\"https://www.engine.com/ck/a?!&amp;&amp;p=1&amp;u=a1aHR0cHM6Ly93d3cuYmluZ3Rhcm"
           "dldC5vcmcvcGFnZQ&amp;ntb=1\"><div role=\"heading\" aria-level=\"3\">Gamma</div></a>") +
      // A redirect that hides the target: the address is in an attribute.
      Item("<h3><a href=\"http://www.engine.com/link?url=Xy7Qz\">Delta</a></h3>",
           " mu=\"https://delta.example.org/d\"") +
      // Neither: the address line after the title, highlighted in part.
      Item("<h3><a href=\"/link?url=Zq81\">Epsilon</a></h3><cite>www.<b>epsilon</b>.com.cn/e "
           "2019-1-1</cite>") +
      // Ads by their marks: a container class, a label, an ad link.
      Item("<h3><a href=\"https://ads.example/\">Ad one</a></h3>", " class=\"b_ad\"") +
      Item("<span>广告</span><h3><a href=\"https://ad2.example/\">Ad two</a></h3>") +
      Item("<h3><a href=\"https://www.googleadservices.com/pagead/aclk?x\">Ad three</a></h3>") +
      // A link to another search of the engine is no result.
      Item("<h3><a href=\"/search?q=more\">Related</a></h3>"));
  EXPECT_EQ(HostsOf(page), (Hosts{"www.alpha.com", "beta.example.net", "www.bingtarget.org",
                                  "delta.example.org", "www.epsilon.com.cn"}));

  // Straight links into the engine's own sites are kept, marked as its own.
  const auto records =
      ReadGenericResults(List(Item("<h3><a href=\"https://wenda.engine.com/q/1\">Own</a></h3>") +
                              Item("<h3><a href=\"https://zeta.org/\">Zeta</a></h3>")),
                         "https://www.engine.com/s?q=k");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[0].Own);
  EXPECT_FALSE(records[1].Own);
  EXPECT_EQ(GenericHosts(records, true), Hosts{"zeta.org"});

  // A carousel of one site's videos repeats a tag path of its own: a part of
  // the reading, but not of the main list a definition is checked against.
  std::string videos = "<li class=\"r\"><div class=\"carousel\">";
  for (int i = 1; i <= 3; ++i) {
    videos += "<div class=\"v\"><a href=\"https://www.videos.com/watch?v=" + std::to_string(i) +
              "\"><div role=\"heading\">Video</div></a></div>";
  }
  videos += "</div></li>";
  const auto with_videos =
      ReadGenericResults(List(Item("<h3><a href=\"https://one.org/\">One</a></h3>") + videos +
                              Item("<h3><a href=\"https://two.org/\">Two</a></h3>") +
                              Item("<h3><a href=\"https://three.org/\">Three</a></h3>")));
  EXPECT_EQ(GenericHosts(with_videos), (Hosts{"one.org", "www.videos.com", "www.videos.com",
                                              "www.videos.com", "two.org", "three.org"}));
  EXPECT_EQ(GenericHosts(with_videos, true), (Hosts{"one.org", "two.org", "three.org"}));
}

TEST(GenericResultsTest, FindsNoRecordWhereThereAreNoResults) {
  // A verification page, a page without results, a lone heading, unclosed
  // markup and an empty page.
  EXPECT_EQ(HostsOf("<html><body><form id=\"captcha-form\" action=\"/sorry\"><h1>Verify you are "
                    "human</h1><input name=\"c\"></form></body></html>"),
            Hosts{});
  EXPECT_EQ(HostsOf("<html><body><div id=\"results\"><p>No results for <b>xyzzy</b></p>"
                    "<h2><a href=\"/search?q=xyz\">Did you mean xyz?</a></h2></div></body></html>"),
            Hosts{});
  EXPECT_EQ(HostsOf("<html><body><div><h2><a href=\"https://news.example/\">Top story</a></h2>"
                    "</div></body></html>"),
            Hosts{});
  EXPECT_EQ(HostsOf("<div><h3><a href=\"https://x.example/\"><svg><h3>"), Hosts{});
  EXPECT_EQ(HostsOf(""), Hosts{});

  // The Chinese words of a verification form, in code page 936 as in UTF-8.
  for (const std::string word : {"验证", "人机"}) {
    const std::string page = "<html><body><div class=\"" + word + "\"><input name=\"c\"></div>";
    EXPECT_TRUE(MarksVerification(page)) << word;
    EXPECT_TRUE(MarksVerification(Utf8ToCp936(page))) << word;
  }
  EXPECT_FALSE(MarksVerification(Utf8ToCp936("<html><body><div class=\"结果\"></div>")));
}

// A page of six results: the first three in the markup a definition knows,
// the other three renamed, as an engine tries a layout on part of its traffic.
std::string HalfRenamedPage() {
  std::string items;
  for (int i = 1; i <= 6; ++i) {
    const std::string host = "www.site" + std::to_string(i) + ".com";
    items += i <= 3 ? "<li class=\"res\"><h3><a href=\"https://" + host + "/\">T</a></h3></li>"
                    : "<li class=\"card\"><a href=\"https://" + host +
                          "/\"><div role=\"heading\">T</div></a></li>";
  }
  return Utf8ToCp936("<html><body><ol id=\"list\">" + items + "</ol></body></html>");
}

TEST(DefinitionCheckTest, NamesOnlyTheEngineWhoseDefinitionReadsHalfThePage) {
  const std::string page = HalfRenamedPage();
  const Hosts hosts = GenericHosts(ReadGenericResults(page), true);
  ASSERT_EQ(hosts.size(), 6u);

  TTheardParam stale;
  stale.Name = "Stale";
  stale.Host = "www.site9.com";
  stale.PerPage = 10;
  stale.ExtractSpec = "<li class=\"res\"[*]>|</li>|[*]<ol id=\"list\"[*]|..|0";
  TTheardParam fits;
  fits.Name = "Fits";
  fits.Host = "www.site9.com";
  fits.PerPage = 10;
  fits.ExtractSpec = "<li[*]>|</li>|[*]<ol id=\"list\"[*]|..|0";

  const TPageReading stale_reading = ReadPage(stale, page, true, 1, false, &hosts);
  using Blocks = std::vector<std::vector<int>>;
  EXPECT_EQ(stale_reading.GenericBlocks, (Blocks{{0}, {1}, {2}, {}, {}, {}}));
  EXPECT_EQ(CheckDefinition(hosts, stale_reading.GenericBlocks), dcDisagrees);
  const TPageReading fits_reading = ReadPage(fits, page, true, 1, false, &hosts);
  EXPECT_EQ(fits_reading.GenericBlocks, (Blocks{{0}, {1}, {2}, {3}, {4}, {5}}));
  EXPECT_EQ(CheckDefinition(hosts, fits_reading.GenericBlocks), dcAgrees);

  // Orders that keep less than half; a host of two records that the
  // definition holds in one block; fewer than three records: no opinion.
  EXPECT_EQ(CheckDefinition({"a.com", "b.com", "c.com", "d.com"}, {{3}, {2}, {1}, {0}}),
            dcDisagrees);
  EXPECT_EQ(
      CheckDefinition({"a.com", "b.com", "a.com", "c.com", "a.com"}, {{0}, {}, {0}, {1}, {0}}),
      dcDisagrees);
  EXPECT_EQ(CheckDefinition({"a.com", "b.com", "a.com", "c.com"}, {{0, 2}, {1}, {0, 2}, {3}}),
            dcAgrees);
  EXPECT_EQ(CheckDefinition({"a.com", "b.com", "", ""}, {{}, {}, {}, {}}), dcNoOpinion);

  // Places: two cards counted ahead of the results shift every rank though
  // the order agrees; a place ahead of the generic reading's, a result the
  // generic reading missed halfway down, and an engine's own result it left
  // out (counted in High) shift nothing; on page 1 a flagged first result
  // moves block 0's place.
  const Hosts four = {"a.com", "b.com", "c.com", "d.com"};
  const std::vector<TGenericPlace> in_order = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  EXPECT_EQ(CheckDefinition(four, {{2}, {3}, {4}, {5}}, &in_order), dcDisagrees);
  EXPECT_EQ(CheckDefinition(four, {{2}, {3}, {4}, {5}}), dcAgrees);
  EXPECT_EQ(CheckDefinition(four, {{2}, {3}, {4}, {5}}, &in_order, -2), dcAgrees);
  EXPECT_EQ(CheckDefinition(four, {{0}, {1}, {2}, {3}}, &in_order), dcAgrees);
  EXPECT_EQ(CheckDefinition(four, {{0}, {2}, {3}, {4}}, &in_order), dcAgrees);
  const std::vector<TGenericPlace> own_first = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
  EXPECT_EQ(CheckDefinition(four, {{1}, {2}, {3}, {4}}, &own_first), dcAgrees);
  EXPECT_EQ(CheckDefinition(four, {{2}, {3}, {4}, {5}}, &own_first), dcDisagrees);
  std::vector<TGenericRecord> records(5);
  for (std::size_t i = 0; i < records.size(); ++i) records[i].MainList = i != 1;
  records[3].Own = true;
  const std::vector<TGenericPlace> places = GenericPlaces(records);
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].Low, 0);
  EXPECT_EQ(places[0].High, 0);
  EXPECT_EQ(places[1].Low, 1);
  EXPECT_EQ(places[1].High, 2);
  EXPECT_EQ(places[2].Low, 2);
  EXPECT_EQ(places[2].High, 4);
}

}  // namespace
}  // namespace korvan
