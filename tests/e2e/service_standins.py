"""Loopback stand-ins of the two search services korvan can ask for ranks, for the
end-to-end tests and the benchmark (Python 3.11 standard library only).

SearxngStandin follows https://docs.searxng.org/dev/search_api (GET/POST, 403 for a
format not in search.formats), .../admin/settings/settings_search.html and
.../admin/searx.limiter with .../src/searx.botdetection.html (429 Too Many Requests).
DataForSeoStandin follows https://docs.dataforseo.com/v3/serp/{baidu,bing,google}/
organic/{task_post,tasks_ready,task_get/regular,task_get/advanced,live/regular}/, the
status codes of https://docs.dataforseo.com/v3/appendix/errors/ and the prices of
https://dataforseo.com/pricing/serp/{baidu,bing,google}-organic-serp-api. Google tasks
posted with load_async_ai_overview pay its surcharge; their advanced result holds the
ai_overview item (elements, and the ordered "references" of ai_overview_reference).
Both record every request in .requests (under .lock) and serve from daemon threads.
"""
import base64
import datetime
import http.server
import json
import math
import re
import threading
import time
import urllib.parse
import uuid


class _Loopback:
    """A ThreadingHTTPServer on 127.0.0.1, port 0, served by a daemon thread; a
    subclass answers in _answer(method, path, headers, body) -> (status, type, bytes)."""

    def __init__(self):
        self.lock, self.requests, outer = threading.Lock(), [], self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"  # keep-alive, and answers "Expect: 100-continue"

            log_message = lambda self, *args: None  # noqa: E731 (quiet)

            def _any(self):
                size = int(self.headers.get("Content-Length") or 0)
                status, ctype, data = outer._answer(self.command, self.path, dict(self.headers),
                                                    self.rfile.read(size) if size else b"")
                self.send_response(status)
                for name, value in (("Content-Type", ctype), ("Content-Length", str(len(data)))):
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(data)

            do_GET = do_POST = _any

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self):
        return "http://127.0.0.1:%d" % self.httpd.server_address[1]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def _html(status, title):
    return status, "text/html; charset=utf-8", ("<!doctype html><title>%s</title><h1>%s</h1>" % (title, title)).encode()


