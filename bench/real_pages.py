#!/usr/bin/python3
"""How well the engine definitions read real result pages.

Runs the built korvan_e2e (the program with the test address of the
parameter page) over a folder of archived result pages, each with a person's
annotation (<engine>/<stem>.html and .json, see that folder's README.md), and
prints per engine the pages, the (page, host) cases and the share of cases in
which the rank korvan writes equals the annotated rank.

For every page one korvan execution: the parameter page (https addresses
turned into http) comes from the loopback web of the end-to-end tests, which
answers every result-page request with the archived page in its own charset;
the workbook has one worksheet per annotated host and one keyword that stops
at the first hit and looks through one page. A case counts when the host
occurs in the page's bytes and every result before its first annotated rank
has a known host; its expected rank is the smallest annotated rank among the
results whose host contains it.

Each engine's share is printed for the older pages (up to 2022) and for
today's (2024 on) apart. On today's Google pages, whose annotation says
which sources the AI Overview cites (`ai_overview`), the engine's section
also sets AI回答=1 and the 谷歌AI row is measured in the same runs: the
share of cited source hosts given their places ("2"; "1,3" for a host cited
twice), of the organic hosts the overview does not cite given "?", and of
the organic hosts of pages without an overview given "-". Then the made cases: pages in the shape of each
engine's verification page (in place of the results, or behind a redirect;
Sogou's anti-spider page of 2026), of Google's page that asks for scripts
(2026), and of each engine's page of a search without results, and pages
that only the signs of every engine
decide (a puzzle page, the widgets and scripts of captcha services, a page
without results in common words); korvan must fail the verification and
script pages with their reason and write "?" for the pages without results
(and, for an engine with an AI answer row, leave that row's cell empty on
the failed pages and write "-" on the pages without results).

With --generic GENERIC_READING_BENCH it measures instead the generic
reading (reading/generic_results.h) on every page of every year: per engine the
pages whose hosts it gives in the annotated order (the longest common
subsequence of its hosts and the annotated ones at least 80% of the
annotated hosts), the share of annotated hosts at their exact rank, the pages
on which the cross-check with the definitions of --params disagrees (the
goal is none), and the generic reading's time per MB beside the
definition's.

Usage: real_pages.py KORVAN_E2E [--pages DIR] [--params FILE] [--builtin]
                     [--engine NAME] [--all-years] [--show-misses]
       real_pages.py --generic GENERIC_READING_BENCH [--pages DIR]
                     [--params FILE] [--engine NAME] [--show-misses]
  --builtin   measure the built-in definitions (the parameter page fails)
  --all-years include the pages archived before 2011
Build target: cmake --build build --target real_pages_bench (both sets).
"""
import argparse
import warnings
import json
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import korvan_e2e as k  # noqa: E402

# Folder of the archived pages -> the engine's name in the parameter page.
ENGINES = [("baidu", "百度"), ("360", "360So"), ("sogou", "搜狗"), ("bing", "必应"),
           ("google", "谷歌")]
GOALS = {"百度": 95, "360So": 95, "搜狗": 95, "必应": 95, "谷歌": 90}  # older pages
# The older pages' annotators ranked 360's own cards (news, video, medical and
# map boxes) like results; korvan gives them no rank, as 360's page of 2026 is
# annotated. Those figures are shown, not held to a goal.
NO_GOAL = {("360So", "older"): "its annotators ranked 360's own cards, which take no rank"}
TODAY_GOAL = 95
# The AI answer row of an engine and its goals: (what is measured, goal %).
ANSWER_ROW = {"谷歌": "谷歌AI"}
ANSWER_GOALS = [("cited", "cited sources at their places", 90),
                ("uncited", "organic hosts not cited, '?'", 90),
                ("none", "hosts of pages without an overview, '-'", 95)]
# Per-page counts of the built-in engines (the same for all of them).
BUILTIN = {"百度": 10, "谷歌": 10, "360So": 10}
FIRST_YEAR = 2011  # older pages do not wrap their results in a tag pair
TODAY_YEAR = 2024  # pages from this year on are today's

