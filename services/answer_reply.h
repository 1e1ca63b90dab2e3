// The answer services' questions and answers: Perplexity's Sonar chat
// completions (POST <address>/chat/completions) and 百度AI搜索
// (POST <address>/v2/ai_search/chat/completions), both asked one keyword as
// the user's question, both answering with an assistant's message and the
// sources it cites in order (Perplexity's "citations", else its
// "search_results"; 百度AI搜索's "references").
//
// Pure and thread-safe; never throws. Bodies are read within the bounds of
// services/service_json.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reading/answer_cell.h"
#include "services/search_service.h"

namespace korvan {

struct TAnswerReply {
  // An answer with an assistant's message, its sources read (maybe none).
  bool Read = false;
  // Why an answer was not read (UTF-8): not JSON, beyond the bounds, no
  // "choices", sources of another shape. Empty when read.
  std::string Unread;
  // What the service says of an error ("code：message", UTF-8), from an
  // error body of either service; empty when it says nothing.
  std::string ServiceWords;
  std::vector<TAnswerSource> Sources;  // in the order the answer lists them
  double Cost = 0;                     // USD, as the service reports it (Perplexity's usage.cost)
};

// The address a question goes to: the setting's address (else the
// service's own) and the service's path.
// REQUIRES: IsAnswerService(setting.Kind).
std::string AnswerRequestUrl(const TServiceSetting& setting);

// The JSON body that asks `question_utf8`: the model, one user message, no
// streaming (and for 百度AI搜索 the search engine it searches with).
// REQUIRES: IsAnswerService(setting.Kind).
std::string AnswerRequestBody(const TServiceSetting& setting, std::string_view question_utf8);

// Reads a body of the service `kind`, whatever its HTTP status (error
// bodies give ServiceWords).
TAnswerReply ReadAnswerReply(TServiceKind kind, std::string_view body);

}  // namespace korvan
