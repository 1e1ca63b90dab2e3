// Signs by which an engine's pages that are not result pages are known:
// verification (captcha, anti-spider) pages, pages that ask the client to run
// scripts, and pages of a search without results; and how the engine numbers
// the blocks of its result pages: which blocks are results and whether its
// own cards take a rank. They are data of the engine, given by keyed lines of
// its block in the parameter page ("验证网址=wappass.baidu.com"), so that a
// new verification page or a new card needs no new program.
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
  // "结果块": a wildcard pattern of a whole tag. With any, a block of the
  // definition is a result only when its opening tag or the first tag inside
  // it matches one; any other block is the engine's own card (an AI answer,
  // a translation, a box of related searches): it takes no rank and is not
  // searched. Without any, every block is a result.
  std::vector<std::string> ResultBlock;
  // "卡片占名次=是": the engine's own numbering counts its cards (Baidu's ids),
  // so the definition's places are not compared with the generic reading's,
  // which leaves cards out.
  bool CardsTakeRank = false;
  // "AI回答块": a landmark of the engine's AI answer on its result pages
  // (reading/ai_answer.h): the answer runs from it to the close of the div
  // that holds it, and cites the sites its links lead to. Without any, the
  // engine's pages give no AI answer row.
  std::vector<std::string> AiAnswerBlock;
  // "AI回答非来源": a text of the address of a link in the answer that is the
  // engine's own (a search of a term, help, privacy), not a cited source.
  std::vector<std::string> AiAnswerNotSource;

  bool Empty() const {
    return VerifyAddress.empty() && VerifyPage.empty() && ScriptPage.empty() &&
           NoResultPage.empty() && ResultBlock.empty() && !CardsTakeRank && AiAnswerBlock.empty() &&
           AiAnswerNotSource.empty();
  }
};

// Adds the sign of a line "key=text" (code page 936) whose key is one of the
// keys above; the text is trimmed and lower-cased ("卡片占名次" is set by "是"
// or "1" and cleared by any other text). False, and nothing added, for any
// other line (a note) and for an empty text.
bool AddPageSign(TPageSigns& signs, std::string_view line);

// Whether `text` (lower case) holds one of `signs`.
bool HoldsSign(std::string_view text, const std::vector<std::string>& signs);

// Whether a block of a definition (its text, from its opening tag on) is one
// of the engine's results by `signs.ResultBlock`: always when there are none.
bool IsResultBlock(std::string_view block, const TPageSigns& signs);

}  // namespace korvan
