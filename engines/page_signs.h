// Signs by which an engine's pages that are not result pages are known:
// verification (captcha, anti-spider) pages, pages that ask the client to run
// scripts, and pages of a search without results. They are data of the
// engine, given by keyed lines of its block in the parameter page
// ("验证网址=wappass.baidu.com"), so that a new verification page needs no
// new program.
//
// Texts are code page 936, lower-cased ASCII-wise as pages are. Pure; the
// record is written at start-up only and read by the engine's worker.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvan {

struct TPageSigns {
  std::vector<std::string> VerifyAddress;  // "验证网址": a text of the host and path
                                           // an answer ends on or is redirected to
  std::vector<std::string> VerifyPage;     // "验证页面": a text of a verification page
  std::vector<std::string> ScriptPage;     // "脚本页面": a text of a page asking for scripts
  std::vector<std::string> NoResultPage;   // "无结果页面": a text of a page without results

  bool Empty() const {
    return VerifyAddress.empty() && VerifyPage.empty() && ScriptPage.empty() &&
           NoResultPage.empty();
  }
};

// Adds the sign of a line "key=text" (code page 936) whose key is one of the
// four above; the text is trimmed and lower-cased. False, and nothing added,
// for any other line (a note) and for an empty text.
bool AddPageSign(TPageSigns& signs, std::string_view line);

// Whether `text` (lower case) holds one of `signs`.
bool HoldsSign(std::string_view text, const std::vector<std::string>& signs);

}  // namespace korvan