VERIFICATION = "搜索引擎转到了验证页面"
SCRIPTS = "搜索引擎给出了要求运行脚本、没有结果的页面"
# Made pages: (engine, what it is, redirect address or None, body, expected
# cell, words of the reason line). A redirect sends the result request there
# and the body is served at the new address.
MADE_CASES = [
    ("百度", "verification behind a redirect",
     "http://wappass.baidu.com/static/captcha/tuxing.html?ak=1&backurl=x", "<html><head>"
     "<title>百度安全验证</title></head><body><div class=\"passMod_dialog\"></div></body></html>",
     "", VERIFICATION),
    ("百度", "verification in place of the results",
     None, "<html><head><title>百度安全验证</title></head><body><div id=\"wrapper\">"
     "<p class=\"timeout-title\">网络不给力，请稍后重试</p></div></body></html>", "", VERIFICATION),
    ("百度", "no results", None, "<html><body><div id=\"wrapper\"><div id=\"content_none\">"
     "<div class=\"nors\"><p>抱歉没有找到与<em>xyzzy plugh</em>相关的网页。</p></div></div>"
     "</div></body></html>", "?", ""),
    ("谷歌", "/sorry/ behind a redirect", "http://www.google.com/sorry/index?continue=x",
     "<html><body><form id=\"captcha-form\" action=\"index\" method=\"post\"></form><div>Our "
     "systems have detected unusual traffic from your computer network.</div></body></html>",
     "", VERIFICATION),
    ("谷歌", "captcha in place of the results", None, "<html><body><div id=\"main\"><form "
     "id=\"captcha-form\"></form><div>Our systems have detected unusual traffic from your "
     "computer network.</div></div></body></html>", "", VERIFICATION),
    ("谷歌", "JavaScript-required page of 2026", None, "<!doctype html><html lang=\"en\"><head>"
     "<title>Google Search</title></head><body><noscript><style>table,div,span,p{display:none}"
     "</style><meta content=\"0;url=/httpservice/retry/enablejs?sei=x\" http-equiv=\"refresh\">"
     "<div style=\"display:block\">Please click <a href=\"/httpservice/retry/enablejs?sei=x\">"
     "here</a> if you are not redirected within a few seconds.</div></noscript><script nonce=\"n"
     "\">(function(){var q='x';})();</script><div>If you're having trouble accessing Google "
     "Search, please <a href=\"/search?q=x&amp;emsg=SG_REL&amp;sei=x\">click here</a>, or send "
     "<a href=\"https://support.google.com/websearch\">feedback</a>.</div></body></html>", "",
     SCRIPTS),
    ("谷歌", "no results", None, "<html><body><div id=\"main\"><div id=\"topstuff\">"
     "<div class=\"card-section\"><p>Your search - <b>xyzzy plugh</b> - did not match any "
     "documents.</p></div></div><div id=\"rso\"></div></div></body></html>", "?", ""),
    ("搜狗", "antispider behind a redirect",
     "http://www.sogou.com/antispider/?from=%2Fweb%3Fquery%3Dx", "<html><body><p>用户您好，"
     "我们的系统检测到您网络中存在异常访问请求。</p></body></html>", "", VERIFICATION),
    ("搜狗", "anti-spider page of 2026 in place of the results", None, "<!DOCTYPE HTML><html>"
     "<head><title>搜狗搜索</title><link rel=\"stylesheet\" href=\"static/css/anti.min.css?v=2\"/>"
     "<script src=\"static/js/antispider.min.js?v=3\"></script></head><body><div class=\""
     "content-box\"><p class=\"ip-time-p\">IP：203.0.113.7<br>VerifyCode：5db103e787b0</p>"
     "<p class=\"p3\"><label for=\"seccodeInput\">验证码：</label></p><form name=\"authform\" "
     "method=\"POST\" id=\"seccodeForm\" action=\"/\"><input type=text name=\"c\" id=\""
     "seccodeInput\"><img id=\"seccodeImage\" src=\"util/seccode.php?tc=1\"></form></div>"
     "</body></html>", "", VERIFICATION),
    ("必应", "captcha behind a redirect", "http://cn.bing.com/turing/captcha/challenge?q=x",
     "<html><body><div id=\"turing\"></div></body></html>", "", VERIFICATION),
    ("必应", "no results", None, "<html><body><ol id=\"b_results\" class=\"b_results\"><li "
     "class=\"b_no\"><h1>There are no results for <strong>xyzzy plugh</strong></h1></li></ol>"
     "</body></html>", "?", ""),
    ("360So", "captcha behind a redirect", "http://qcaptcha.so.com/?ret=x", "<html><body>"
     "<p>请输入验证码</p></body></html>", "", VERIFICATION),
    ("百度", "captcha on a host of no known sign", "http://check.example.net/antispider/x",
     "<html><body></body></html>", "", VERIFICATION),
    # Pages no sign of the engine names, decided by the signs of every engine.
    ("必应", "puzzle in place of the results", None, "<html><body><ol id=\"b_results\">"
     "</ol><div id=\"challenge-box\"><form id=\"verify-form\" action=\"/challenge/verify\">"
     "<p>请完成安全验证</p></form></div></body></html>", "", VERIFICATION),
    ("必应", "Turnstile in place of the results", None, "<html><head><script src=\"https://"
     "challenges.cloudflare.com/turnstile/v0/api.js\" async defer></script></head><body><form "
     "method=\"post\"><div class=\"cf-turnstile\" data-sitekey=\"x\"></div></form></body>"
     "</html>", "", VERIFICATION),
    ("360So", "hCaptcha in place of the results", None, "<html><head><script src=\"https://"
     "js.hcaptcha.com/1/api.js\" async defer></script></head><body><form method=\"post\"><div "
     "class=\"h-captcha\" data-sitekey=\"x\"></div></form></body></html>", "", VERIFICATION),
    ("百度", "a captcha service's script alone", None, "<html><head><script src=\"https://"
     "turing.captcha.qcloud.com/TCaptcha.js\"></script></head><body><div id=\"app\"></div>"
     "</body></html>", "", VERIFICATION),
    ("360So", "no results in words of every engine", None, "<html><body><ul class=\"result\">"
     "</ul><p>未找到相关结果</p></body></html>", "?", ""),
]