class SearxngStandin(_Loopback):
    """placements {(engine, keyword): {site_host: [overall ranks]}}. Page N of an engine
    holds overall ranks (N-1)*per_page+1 .. N*per_page; `positions` of a result is its
    place within that page (the engine's own order)."""

    def __init__(self, json_enabled=True):
        self.json_enabled, self.placements, self.per_page = json_enabled, {}, 10
        self.max_results = 100        # past this overall rank an engine has nothing
        self.unresponsive = {}        # engine -> reason ("CAPTCHA", "timeout", "too many requests")
        self.unresponsive_left = {}   # engine -> requests it still applies to (missing/None: always)
        self.status_override = None   # e.g. 429: the limiter refuses every request
        self.delay_s = 0.0            # every answer waits this long, as for the engines asked
        super().__init__()

    def _answer(self, method, path, headers, body):
        split = urllib.parse.urlsplit(path)
        # The form of a POST, filled in from the query string (searx/webapp.py pre_request).
        form = urllib.parse.parse_qs(body.decode("utf-8", "replace")) if method == "POST" else {}
        params = {k: v[0] for k, v in form.items()}
        for k, v in urllib.parse.parse_qs(split.query, keep_blank_values=True).items():
            params.setdefault(k, v[0])
        with self.lock:
            self.requests.append({"method": method, "path": split.path, "params": params,
                                  "headers": headers, "time": time.monotonic()})
        if self.delay_s:
            time.sleep(self.delay_s)
        if self.status_override:
            return self.status_override, "text/plain", http.HTTPStatus(self.status_override).phrase.encode()
        if split.path not in ("/", "/search"):
            return _html(404, "404 Not Found")
        fmt = params.get("format", "html")
        if fmt not in (("html", "json") if self.json_enabled else ("html",)):
            return _html(403, "403 Forbidden")
        if fmt == "html":
            return _html(200, "SearXNG")
        if not params.get("q"):
            return self._json(400, {"error": "No query"})
        pageno = params.get("pageno", "1")
        for name, ok in (("pageno", pageno.isdigit() and int(pageno) >= 1),
                         ("time_range", params.get("time_range", "") in ("", "None", "day", "week", "month", "year")),
                         ("safesearch", params.get("safesearch", "0") in ("0", "1", "2"))):
            if not ok:
                return self._json(400, {"error": 'Invalid value "%s" for parameter %s' % (params[name], name)})
        return self._json(200, self._search(params["q"], int(pageno), params.get("engines")))

    def _search(self, q, pageno, engines_param):
        engines = [e.strip() for e in (engines_param or "").split(",") if e.strip()] \
            or sorted({e for e, _ in self.placements} | set(self.unresponsive)) or ["google"]
        merged, unresponsive, answers = {}, [], []
        first = (pageno - 1) * self.per_page
        last = min(first + self.per_page, self.max_results)
        with self.lock:
            for engine in engines:
                left = self.unresponsive_left.get(engine)
                if engine in self.unresponsive and (left is None or left > 0):
                    unresponsive.append([engine, self.unresponsive[engine]])
                    if left is not None:
                        self.unresponsive_left[engine] = left - 1
                    continue
                sites = {r: s for s, ranks in self.placements.get((engine, q), {}).items() for r in ranks}
                for pos, rank in enumerate(range(first + 1, last + 1), 1):
                    url = "https://%s/p%d" % (sites[rank], rank) if rank in sites else "https://www.other%d.net/" % rank
                    res = merged.setdefault(url, {  # one url found by several engines is merged
                        "url": url, "title": "%s - result %d" % (q, rank), "content": "About %s" % q,
                        "engine": engine, "parsed_url": list(urllib.parse.urlparse(url)), "template": "default.html",
                        "engines": [], "positions": [], "score": 0.0, "category": "general", "publishedDate": None})
                    res["engines"].append(engine)
                    res["positions"].append(pos)
                if pageno == 1 and not answers and last > first:  # not an organic result; names a placed site
                    host = next(iter(sites.values()), "www.answers.example.org")
                    answers.append({"answer": "%s: a short answer" % q, "url": "https://%s/" % host,
                                    "engine": engine, "template": "answer/legacy.html"})
        for res in merged.values():  # searx/results.py: weight grows with the engines that found it
            res["score"] = sum(len(res["positions"]) / p for p in res["positions"])
        results = sorted(merged.values(), key=lambda r: -r["score"])
        return {"query": q, "number_of_results": 0, "results": results, "answers": answers, "corrections": [],
                "infoboxes": [], "suggestions": [q + " 2"] if results else [], "unresponsive_engines": unresponsive}

    @staticmethod
    def _json(status, obj):  # SearXNG's json.dumps keeps ensure_ascii: non-ASCII arrives as \uXXXX
        return status, "application/json", json.dumps(obj).encode()


MESSAGES = {  # https://docs.dataforseo.com/v3/appendix/errors/
    20000: "Ok.", 20100: "Task Created.", 40000: "You can set only one task at a time.",
    40002: "This id is used by another search engine, check the Path.",
    40006: "You can set no more than 100 tasks at a time.",
    40100: "You are not authorized to access this resource. See your login details here: "
           "https://app.dataforseo.com/api-access", 40102: "No Search Results.", 40200: "Payment Required.",
    40400: "Not Found.", 40401: "Task Not Found.", 40501: "Invalid Field.", 40601: "Task Handed.",
    40602: "Task In Queue.", 50000: "Internal Error."}
