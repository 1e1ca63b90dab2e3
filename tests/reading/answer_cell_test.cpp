#include "reading/answer_cell.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

TEST(AnswerCellTest, PlacesAmongTheSourcesInTheirOrder) {
  const std::vector<TAnswerSource> sources = {
      {"https://www.example.com/a", ""},
      {"https://other.org/", ""},
      {"https://EXAMPLE.com:8443/b", ""},
      {"", "sub.example.com"},
  };
  const TAnswerCell cell = AnswerCell(sources, "example.com");
  EXPECT_EQ(cell.Text, "1,3,4");
  EXPECT_EQ(cell.Address, "https://www.example.com/a");
  EXPECT_EQ(AnswerCell(sources, "other.org").Text, "2");
  EXPECT_EQ(AnswerCell(sources, "nowhere.net").Text, "?");
  EXPECT_EQ(AnswerCell(sources, "nowhere.net").Address, "");
  EXPECT_EQ(AnswerCell({}, "example.com").Text, "-");
  EXPECT_EQ(AnswerCell(sources, "example.com", false).Text, "-");
  EXPECT_EQ(AnswerCell(sources, "").Text, "?");  // an empty host is nobody's
}

TEST(AnswerCellTest, HostsOfAddresses) {
  EXPECT_EQ(AddressHost("https://User:pw@Www.A.com:8/x?y#z"), "www.a.com");
  EXPECT_EQ(AddressHost("http://[::1]:8080/"), "[::1]");
  EXPECT_EQ(AddressHost(" Www.A.com "), "www.a.com");
  EXPECT_EQ(AddressHost("https://a.com?q=http://b.com/"), "a.com");
}

TEST(AnswerCellTest, SeveralAsksGiveTheBestPlaceAndEachAsk) {
  const TAnswerCell combined = CombineAsks(
      {{"3,5", "https://a/3", ""}, {"?", "", ""}, {"2", "https://a/2", ""}, {"-", "", ""}});
  EXPECT_EQ(combined.Text, "2");
  EXPECT_EQ(combined.Address, "https://a/2");
  EXPECT_EQ(combined.Asks, "3/?/2/-");
  EXPECT_EQ(AskShare(combined.Asks).Citing, 2);
  EXPECT_EQ(AskShare(combined.Asks).Asked, 4);

  EXPECT_EQ(CombineAsks({{"?", "", ""}, {"-", "", ""}}).Text, "?");
  EXPECT_EQ(CombineAsks({{"-", "", ""}, {"-", "", ""}}).Text, "-");
  // One ask is its own cell, every place kept, no share.
  const TAnswerCell one = CombineAsks({{"1,3", "https://a/1", ""}});
  EXPECT_EQ(one.Text, "1,3");
  EXPECT_EQ(one.Asks, "");

  EXPECT_EQ(AskShare("2").Asked, 0);    // a single place is no share
  EXPECT_EQ(AskShare("2/x").Asked, 0);  // nor text of another shape
  EXPECT_EQ(AskShare("?/?").Citing, 0);
  EXPECT_EQ(AskShare("?/?").Asked, 2);
}

}  // namespace
}  // namespace korvan