class ArchivedPageWeb(k.LoopbackWeb):
    """The loopback web with one archived page as every result page; with a
    redirect, the result request is sent there and the page served there."""

    body = b""
    content_type = "text/html"
    redirect = None

    def _answer(self, handler):
        if (handler.headers.get("Host", "").lower() == k.PARAM_HOST
                or handler.path.startswith("http://" + k.PARAM_HOST)):
            return super()._answer(handler)
        with self.lock:
            self.requests.append((handler.path, "page", 0))
        target = self.redirect
        if target and not handler.path.startswith(target):
            self._send(handler, 302, b"", "text/html", extra="Location: %s\r\n" % target)
            return
        self._send(handler, 200, self.body, self.content_type)


def engine_blocks(text):
    """{name: (per-page count)} of the blocks of a parameter page."""
    lines = [line.strip() for line in text.split("\r\n") if line.strip()]
    blocks, name, at = {}, None, 0
    for line in lines:
        if line.startswith("[") and line.find("]") == len(line) - 1:
            name, at = line[1:-1], 0
            blocks[name] = 10
            continue
        at += 1
        if name is not None and at == 3:
            blocks[name] = int(line) if line.lstrip("-").isdigit() else 10
    return blocks


def cases_of(annotation, raw):
    """[(host, expected rank)] of one annotated page."""
    results = sorted(annotation["results"], key=lambda r: r["rank"])
    page = raw.lower()
    out = []
    for host in dict.fromkeys(r["host"] for r in results if r.get("host")):
        if host.encode("utf-8") not in page:
            continue
        rank = min(r["rank"] for r in results if r.get("host") and host in r["host"])
        if any(r.get("host") is None for r in results if r["rank"] < rank):
            continue
        out.append((host, rank))
    return out


def answer_cases_of(annotation):
    """[(host, expected cell, kind)] of the AI answer row on one of today's
    annotated pages: kind "cited" for each source host (its places among the
    sources), "uncited" for each organic host the overview does not cite,
    "none" for each organic host of a page without an overview."""
    organic = list(dict.fromkeys(r["host"] for r in annotation["results"] if r.get("host")))
    overview = annotation.get("ai_overview")
    if not overview:
        return [(host, "-", "none") for host in organic]
    sources = sorted(overview["sources"], key=lambda r: r["rank"])
    hosts = [r.get("host") or "" for r in sources]
    out = []
    for host in dict.fromkeys(h for h in hosts if h):
        out.append((host, ",".join(str(r["rank"]) for r, h in zip(sources, hosts) if host in h),
                    "cited"))
    out += [(host, "?", "uncited") for host in organic if not any(host in h for h in hosts)]
    return out