# Illustrative USD per SERP of 10 results (pricing pages, 2026): the first SERP of a
# task at the full rate, each further SERP its depth asks for at NEXT_SERP_FACTOR.
PRICES = {se: {"standard": 0.0006, "priority": 0.0012, "live": 0.002} for se in ("baidu", "bing", "google")}
NEXT_SERP_FACTOR = 0.75
# load_async_ai_overview (Google only) adds this to the task's cost at posting; it is
# given back to the balance when the page shows no overview (the result says so).
AI_OVERVIEW_SURCHARGE = 0.002
SE_DOMAINS = {"baidu": "www.baidu.com", "bing": "www.bing.com", "google": "google.com"}
DEVICES = {"baidu": ("desktop", "mobile", "tablet"), "bing": ("desktop", "mobile"), "google": ("desktop", "mobile")}
ROUTE = re.compile(r"/v3/serp/(baidu|bing|google)/organic/"
                   r"(task_post|tasks_ready|live/regular|task_get/(regular|advanced)/([^/]+))/?")


class DataForSeoStandin(_Loopback):
    """placements {(se, keyword): {site_host: [rank_group of its organic items]}}.
    overviews {("google", keyword): [urls the AI Overview cites, in order]}: the page
    shows an overview ([] one without sources); a keyword not there shows none."""

    def __init__(self, login="user@example.com", password="secret", balance=10.0):
        self.login, self.password, self.balance, self.total_cost = login, password, balance, 0.0
        self.placements, self.tasks = {}, {}   # tasks: id -> the posted task, its fields, posted time
        self.max_results = 100                 # organic items of any keyword stop here
        self.overviews, self.refunded = {}, 0.0  # refunded: overview surcharges given back
        self.no_results, self.never_ready = set(), set()  # keywords: 40102 / stuck at "Task Handed."
        self.failing = set()                   # keywords whose task ends in 50000 "Internal Error."
        self.ready_after_s, self.refuse_login = 0.0, False
        self.fail_requests = 0                 # the next n requests get HTTP 500 / 50000
        self.locations = {"China": 2156, "United States": 2840, "United Kingdom": 2826, "Germany": 2276,
                          "Japan": 2392, "Hong Kong": 2344, "Taiwan": 2158, "Singapore": 2702}
        self.languages = {"Chinese (Simplified)": "zh_CN", "Chinese (Traditional)": "zh_TW",
                          "English": "en", "German": "de", "Japanese": "ja"}
        super().__init__()

    def _answer(self, method, path, headers, body):
        t0 = time.monotonic()
        try:
            data = json.loads(body) if body else None
        except ValueError:
            data = ValueError
        with self.lock:
            self.requests.append({"method": method, "path": path, "headers": headers,
                                  "body": None if data is ValueError else data, "time": t0})
            failing, self.fail_requests = self.fail_requests > 0, max(0, self.fail_requests - 1)
        if failing:
            return self._send(500, self._envelope(t0, None, 50000))
        auth = next((v for k, v in headers.items() if k.lower() == "authorization"), "")
        try:
            given = base64.b64decode(auth[6:]).decode() if auth.startswith("Basic ") else ""
        except ValueError:
            given = ""
        if self.refuse_login or given != "%s:%s" % (self.login, self.password):
            return self._send(401, self._envelope(t0, None, 40100))
        route = urllib.parse.urlsplit(path).path
        m = ROUTE.fullmatch(route)
        kind, route = m and m.group(2).split("/")[0], route.strip("/").split("/")
        if not m or method != ("POST" if kind in ("task_post", "live") else "GET") \
                or (kind == "live" and m.group(1) == "baidu"):  # Baidu has no live endpoint
            return self._send(404, self._envelope(t0, None, 40400))
        if kind == "tasks_ready":
            return self._send(200, self._envelope(t0, [self._ready(m.group(1), route)]))
        if kind == "task_get":
            return self._send(200, self._envelope(t0, [self._get(m.group(1), m.group(4), route,
                                                                 advanced=m.group(3) == "advanced")]))
        if not isinstance(data, list):  # the body must be a JSON array of tasks
            return self._send(200, self._envelope(t0, None, 40501))
        return self._post(m.group(1), data, route, t0, live=kind == "live")

    @staticmethod
    def _envelope(t0, tasks, code=20000):
        done = tasks or []
        return {"version": "0.1.20260606", "status_code": code, "status_message": MESSAGES[code],
                "time": "%.4f sec." % (time.monotonic() - t0), "cost": round(sum(t["cost"] for t in done), 6),
                "tasks_count": len(done), "tasks_error": sum(t["status_code"] >= 40000 for t in done), "tasks": tasks}

    @staticmethod
    def _task(tid, code, route, data, cost=0, result=None, message=None):
        return {"id": tid, "status_code": code, "status_message": message or MESSAGES[code], "time": "0.0012 sec.",
                "cost": cost, "result_count": len(result or []), "path": route, "data": data, "result": result}

    @staticmethod
    def _send(status, obj):
        return status, "application/json; charset=utf-8", json.dumps(obj, ensure_ascii=False).encode()

    def _check(self, se, t, live):
        """The task's fields made whole with their defaults and its cost, or
        (40501, "Invalid Field: '<field>'.")."""
        t = t if isinstance(t, dict) else {}
        r = {"keyword": t.get("keyword"), "tag": t.get("tag"), "depth": t.get("depth", 10),
             "device": t.get("device", "desktop"), "priority": t.get("priority", 1),
             "location_name": t.get("location_name"), "location_code": t.get("location_code"),
             "language_name": t.get("language_name"), "language_code": t.get("language_code")}
        if r["location_code"] is None:
            r["location_code"] = self.locations.get(r["location_name"])
        if r["language_code"] is None:  # Baidu's docs post tasks without a language
            r["language_code"] = self.languages.get(r["language_name"], "zh_CN" if se == "baidu"
                                                    and r["language_name"] is None else None)
        r["os"] = t.get("os", "windows" if r["device"] == "desktop" else "android")
        r["ai_overview"] = t.get("load_async_ai_overview", False)
        for field, ok in (("keyword", isinstance(r["keyword"], str) and 0 < len(r["keyword"].strip()) <= 700),
                          ("location_name", r["location_code"] is not None),
                          ("language_name", r["language_code"] is not None),
                          ("depth", isinstance(r["depth"], int) and 1 <= r["depth"] <= 700),
                          ("device", r["device"] in DEVICES[se]),
                          ("os", r["os"] in (("windows", "macos") if r["device"] == "desktop" else ("android", "ios"))),
                          ("priority", r["priority"] in (1, 2)),
                          ("load_async_ai_overview", isinstance(r["ai_overview"], bool)
                           and (se == "google" or not r["ai_overview"]))):
            if not ok:
                return 40501, "Invalid Field: '%s'." % field
        rate = PRICES[se]["live" if live else "priority" if r["priority"] == 2 else "standard"]
        r["cost"] = round(rate * (1 + NEXT_SERP_FACTOR * (math.ceil(r["depth"] / 10) - 1))
                          + (AI_OVERVIEW_SURCHARGE if r["ai_overview"] else 0), 8)
        return r

    def _post(self, se, posted, route, t0, live):
        limit, over = (1, 40000) if live else (100, 40006)  # live: one task a call
        checked = [self._check(se, t, live) if i < limit else (over, None) for i, t in enumerate(posted)]
        need = sum(c["cost"] for c in checked if isinstance(c, dict))
        stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S +00:00")
        tasks = []
        with self.lock:
            if need > self.balance + 1e-12:
                return self._send(402, self._envelope(t0, None, 40200))
            self.balance -= need
            self.total_cost += need
            for t, c in zip(posted, checked):
                tid = str(uuid.uuid4())
                data = {"api": "serp", "function": "live" if live else "task_post", "se": se, "se_type": "organic",
                        **(t if isinstance(t, dict) else {})}
                if not isinstance(c, dict):
                    tasks.append(self._task(tid, c[0], route, data, message=c[1]))
                    continue
                data.update(device=c["device"], os=c["os"])
                self.tasks[tid] = dict(c, task=t, se=se, posted=time.monotonic(), datetime=stamp,
                                       collected=live, data=data)
                tasks.append(self._outcome(tid, route, "live", c["cost"]) if live
                             else self._task(tid, 20100, route, data, cost=c["cost"]))
        return self._send(200, self._envelope(t0, tasks))

    def _is_ready(self, rec):
        return rec["keyword"] not in self.never_ready and time.monotonic() - rec["posted"] >= self.ready_after_s

    def _ready(self, se, route):  # completed tasks not yet collected, at most 1000
        with self.lock:
            ready = [(i, r) for i, r in self.tasks.items() if r["se"] == se and not r["collected"] and self._is_ready(r)]
        base = "/v3/serp/%s/organic/task_get/%%s/" % se
        result = [{"id": i, "se": se, "se_type": "organic", "date_posted": r["datetime"], "tag": r["tag"],
                   "endpoint_regular": base % "regular" + i, "endpoint_advanced": base % "advanced" + i,
                   "endpoint_html": base % "html" + i} for i, r in ready[:1000]]
        data = {"api": "serp", "function": "tasks_ready", "se": se, "se_type": "organic"}
        return self._task(str(uuid.uuid4()), 20000, route, data, result=result)

    def _get(self, se, tid, route, advanced=False):
        with self.lock:
            rec = self.tasks.get(tid)
            if rec is None or rec["se"] != se:
                return self._task(tid, 40401 if rec is None else 40002, route, None)
            if not self._is_ready(rec):
                return self._task(tid, 40601 if rec["keyword"] in self.never_ready else 40602, route, rec["data"])
            rec["collected"] = True
            if rec["ai_overview"] and not rec.get("refund_settled"):  # the task is done
                rec["refund_settled"] = True
                if (se, rec["keyword"]) not in self.overviews or rec["keyword"] in self.no_results | self.failing:
                    self.balance += AI_OVERVIEW_SURCHARGE
                    self.refunded += AI_OVERVIEW_SURCHARGE
            return self._outcome(tid, route, "task_get", advanced=advanced)

    def _outcome(self, tid, route, function, cost=0, advanced=False):
        rec = self.tasks[tid]
        data = dict(rec["data"], function=function)
        if rec["keyword"] in self.failing:
            return self._task(tid, 50000, route, data, cost=cost)
        if rec["keyword"] in self.no_results:
            return self._task(tid, 40102, route, data, cost=cost)
        return self._task(tid, 20000, route, data, cost=cost, result=[self._serp(rec["se"], rec, advanced)])

    def _serp(self, se, rec, advanced=False):
        """A regular SERP: an ad and other elements around the organic items, so that
        rank_absolute (over all elements) differs from rank_group (within a type). The
        advanced one adds Google's AI Overview below the ad where the page shows one."""
        kw, items, counts = rec["keyword"], [], {}
        by_rank = {r: site for site, ranks in self.placements.get((se, kw), {}).items() for r in ranks}
        ad_host = next(iter(self.placements.get((se, kw), {})), "shop.ads.example.com")

        def add(kind, domain, url, **more):
            counts[kind] = counts.get(kind, 0) + 1
            items.append({"type": kind, "rank_group": counts[kind], "rank_absolute": len(items) + 1,
                          "position": "left", "xpath": "/html[1]/body[1]/div[3]/div[%d]" % (len(items) + 1),
                          "domain": domain, "title": "%s %s" % (kw, kind), "url": url,
                          "description": "About %s" % kw, "breadcrumb": domain, **more})

        add("paid", ad_host, "https://%s/ad" % ad_host)  # an ad naming a placed site
        if advanced and se == "google" and ("google", kw) in self.overviews:
            items.append(_overview(kw, self.overviews[("google", kw)], len(items) + 1, rec["ai_overview"]))
            counts["ai_overview"] = 1
        if se != "baidu":
            add("featured_snippet", "www.snippet.example.org", "https://www.snippet.example.org/")
        for r in range(1, min(rec["depth"], self.max_results) + 1):
            if r == 4:
                add("images", None, None, items=[{"type": "images_element", "url": "https://img.example.net/1"}])
            host = by_rank.get(r, "www.other%d.net" % r)
            url = "https://%s/p%d" % (host, r) if r in by_rank else "https://%s/" % host
            if se == "baidu":  # no direct urls from Baidu by default: a redirect link, the site in domain
                url = "http://www.baidu.com/link?url=" + uuid.uuid5(uuid.NAMESPACE_URL, url).hex
            add("organic", host, url)
        add("related_searches", None, None, items=[kw + " price", kw + " review"])
        q = urllib.parse.quote(kw)
        check = "https://www.baidu.com/s?wd=%s&rn=%d" % (q, rec["depth"]) if se == "baidu" \
            else "https://%s/search?q=%s&num=%d" % (SE_DOMAINS[se], q, rec["depth"])
        return {"keyword": kw, "type": "organic", "se_domain": SE_DOMAINS[se], "location_code": rec["location_code"],
                "language_code": rec["language_code"], "check_url": check, "datetime": rec["datetime"],
                "spell": None, "item_types": list(dict.fromkeys(i["type"] for i in items)),
                "se_results_count": 4560000, "items_count": len(items), "items": items}


