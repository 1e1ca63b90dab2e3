#include "engines/default_engines.h"

#include "engines/int_text.h"
#include "platform/sys/codepage.h"

namespace korvan {

const std::array<TDefaultEngineRow, 4> DefaultEngines = {{
    {"百度", "http://www.baidu.com/s?wd=[keyword]&pn=[0,0,10]&rn=10",
     "<table[*]>,<div[*]>|</table>,</div>|<div id=\"content_left\">|<[*]id=\"1\"[*]>|1", "10", "0"},
    {"谷歌", "http://www.google.com.hk/search?q=[keyword]&start=[0,0,10]",
     "<li class=\"g\"[*]>|</li>|<li class=\"g\"[*]>|..|0", "10", "1"},
    {"360So", "http://www.so.com/s?q=[keyword]&pn=[0,1,1]",
     "<li[*]>|</li>|[*]<div id=\"main\">[*]|<li id=\"first\"[*]>|0", "10", "0"},
    {"淘宝", "http://s.taobao.com/search?q=[keyword]&s=[0,0,40]",
     "<div[*]>|</div>|[*]<!--结果内容区-->[*]|..|2", "40", "0"},
}};

namespace {

// The keyed lines of the built-in engines, in UTF-8: the index of the row in
// DefaultEngines, then the line as a parameter page writes it.
struct DefaultSign {
  int row;
  const char* line;
};

const DefaultSign kDefaultSigns[] = {
    {0, "验证网址=wappass.baidu.com"},
    {0, "验证页面=<title>百度安全验证</title>"},
    {0, "无结果页面=抱歉没有找到与"},
    {0, "无结果页面=很抱歉，没有找到与"},
    {0, "卡片占名次=是"},
    {1, "验证网址=/sorry/"},
    {1, "验证页面=id=\"captcha-form\""},
    {1, "验证页面=our systems have detected unusual traffic"},
    {1, "脚本页面=/httpservice/retry/enablejs"},
    {1, "无结果页面=did not match any documents"},
    {1, "无结果页面=找不到和您查询的"},
    // Google's AI Overview: its h1 heading, and the links in it that are
    // Google's own (a search of a term, what the overview is, privacy).
    {1, "AI回答块=>ai overview</h1>"},
    {1, "AI回答块=>ai 概览</h1>"},
    {1, "AI回答非来源=://www.google."},
    {1, "AI回答非来源=://support.google.com/websearch?p=ai_overviews"},
    {1, "AI回答非来源=://policies.google."},
    {2, "无结果页面=抱歉，未找到和"},
};

}  // namespace

void AppendDefaultEngines(std::vector<TTheardParam>& engines) {
  const std::size_t first = engines.size();
  for (const auto& row : DefaultEngines) {
    TTheardParam& engine = engines.emplace_back();
    engine.Name = Utf8ToCp936(row[0]);
    engine.UrlTemplate = row[1];
    engine.ExtractSpec = Utf8ToCp936(row[2]);
    engine.PerPage = IntOfText(row[3], 0);
    engine.UseXmlHttp = static_cast<std::uint8_t>(IntOfText(row[4], 0));
  }
  for (const DefaultSign& sign : kDefaultSigns) {
    AddPageSign(engines[first + sign.row].Signs, Utf8ToCp936(sign.line));
  }
}

}  // namespace korvan
