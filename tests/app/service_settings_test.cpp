// Sections of 配置.ini that set an answer service: engines of their own,
// their key, address, model and asks, and the sections they refuse.
#include "app/service_settings.h"

#include <gtest/gtest.h>

#include "app/settings.h"
#include "engines/run_globals.h"
#include "platform/sys/codepage.h"
#include "services/search_service.h"
#include "tests/support/temp_dir.h"

namespace korvan {
namespace {

const TTheardParam* Find(const std::string& utf8_name) {
  for (const TTheardParam& engine : Engines) {
    if (engine.Name == Utf8ToCp936(utf8_name)) return &engine;
  }
  return nullptr;
}

TEST(ServiceSettingsTest, AnswerServicesAreEnginesOfTheirOwnWithAKeySentSafely) {
  testing::TempDir dir;
  Engines.clear();
  const std::string book = dir.Write("book.xls", "x");
  const std::string text =
      "[公共]\r\n表格文件路径=" + book +
      "\r\n暂停时间=700\r\n"
      "[Perplexity]\r\n服务=perplexity\r\n启用=a.test\r\n服务密码= pplx-k \r\n"
      "模型=sonar-pro\r\n次数=12\r\n地区=上海\r\n"
      "[百度问答]\r\n服务=百度AI搜索\r\n启用=a.test\r\n服务密码=bce-k\r\n"
      "服务地址=http://127.0.0.1:8/\r\n次数=两\r\n"
      "[无钥匙]\r\n服务=百度AI搜索\r\n启用=b.test\r\n"
      "[明文]\r\n服务=Perplexity\r\n启用=c.test\r\n服务密码=k\r\n服务地址=http://ai.test\r\n"
      "[派生]\r\n引擎=百度\r\n服务=Perplexity\r\n启用=d.test\r\n服务密码=k\r\n"
      "[百度]\r\n服务=Perplexity\r\n启用=e.test\r\n服务密码=k\r\n";
  std::string path;
  std::int32_t sections = 0;
  ASSERT_TRUE(LoadSettingsFrom(dir.Write("s.ini", Utf8ToCp936(text)), path, sections));

  const TTheardParam* perplexity = Find("Perplexity");
  ASSERT_TRUE(perplexity && perplexity->Service);
  const TServiceSetting& own = perplexity->Service->Setting();
  EXPECT_EQ(own.Kind, skPerplexity);
  EXPECT_TRUE(own.Addresses.empty());  // the service's own address
  EXPECT_EQ(own.Password, "pplx-k");
  EXPECT_EQ(own.Model, "sonar-pro");
  EXPECT_EQ(perplexity->Asks, 10);
  EXPECT_EQ(perplexity->PauseTime, 700);
  EXPECT_EQ(perplexity->Service->Authorization(), "Bearer pplx-k");

  const TTheardParam* baidu = Find("百度问答");
  ASSERT_TRUE(baidu && baidu->Service);
  EXPECT_EQ(baidu->Service->Setting().Kind, skBaiduAiSearch);
  EXPECT_EQ(baidu->Service->Setting().Addresses, (std::vector<std::string>{"http://127.0.0.1:8"}));
  EXPECT_EQ(baidu->Asks, 1);

  std::vector<std::string> lines;
  for (const std::string& line : SettingLines) lines.push_back(Cp936ToUtf8(line));
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          "设置 【[派生]】 的 服务= 【Perplexity】 是答案服务，自成一个搜索引擎，不能再写 引擎= "
          "【百度】 ，这一节没有使用；请删去 引擎=（要查 【百度】 的AI回答，请在它的一节写 "
          "AI回答=1）...",
          "设置 【[百度]】 是运行参数中搜索引擎的一节，不能写 服务= 【Perplexity】 "
          "（答案服务自成一个搜索引擎）；请另建一节，如 [Perplexity]，写上 服务=Perplexity 和 "
          "启用，本次不使用 【百度】 ...",
          "设置 【[Perplexity]】 的 次数= 【12】 应是 1 到 10 的整数，按 【10】 次询问...",
          "设置 【[Perplexity]】 的 服务账号、设备 和 地区 对答案服务 【Perplexity】 "
          "无效，已略去...",
          "设置 【[百度问答]】 的 次数= 【两】 应是 1 到 10 的整数，按 【1】 次询问...",
          "设置 【[无钥匙]】 的 服务= 【百度AI搜索】 需要 服务密码（百度AI搜索 的 API "
          "key），本次不使用 【无钥匙】 ...",
          "设置 【[明文]】 的 服务地址 【http://ai.test】 是 http:// 网址，服务密码 会明文传送"
          "；请改用 https://（只有本机的 127.0.0.1 和 localhost 可以用 "
          "http://），本次不使用 【明文】 ..."}));
  for (const char* name : {"无钥匙", "明文", "百度"}) EXPECT_EQ(Find(name)->Enabled, "") << name;
  EXPECT_FALSE(Find("派生"));
  std::vector<std::string> unused;
  for (const TUnusedSection& section : UnusedSections) unused.push_back(section.Enabled);
  EXPECT_EQ(unused, (std::vector<std::string>{"d.test", "e.test", "b.test", "c.test"}));
  Engines.clear();
}

}  // namespace
}  // namespace korvan