def _overview(kw, urls, rank_absolute, loaded):
    """The ai_overview item of an advanced result. Not loaded (a task without
    load_async_ai_overview): only the cached shell, without its contents."""
    refs = [{"type": "ai_overview_reference", "source": urllib.parse.urlsplit(u).hostname.split(".")[-2].title(),
             "domain": urllib.parse.urlsplit(u).hostname, "url": u, "title": "%s - source %d" % (kw, i),
             "text": "What page %d says of %s." % (i, kw)} for i, u in enumerate(urls or [], 1)]
    half = (len(refs) + 1) // 2  # two paragraphs, each citing its share of the sources
    elements = [{"type": "ai_overview_element", "position": "left", "title": title, "text": text,
                 "markdown": text, "links": None, "images": None, "references": part or None}
                for title, text, part in ((None, "An overview of %s." % kw, refs[:half]),
                                          ("In short", "More on %s." % kw, refs[half:]))]
    return {"type": "ai_overview", "rank_group": 1, "rank_absolute": rank_absolute, "position": "left",
            "xpath": "/html[1]/body[1]/div[3]/div[%d]" % rank_absolute,
            "markdown": "An overview of %s.\n\n## In short\nMore on %s." % (kw, kw) if loaded else None,
            "items": elements if loaded else None, "references": (refs or None) if loaded else None,
            "asynchronous_ai_overview": True, "rectangle": None}