def run_page(korvan, web, name, per_page, cases, output=None, answer_cases=()):
    """{host: cell text} that korvan writes for the page's hosts; the
    console lines go into `output` when it is a list. With `answer_cases`
    the engine's AI answer row is written too, and the result is a pair:
    the cells and {host: the answer row's cell}."""
    folder = k.RunFolder(korvan, "pages.xlsx")
    try:
        keyword = "kw-0-%d" % per_page
        hosts = list(dict.fromkeys([h for h, _ in cases] + [h for h, _, _ in answer_cases]))
        folder.write_workbook([(host, [k.HEADER + [keyword]]) for host in hosts])
        keys = {"启用": ",".join(hosts)}
        if answer_cases:
            keys["AI回答"] = "1"
        folder.write_ini(common={"暂停时间": "0", "访问时限": "20000"}, engines={name: keys})
        run = k.Korvan(folder, web, limit_s=120)
        run.wait_menu()
        run.send(b"1")
        if run.finish() != 0:
            raise SystemExit("korvan failed:\n" + run.output()[-3000:])
        if output is not None:
            output.extend(run.lines)
        book = folder.read_workbook()

        def cells_of(row_name, row_hosts):
            cells = {}
            for host in row_hosts:
                rows = [r for r in book.get(host, [])[1:] if len(r) > 2 and r[2] == row_name]
                cells[host] = rows[0][3] if rows and len(rows[0]) > 3 else ""
            return cells

        cells = cells_of(name, [h for h, _ in cases])
        if not answer_cases:
            return cells
        return cells, cells_of(ANSWER_ROW[name], [h for h, _, _ in answer_cases])
    finally:
        folder.close()


def measure(args, builtin):
    web = ArchivedPageWeb()
    try:
        if builtin:
            web.param_status = 502
            per_page = BUILTIN
        else:
            with open(args.params, "rb") as f:
                text = f.read().decode("utf-8")
            web.param_text = text.replace("https://", "http://")
            per_page = engine_blocks(text)
        title = "built-in definitions" if builtin else os.path.relpath(args.params, os.getcwd())
        print("%s on %s%s:" % (title, args.pages, "" if args.all_years else
                                " (pages from %d on)" % FIRST_YEAR))
        for folder_name, name in ENGINES:
            if args.engine and args.engine not in (folder_name, name):
                continue
            counts = {"older": [0, 0, 0], "today": [0, 0, 0]}  # pages, cases, right
            answer_counts = {kind: [0, 0] for kind, _, _ in ANSWER_GOALS}  # cases, right
            misses = []
            directory = os.path.join(args.pages, folder_name)
            stems = sorted(f[:-5] for f in os.listdir(directory) if f.endswith(".json"))
            for stem in stems:
                with open(os.path.join(directory, stem + ".json"), encoding="utf-8") as f:
                    annotation = json.load(f)
                if not args.all_years and int(annotation["year"]) < FIRST_YEAR:
                    continue
                with open(os.path.join(directory, stem + ".html"), "rb") as f:
                    raw = f.read()
                cases = cases_of(annotation, raw)
                count = counts["today" if int(annotation["year"]) >= TODAY_YEAR else "older"]
                count[0] += 1
                if not cases or name not in per_page:
                    count[1] += len(cases)
                    misses += [(stem, h, r, "no definition") for h, r in cases]
                    continue
                web.body = raw
                web.content_type = annotation.get("content_type") or "text/html"
                answer_cases = (answer_cases_of(annotation) if name in ANSWER_ROW and
                                "ai_overview" in annotation else [])
                cells = run_page(args.korvan, web, name, per_page[name], cases,
                                 answer_cases=answer_cases)
                if answer_cases:
                    cells, answer_cells = cells
                    for host, cell, kind in answer_cases:
                        answer_counts[kind][0] += 1
                        if answer_cells[host] == cell:
                            answer_counts[kind][1] += 1
                        else:
                            misses.append((stem, host, cell, answer_cells[host]))
                for host, rank in cases:
                    count[1] += 1
                    if cells[host] == str(rank):
                        count[2] += 1
                    else:
                        misses.append((stem, host, rank, cells[host]))
            for era, (pages, cases_total, right) in counts.items():
                if not pages:
                    continue
                share = 100.0 * right / cases_total if cases_total else 0.0
                goal = GOALS[name] if era == "older" else TODAY_GOAL
                verdict = ("no goal: %s" % NO_GOAL[(name, era)] if (name, era) in NO_GOAL and
                           not builtin else "goal %d%%: %s" % (
                               goal, "met" if share >= goal else "NOT met"))
                print("  %-6s %-6s %3d pages %4d cases %4d right %6.1f%%  (%s)%s" % (
                    name, era, pages, cases_total, right, share, verdict,
                    "" if name in per_page else "  no definition"))
            measured = any(total for total, _ in answer_counts.values())
            for kind, what, goal in ANSWER_GOALS if measured else []:
                total, right = answer_counts[kind]
                share = 100.0 * right / total if total else 0.0
                print("  %-6s today  %4d %-40s %4d right %6.1f%%  (goal %d%%: %s)" % (
                    ANSWER_ROW[name], total, what, right, share, goal,
                    "met" if total and share >= goal else "NOT met"))
            if args.show_misses:
                for stem, host, rank, cell in misses:
                    print("      %s %s: annotated %s, written %r" % (stem, host, rank, cell))
        if not builtin:
            made_cases(args, web, per_page)
    finally:
        web.close()


