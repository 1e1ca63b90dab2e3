"""Loopback stand-ins of the two answer services korvan asks where a site stands among
an answer's sources, for the end-to-end tests (Python 3.11 standard library only).

PerplexityStandin follows https://docs.perplexity.ai/api-reference/chat-completions-post
(POST /chat/completions, Bearer key; "citations" and "search_results" in the order the
answer cites them; usage.cost with total_cost in USD; 401 for a wrong key, 429 for too
many requests). BaiduAiSearchStandin follows https://cloud.baidu.com/doc/AppBuilder/s/zm8pn5cju
(POST /v2/ai_search/chat/completions, "Bearer <AppBuilder API Key>", messages and
search_source; "references" with id, url, title, type; {"requestId","code","message"}
error bodies). Both record every request in .requests (under .lock).
"""
import json
import time
import uuid

from service_standins import _Loopback


class _AnswerStandin(_Loopback):
    """answers {question: [sources of ask 1, of ask 2, ...]} (the last repeats);
    statuses {question: [status of ask 1, ...]} (200 when none is given);
    each source an address."""

    path = ""

    def __init__(self, key):
        self.key, self.answers, self.statuses, self.asked = key, {}, {}, {}
        super().__init__()

    def _answer(self, method, path, headers, body):
        with self.lock:
            self.requests.append({"method": method, "path": path, "headers": headers,
                                  "body": body})
        if method != "POST" or path != self.path:
            return self._send(404, self._error("NotFound", "no such path"))
        if headers.get("Authorization") != "Bearer " + self.key:
            return self._send(401, self._error("InvalidApiKey", "invalid api key"))
        try:
            asked = json.loads(body)
            question = asked["messages"][-1]["content"]
        except (ValueError, KeyError, IndexError, TypeError):
            return self._send(400, self._error("InvalidRequest", "messages required"))
        with self.lock:
            n = self.asked.get(question, 0)
            self.asked[question] = n + 1
        statuses = self.statuses.get(question, [])
        status = statuses[min(n, len(statuses) - 1)] if statuses else 200
        if status == 429:
            return self._send(429, self._error("RateLimit", "too many requests"))
        if status >= 500:
            return 503, "text/html", b"<html><body>Service Temporarily Unavailable</body></html>"
        answers = self.answers.get(question, [[]])
        return self._send(200, self._completion(asked, question, answers[min(n, len(answers) - 1)]))

    @staticmethod
    def _send(status, obj):
        return status, "application/json", json.dumps(obj, ensure_ascii=False).encode()

    @staticmethod
    def _message(question, sources):
        cited = "".join("[%d]" % (i + 1) for i in range(len(sources)))
        return {"role": "assistant", "content": "关于%s的回答%s" % (question, cited)}


class PerplexityStandin(_AnswerStandin):
    path = "/chat/completions"
    cost = 0.0057  # total_cost of every answer, USD

    @staticmethod
    def _error(code, message):
        return {"error": {"message": message, "type": code}}

    def _completion(self, asked, question, sources):
        return {
            "id": str(uuid.uuid4()), "model": asked.get("model", "sonar"),
            "created": int(time.time()), "object": "chat.completion",
            "choices": [{"index": 0, "finish_reason": "stop",
                         "message": self._message(question, sources)}],
            "citations": sources,
            "search_results": [{"title": "t%d" % i, "url": u, "date": None}
                               for i, u in enumerate(sources)],
            "usage": {"prompt_tokens": 9, "completion_tokens": 120, "total_tokens": 129,
                      "search_context_size": "low",
                      "cost": {"input_tokens_cost": 0.0, "output_tokens_cost": 0.0001,
                               "request_cost": 0.005, "total_cost": self.cost}},
        }


class BaiduAiSearchStandin(_AnswerStandin):
    path = "/v2/ai_search/chat/completions"

    @staticmethod
    def _error(code, message):
        return {"requestId": str(uuid.uuid4()), "code": code, "message": message}

    def _completion(self, asked, question, sources):
        return {
            "request_id": str(uuid.uuid4()),
            "choices": [{"index": 0, "finish_reason": "stop",
                         "message": self._message(question, sources)}],
            "usage": {"prompt_tokens": 9, "completion_tokens": 120, "total_tokens": 129},
            "references": [{"id": i + 1, "url": u, "title": "t%d" % i, "date": "2026-12-01",
                            "type": "web", "content": "..."} for i, u in enumerate(sources)],
            "is_safe": True,
        }