def selfcheck():
    import urllib.error
    import urllib.request

    def call(url, body=None, auth=None, form=None):
        req = urllib.request.Request(url, data=form if body is None else json.dumps(body).encode())
        if auth:
            req.add_header("Authorization", "Basic " + base64.b64encode(auth.encode()).decode())
        try:
            with urllib.request.urlopen(req, timeout=10) as r:
                status, raw = r.status, r.read()
        except urllib.error.HTTPError as e:
            status, raw = e.code, e.read()
        try:
            return status, json.loads(raw)
        except ValueError:
            return status, raw.decode()

    def check(cond, what):
        if not cond:
            raise AssertionError(what)
        print("ok:", what)

    sx = SearxngStandin()
    sx.placements[("baidu", "手机")] = {"www.example.com": [3, 14]}
    sx.unresponsive, sx.unresponsive_left = {"bing": "CAPTCHA"}, {"bing": 1}
    search = sx.url() + "/search?format=json&engines=baidu,bing&q=" + urllib.parse.quote("手机")
    s, page = call(search + "&pageno=1")
    hit = [r for r in page["results"] if "www.example.com" in r["url"]]
    check(s == 200 and len(page["results"]) == 10 and hit[0]["positions"] == [3], "searxng: rank 3 at position 3")
    check(page["unresponsive_engines"] == [["bing", "CAPTCHA"]] and page["answers"], "unresponsive pair, an answer")
    s, page = call(sx.url() + "/search", form=search.split("?")[1].encode() + b"&pageno=2")
    hit = [r for r in page["results"] if "www.example.com" in r["url"]]
    check(hit[0]["url"] == "https://www.example.com/p14" and hit[0]["positions"] == [4], "POST page 2: rank 14, position 4")
    check(page["unresponsive_engines"] == [] and page["results"][0]["engines"] == ["baidu", "bing"]
          and sx.requests[-1]["method"] == "POST", "unresponsive_left ran out; engines merged")
    sx.max_results = 15
    check(call(search + "&pageno=3")[1]["results"] == [], "past max_results: no results")
    sx.json_enabled = False
    check(call(search)[0] == 403, "json not in search.formats: 403")
    sx.status_override = 429
    check(call(search)[0] == 429, "limiter: 429")
    sx.close()

    d, auth = DataForSeoStandin(), "user@example.com:secret"
    d.placements = {("baidu", "手机"): {"www.example.com": [2]}, ("google", "phone"): {"www.example.com": [5]}}
    api = d.url() + "/v3/serp/%s/organic/"
    en = {"location_code": 2840, "language_code": "en"}
    tb = call(api % "baidu" + "task_post", [{"keyword": "手机", "location_name": "China", "depth": 20, "tag": "t"}],
              auth)[1]["tasks"][0]
    check(tb["status_code"] == 20100 and abs(tb["cost"] - 0.00105) < 1e-9, "baidu task created, 2 SERPs billed")
    tg = call(api % "google" + "task_post", [dict(en, keyword="phone", device="mobile")], auth)[1]["tasks"][0]
    ready = call(api % "baidu" + "tasks_ready", auth=auth)[1]["tasks"][0]["result"]
    check([r["id"] for r in ready] == [tb["id"]] and ready[0]["tag"] == "t", "tasks_ready: the baidu task only")
    res = call(api % "baidu" + "task_get/regular/" + tb["id"], auth=auth)[1]["tasks"][0]["result"][0]
    org = [i for i in res["items"] if i["type"] == "organic"]
    check(res["items"][0]["type"] == "paid" and res["items"][0]["domain"] == "www.example.com", "an ad names the site")
    check(org[1]["domain"] == "www.example.com" and (org[1]["rank_group"], org[1]["rank_absolute"]) == (2, 3)
          and org[1]["url"].startswith("http://www.baidu.com/link?url="), "baidu: redirect url, domain, ranks")
    check(len(org) == 20 and res["items_count"] == len(res["items"]), "depth 20: 20 organic items")
    check(call(api % "baidu" + "tasks_ready", auth=auth)[1]["tasks"][0]["result"] == [], "collected: not ready again")
    res = call(api % "google" + "task_get/regular/" + tg["id"], auth=auth)[1]["tasks"][0]
    org5 = [i for i in res["result"][0]["items"] if i["type"] == "organic"][4]
    check(res["data"]["device"] == "mobile" and org5["url"] == "https://www.example.com/p5"
          and org5["rank_absolute"] == 8, "google: direct url; rank_absolute past ad, snippet, images")
    check(call(api % "bing" + "task_get/regular/" + tg["id"], auth=auth)[1]["tasks"][0]["status_code"] == 40002
          and call(api % "bing" + "task_get/regular/x", auth=auth)[1]["tasks"][0]["status_code"] == 40401,
          "id of another engine: 40002; unknown id: 40401")
    s, env = call(api % "google" + "task_post", [dict(en, keyword="k")], "user@example.com:wrong")
    check(s == 401 and env["status_code"] == 40100 and env["tasks"] is None, "wrong password: 401 / 40100")
    env = call(api % "baidu" + "task_post", [{"keyword": "k%d" % i, "location_code": 2156} for i in range(101)], auth)[1]
    codes = [t["status_code"] for t in env["tasks"]]
    check(codes.count(20100) == 100 and codes[100] == 40006 and env["tasks_error"] == 1, "101 tasks: the last 40006")
    d.ready_after_s, d.no_results = 60, {"none"}
    tid = call(api % "google" + "task_post", [dict(en, keyword="none")], auth)[1]["tasks"][0]["id"]
    check(call(api % "google" + "task_get/regular/" + tid, auth=auth)[1]["tasks"][0]["status_code"] == 40602,
          "not ready yet: 40602")
    live = call(api % "bing" + "live/regular", [dict(en, keyword="none")], auth)[1]
    check(live["tasks"][0]["status_code"] == 40102 and live["cost"] == 0.002, "live: at once, 40102, live price")
    check(abs(d.total_cost + d.balance - 10.0) < 1e-9 and len(d.tasks) == 104, "balance and total_cost agree")
    d.balance = 0.0001
    s, env = call(api % "google" + "task_post", [dict(en, keyword="k")], auth)
    check(s == 402 and env["status_code"] == 40200, "balance too low: 402 / 40200")
    d.close()

    d = DataForSeoStandin()
    api = d.url() + "/v3/serp/%s/organic/"
    cited = ["https://a.example.org/x", "https://www.example.com/p", "https://b.example.net/"]
    d.overviews = {("google", "phone"): cited, ("google", "bare"): []}
    posted = call(api % "google" + "task_post", [dict(en, keyword=kw, load_async_ai_overview=True)
                                                 for kw in ("phone", "bare", "none")] +
                  [dict(en, keyword="phone")], auth)[1]["tasks"]
    check([round(t["cost"], 6) for t in posted] == [0.0026] * 3 + [0.0006], "the overview's surcharge in the cost")
    check(call(api % "bing" + "task_post", [dict(en, keyword="k", load_async_ai_overview=True)], auth)[1]
          ["tasks"][0]["status_code"] == 40501, "load_async_ai_overview on Bing: 40501")

    def items(tid, shape="advanced"):
        return call(api % "google" + "task_get/%s/" % shape + tid, auth=auth)[1]["tasks"][0]["result"][0]["items"]
    got = items(posted[0]["id"])
    ov = [i for i in got if i["type"] == "ai_overview"]
    check(len(ov) == 1 and [r["url"] for r in ov[0]["references"]] == cited
          and ov[0]["references"][1]["domain"] == "www.example.com" and got.index(ov[0]) == 1
          and [i["rank_absolute"] for i in got[:3]] == [1, 2, 3], "advanced: the overview's references in order")
    check([r["url"] for e in ov[0]["items"] for r in e["references"] or []] == cited,
          "its elements cite the same sources")
    org = [i for i in got if i["type"] == "organic"]
    check(len(org) == 10 and org[0]["rank_absolute"] == 4, "organic items as in the regular result")
    check(not [i for i in items(posted[0]["id"], "regular") if i["type"] == "ai_overview"],
          "regular: no overview item")
    bare = [i for i in items(posted[1]["id"]) if i["type"] == "ai_overview"]
    check(bare[0]["references"] is None and not any(i["type"] == "ai_overview" for i in items(posted[2]["id"])),
          "an overview without sources; a page without one")
    check(abs(d.refunded - 0.002) < 1e-9, "the surcharge given back for the page without an overview")
    shell = [i for i in items(posted[3]["id"]) if i["type"] == "ai_overview"][0]
    check(shell["asynchronous_ai_overview"] and shell["references"] is None, "not asked for: an empty shell")
    d.failing = {"phone"}
    failed = call(api % "google" + "task_post", [dict(en, keyword="phone", load_async_ai_overview=True)], auth)[1]
    got = call(api % "google" + "task_get/advanced/" + failed["tasks"][0]["id"], auth=auth)[1]["tasks"][0]
    check(got["status_code"] == 50000 and got["result"] is None, "a failing task: 50000, no result")
    d.close()
    print("self-check passed")


if __name__ == "__main__":
    selfcheck()