def made_cases(args, web, per_page):
    """Runs the made pages; prints each case and whether korvan read it right."""
    print("made pages (verification, scripts, no results):")
    right = total = 0
    for name, what, redirect, body, cell, words in MADE_CASES:
        if args.engine and args.engine != name:
            continue
        total += 1
        if name not in per_page:
            print("  %-6s %-40s no definition" % (name, what))
            continue
        web.body, web.content_type, web.redirect = body.encode("utf-8"), "text/html", redirect
        lines = []
        # A failed page leaves the AI answer's cell empty too; a page read
        # as one without results shows no answer.
        answer = [("www.target.test", "-" if cell else "", "made")] if name in ANSWER_ROW else []
        try:
            cells = run_page(args.korvan, web, name, per_page[name], [("www.target.test", 1)],
                             lines, answer)
        finally:
            web.redirect = None
        cells, answer_cells = cells if answer else (cells, {})
        written = cells["www.target.test"]
        reason = next((line for line in lines if line.startswith("原因：")), "")
        ok = written == cell and (words in reason if words else not reason)
        ok = ok and all(answer_cells[host] == expected for host, expected, _ in answer)
        right += ok
        print("  %-6s %-40s %s  cell %r%s%s" % (
            name, what, "right" if ok else "WRONG", written,
            "".join("  %s %r" % (ANSWER_ROW[name], answer_cells[h]) for h, _, _ in answer),
            "  " + reason if reason else ""))
    print("  %d of %d made pages read right" % (right, total))


def charset_of(annotation, raw):
    """The page's charset: the Content-Type's, else its meta tag's, else UTF-8."""
    content_type = (annotation.get("content_type") or "").lower()
    if "charset=" in content_type:
        return content_type.split("charset=")[1].split(";")[0].strip()
    head = raw[:4096].lower()
    at = head.find(b"charset=")
    if at >= 0:
        value = head[at + 8:at + 40].lstrip(b"\"'")
        end = min([i for i in (value.find(b'"'), value.find(b"'"), value.find(b" "),
                               value.find(b">"), value.find(b";")) if i >= 0] or [len(value)])
        return value[:end].decode("ascii", "replace") or "utf-8"
    return "utf-8"


def same_host(a, b):
    return bool(a) and bool(b) and (a == b or a.endswith("." + b) or b.endswith("." + a))


def common_length(xs, ys):
    """Length of the longest common subsequence of two host lists."""
    row = [0] * (len(ys) + 1)
    for x in xs:
        prev = 0
        for j, y in enumerate(ys):
            cur = row[j + 1]
            row[j + 1] = prev + 1 if same_host(x, y) else max(row[j + 1], row[j])
            prev = cur
    return row[-1]


def measure_generic(args):
    """The generic reading against the annotations and the definitions."""
    import subprocess
    jobs = []
    for folder_name, name in ENGINES:
        if args.engine and args.engine not in (folder_name, name):
            continue
        directory = os.path.join(args.pages, folder_name)
        for stem in sorted(f[:-5] for f in os.listdir(directory) if f.endswith(".json")):
            with open(os.path.join(directory, stem + ".json"), encoding="utf-8") as f:
                annotation = json.load(f)
            path = os.path.join(directory, stem + ".html")
            with open(path, "rb") as f:
                raw = f.read()
            jobs.append((name, path, annotation, charset_of(annotation, raw)))
    out = subprocess.run([args.generic, args.params] +
                         ["%s=%s=%s=%s" % (name, charset, (annotation.get("url") or "").split("?")[0], path)
                          for name, path, annotation, charset in jobs],
                         check=True, capture_output=True).stdout.decode("utf-8", "replace")
    rows = {}
    for line in out.splitlines():
        fields = line.split("\t")
        rows[fields[0]] = (float(fields[1]), float(fields[2]), int(fields[3]), fields[4],
                           [h.rstrip("*") if h != "-" else "" for h in fields[6:]], fields[5],
                           [h for h in fields[6:]])
    print("generic reading on %s, definitions of %s:" % (
        args.pages, os.path.relpath(args.params, os.getcwd())))
    total_pages = total_agree = total_disagree = 0
    for _, name in ENGINES:
        mine = [job for job in jobs if job[0] == name]
        if not mine:
            continue
        pages = agree = cases = exact = 0
        generic_us = definition_us = size = 0.0
        disagreeing, misses = [], []
        for _, path, annotation, _ in mine:
            g_us, d_us, nbytes, check, hosts, blocks, marked = rows[path]
            results = sorted(annotation["results"], key=lambda r: r["rank"])
            annotated = [r["host"] for r in results if r.get("host")]
            pages += 1
            generic_us += g_us
            definition_us += d_us
            size += nbytes
            ok = common_length(annotated, hosts) >= 0.8 * len(annotated)
            agree += ok
            if not ok:
                misses.append((os.path.basename(path), annotated, hosts))
            if check == "disagree":
                disagreeing.append("%s\n        generic %s\n        blocks  %s" % (
                    os.path.basename(path), " ".join(marked), blocks))
            for host in dict.fromkeys(annotated):
                rank = min(r["rank"] for r in results if r.get("host") == host)
                if any(r.get("host") is None for r in results if r["rank"] < rank):
                    continue
                cases += 1
                at = next((i + 1 for i, h in enumerate(hosts) if same_host(h, host)), None)
                exact += at == rank
        total_pages += pages
        total_agree += agree
        total_disagree += len(disagreeing)
        mb = size / 1e6
        print("  %-6s %3d pages %3d in order (%5.1f%%)  exact ranks %5.1f%% of %3d  "
              "cross-check disagrees on %d  %6.1f ms/MB generic, %6.1f ms/MB definition" % (
                  name, pages, agree, 100.0 * agree / pages, 100.0 * exact / cases if cases else 0,
                  cases, len(disagreeing), generic_us / 1000 / mb, definition_us / 1000 / mb))
        for stem in disagreeing:
            print("      cross-check disagrees: %s" % (
                stem if args.show_misses else stem.split("\n")[0]))
        if args.show_misses:
            for stem, annotated, hosts in misses:
                print("      %s\n        annotated %s\n        generic   %s" % (
                    stem, " ".join(annotated), " ".join(h or "?" for h in hosts)))
    print("  all    %3d pages %3d in order (%5.1f%%, goal 95%%: %s)  cross-check disagrees on %d "
          "(goal none)" % (total_pages, total_agree, 100.0 * total_agree / max(total_pages, 1),
                          "met" if total_agree >= 0.95 * total_pages else "NOT met",
                          total_disagree))


def main():
    warnings.filterwarnings("ignore", message="Title is more than 31 characters")
    parser = argparse.ArgumentParser()
    parser.add_argument("korvan", nargs="?")
    parser.add_argument("--generic", help="the built generic_reading_bench")
    parser.add_argument("--pages", default=os.path.normpath(os.path.join(ROOT, "..", "shared",
                                                                        "real-pages")))
    parser.add_argument("--params", default=os.path.join(ROOT, "params", "run-params.txt"))
    parser.add_argument("--builtin", action="store_true")
    parser.add_argument("--both", action="store_true", help="new and built-in definitions")
    parser.add_argument("--engine")
    parser.add_argument("--all-years", action="store_true")
    parser.add_argument("--show-misses", action="store_true")
    args = parser.parse_args()
    args.params = os.path.abspath(args.params)
    if args.generic:
        measure_generic(args)
        return
    if not args.korvan:
        parser.error("the korvan_e2e executable is needed")
    args.korvan = os.path.abspath(args.korvan)
    if args.both or not args.builtin:
        measure(args, builtin=False)
    if args.both or args.builtin:
        measure(args, builtin=True)


if __name__ == "__main__":
    main()
