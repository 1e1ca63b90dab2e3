#!/usr/bin/python3
"""End-to-end tests of the korvan executable: a run folder as a user sets it
up, a loopback web reached through http_proxy, scripted standard input, the
console lines and the workbook read back by xlrd / openpyxl.

Usage: e2e_test.py KORVAN_EXE [unittest arguments, e.g. a test class]
"""
import base64
import csv
import json
import os
import signal
import stat
import struct
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import korvan_e2e as k  # noqa: E402
import service_standins as services  # noqa: E402
import answer_standins as answers  # noqa: E402

KORVAN = None
DAY = "2026/12/06"  # the parameter page's Date header in UTC+8
TIME = "00:30:00"
ALPHA, BETA, GAMMA = "alpha.korvan.test", "beta.korvan.test", "gamma.korvan.test"
ENGINES = [("Alpha", ALPHA), ("Beta", BETA), ("丙引擎", GAMMA)]


def found(sheet, count, engine):
    return "【%s】 中找到 【%d】 个供 【%s】 搜索的关键字..." % (sheet, count, engine)


def none_found(sheet):
    return "【%s】 中没有找到可供搜索的关键字..." % sheet


class E2eCase(unittest.TestCase):
    workbook_name = "关键字.xls"

    def setUp(self):
        self.web = k.LoopbackWeb()
        self.web.param_text = k.param_page(ENGINES)
        self.folder = k.RunFolder(KORVAN, self.workbook_name)
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            if run.proc.poll() is None:
                run.proc.kill()
                run.finish()
        self.web.close()
        self.folder.close()

    def start(self, **kwargs):
        run = k.Korvan(self.folder, self.web, **kwargs)
        self.runs.append(run)
        return run

    def choose(self, run, key):
        run.wait_menu()
        run.send(key)

    def run_alpha_by_client_beta_by_server(self):
        """One execution over the keywords "red" (site-a.test at rank 3) and
        "blue" with Alpha's UseXmlHttp 1 and Beta's 0; returns it ended."""
        self.web.param_text = k.param_page([("Alpha", ALPHA, 1), ("Beta", BETA, 0)])
        self.web.hits = {(h, "red"): {"site-a.test": [3]} for h in (ALPHA, BETA)}
        self.folder.write_workbook([("site-a.test", [k.HEADER + ["red", "blue"]])])
        self.folder.write_ini(common={"暂停时间": "0"}, engines={
            "Alpha": {"启用": "site-a.test"}, "Beta": {"启用": "site-a.test"}})
        run = self.start()
        self.choose(run, b"1")
        self.assertEqual(run.finish(), 0)
        return run

    def assertLines(self, run, expected):
        """Every expected line occurs, in this order, among the console lines."""
        lines = run.lines
        at = 0
        for line in expected:
            while at < len(lines) and lines[at] != line:
                at += 1
            self.assertLess(at, len(lines), "line %r missing (in order); output:\n%s" % (
                line, run.output()))
            at += 1


class FirstRunAndMenuReruns(E2eCase):
    """A first run appends the day's rows and writes ranks and "?"; choice 2
    in the same process queries only the empty cells; choice 3 queries all,
    keeping an earlier value where the new query fails."""

    def test_first_run_then_failed_again_then_all_again(self):
        kws_a = ["red", "蓝色", "green-0-20"]
        self.folder.write_workbook([
            ("site-a.test", [k.HEADER + kws_a]),
            ("site-b.test", [k.HEADER + ["one", "two"]]),
        ])
        original = k.read_bytes(self.folder.workbook)
        self.folder.write_ini(engines={
            "Alpha": {"启用": "site-a.test, site-b.test"},
            "Beta": {"启用": "SITE-A.test"},
            "丙引擎": {"启用": "site-b.test"},
        })
        w = self.web
        w.hits = {
            (ALPHA, "red"): {"site-a.test": [3]},
            (ALPHA, "green"): {"site-a.test": [4, 15]},
            (BETA, "red"): {"site-a.test": [2, 5]},
            (BETA, "蓝色"): {"site-a.test": [7]},
            (BETA, "green"): {"site-a.test": [12]},
            (ALPHA, "one"): {"site-b.test": [1]},
            (GAMMA, "one"): {"site-b.test": [10]},
            (GAMMA, "two"): {"site-b.test": [3]},
        }
        w.failures = {(BETA, "蓝色"): 1, (GAMMA, "two"): 1}
        run = self.start()
        run.wait_menu()
        self.assertLines(run, [
            "正在联网获取运行参数...", "正在载入本地设置...",
            found("site-a.test", 3, "Alpha"), found("site-a.test", 3, "Beta"),
            found("site-b.test", 2, "Alpha"), found("site-b.test", 2, "丙引擎"),
            "", "共有 【2】 处关键字查询失败...", "",
        ])
        self.assertTrue(any(l.startswith("查询完成，共计耗时 【") and l.endswith("】 毫秒...")
                            for l in run.lines))
        # The rank report beside the workbook, named in the summary with its
        # full path; the keyword without its mode and limit.
        named = [l for l in run.lines if l.startswith("排名报告已写入 【")]
        self.assertEqual(len(named), 1, run.output())
        folder_end = os.path.basename(self.folder.dir) + ("\\" if k.WINDOWS else "/")
        self.assertTrue(named[0].endswith(folder_end + "关键字.html】..."), named)
        with open(os.path.join(self.folder.dir, "关键字.html"), encoding="utf-8") as page:
            self.assertIn("<td>green</td>", page.read())
        self.assertNotIn("本工具可以支持", run.output())  # a section per engine
        # "green-0-20": two pages, stop at the first hit.
        self.assertEqual(w.keyword_requests(ALPHA).count("green"), 1)
        self.assertEqual(w.keyword_requests(BETA).count("green"), 2)
        # The backup of the original sits beside the workbook.
        self.assertEqual(k.read_bytes(self.folder.workbook + ".bak"), original)

        before = len(run.lines)
        with w.lock:
            w.requests.clear()
        run.send(b"2")
        run.wait_menu()
        second = run.lines[before:]
        self.assertIn(found("site-a.test", 1, "Beta"), second)
        self.assertIn(found("site-b.test", 1, "丙引擎"), second)
        self.assertFalse(any("个供 【Alpha】" in l for l in second))
        self.assertIn("查询全部成功...", second)
        self.assertEqual(w.keyword_requests(BETA), ["蓝色"])
        self.assertEqual(w.keyword_requests(GAMMA), ["two"])
        self.assertEqual(w.keyword_requests(ALPHA), [])

        before = len(run.lines)
        w.hits[(ALPHA, "red")] = {"site-a.test": [6]}
        w.failures = {(ALPHA, "two"): 1}
        run.send(b"3")
        run.wait_menu()
        third = run.lines[before:]
        for line in (found("site-a.test", 3, "Alpha"), found("site-a.test", 3, "Beta"),
                     found("site-b.test", 2, "Alpha"), found("site-b.test", 2, "丙引擎"),
                     "共有 【1】 处关键字查询失败..."):
            self.assertIn(line, third)
        run.send(b"1")
        self.assertEqual(run.finish(), 0)

        book = self.folder.read_workbook()
        self.assertEqual(book["site-a.test"], [
            k.HEADER + kws_a,
            [DAY, TIME, "Alpha", "6", "?", "4"],
            [DAY, TIME, "Beta", "2,5", "7", "12"],
        ])
        self.assertEqual(book["site-b.test"], [
            k.HEADER + ["one", "two"],
            [DAY, TIME, "Alpha", "1", "?"],  # the failed re-query kept "?"
            [DAY, TIME, "丙引擎", "10", "3"],
        ])


class SecondExecutionSameDay(E2eCase):
    """A second execution on the same day finds the day's row of an .xlsx
    workbook and queries only its empty cells; a third finds nothing to do."""
    workbook_name = "keywords.xlsx"

    def test_second_and_third_execution(self):
        old = ["2026/12/01", "08:00:00", "Alpha", "9", "?"]
        self.folder.write_workbook([("site-c.test", [k.HEADER + ["x", "y"], old])])
        self.folder.write_ini(common={"暂停时间": "0", "排名报告": "0"},
                              engines={"Alpha": {"启用": "site-c.test"}})
        self.web.hits = {(ALPHA, "x"): {"site-c.test": [1]}, (ALPHA, "y"): {"site-c.test": [2]}}
        self.web.failures = {(ALPHA, "y"): 1}

        run = self.start()
        self.choose(run, b"1")
        self.assertEqual(run.finish(), 0)
        self.assertIn(found("site-c.test", 2, "Alpha"), run.lines)
        # The report is turned off: no page, no line.
        self.assertFalse(os.path.exists(os.path.join(self.folder.dir, "keywords.html")))
        self.assertFalse(any(l.startswith("排名报告") for l in run.lines))
        self.assertEqual(self.folder.read_workbook()["site-c.test"][2], [DAY, TIME, "Alpha", "1"])

        with self.web.lock:
            self.web.requests.clear()
        run = self.start()
        self.choose(run, b"1")
        self.assertEqual(run.finish(), 0)
        self.assertIn(found("site-c.test", 1, "Alpha"), run.lines)
        self.assertEqual(self.web.keyword_requests(ALPHA), ["y"])
        rows = self.folder.read_workbook()["site-c.test"]
        self.assertEqual(rows, [k.HEADER + ["x", "y"], old, [DAY, TIME, "Alpha", "1", "2"]])

        run = self.start()
        self.choose(run, b"1")
        self.assertEqual(run.finish(), 0)
        self.assertIn(none_found("site-c.test"), run.lines)
        self.assertLines(run, ["", "本次没有查询任何关键字...",
                               "今天的关键字都已有结果，没有需要重查的...", ""])
        self.assertEqual(len(self.folder.read_workbook()["site-c.test"]), 3)


class CommandLineArguments(E2eCase):
    """korvan takes no arguments: any argument gives the usage text and no
    run; asking for help is no error."""

    def test_arguments_give_the_usage_and_no_run(self):
        for argument, code in (("--help", 0), ("-x", 2)):
            run = self.start(args=[argument])
            self.assertEqual(run.finish(), code, argument)
            self.assertIn("用法：korvan（不带参数运行）", run.lines)
            self.assertEqual("未知的参数，没有进行查询。" in run.lines, code != 0)
        self.assertEqual(self.web.requests, [])


class SheetWithoutRoom(E2eCase):
    """An .xls sheet whose last row holds a stray cell cannot take the day's
    row: its keywords fail with a line that says why, the other sheets run."""

    def test_full_sheet_is_skipped(self):
        full = [k.HEADER + ["red"]] + [[]] * 65534 + [["", "", "", "stray"]]
        self.folder.write_workbook([("full.test", full), ("ok.test", [k.HEADER + ["red"]])])
        self.folder.write_ini(common={"暂停时间": "0", "排名报告": "0"},
                              engines={"Alpha": {"启用": "full.test,ok.test"}})
        self.web.hits = {(ALPHA, "red"): {"ok.test": [4]}}
        run = self.start()
        self.choose(run, b"1")
        self.assertEqual(run.finish(), 0)
        self.assertTrue(any(line.startswith("无法在 【full.test】 中添加 【Alpha】 今天的行（")
                            and line.endswith("它的 【1】 个关键字计为查询失败...")
                            for line in run.lines))
        self.assertLines(run, [found("ok.test", 1, "Alpha"), "共有 【1】 处关键字查询失败..."])
        self.assertEqual(self.folder.read_workbook()["ok.test"][1], [DAY, TIME, "Alpha", "4"])


class NothingQueried(E2eCase):
    """A run that asks nothing never reads as a success: it names the sheet
    without the fixed columns and the engines enabled for no sheet of it."""

    def test_nothing_queried_says_why(self):
        self.folder.write_workbook([("site-a.test", [["关键字", "red"]]),
                                    ("site-b.test", [k.HEADER + ["blue"]])])
        self.folder.write_ini(common={"暂停时间": "0", "排名报告": "0"},
                              engines={"Alpha": {"启用": "site-a.test"},
                                       "Beta": {"启用": "elsewhere.test"}})
        run = self.start()
        self.choose(run, b"1")
        self.assertEqual(run.finish(), 0)
        self.assertNotIn("查询全部成功...", run.lines)
        self.assertLines(run, [
            "", "本次没有查询任何关键字...",
            "工作表 【site-a.test】 的第一行不是 日期、时间、搜索引擎 加关键字，没有查询...",
            "搜索引擎 【Beta】 的 启用 中没有本工作簿的工作表...",
            "搜索引擎 【丙引擎】 在 配置.ini 中没有 启用 任何网站...", ""])
        self.assertEqual(self.web.requests, [(k.PARAM_HOST, None, None)])


class EscDuringSheet(E2eCase):
    """Esc stops the current sheet; its unanswered keywords stay empty and
    count as failures; the next sheet runs normally. The menu on an ended
    standard input leaves like choice 1."""

    def test_esc_stops_only_the_current_sheet(self):
        slow = ["s%d" % i for i in range(8)]
        self.folder.write_workbook([
            ("slow.test", [k.HEADER + slow]),
            ("next.test", [k.HEADER + ["n"]]),
        ])
        self.folder.write_ini(common={"暂停时间": "0"},
                              engines={"Alpha": {"启用": "slow.test,next.test"}})
        self.web.delay_s = 0.3
        self.web.hits = {(ALPHA, kw): {"slow.test": [1]} for kw in slow}
        self.web.hits[(ALPHA, "n")] = {"next.test": [2]}
        run = self.start()
        run.wait_line(found("slow.test", 8, "Alpha"))
        time.sleep(0.4)
        run.send(b"\x1b")
        run.wait_line("上的关键字查询中断")
        run.wait_line(found("next.test", 1, "Alpha"))
        summary = run.wait_line(lambda l: l.startswith("共有 【"), "the failure count")
        failed = int(summary.split("【")[1].split("】")[0])
        self.assertGreaterEqual(failed, 1)
        self.assertLessEqual(failed, 7)
        run.wait_menu()
        run.close_input()
        self.assertEqual(run.finish(), 0)
        book = self.folder.read_workbook()
        slow_row = book["slow.test"][1]
        answered = [c for c in slow_row[3:] if c]
        self.assertEqual(len(answered), 8 - failed)
        self.assertTrue(all(c == "1" for c in answered))
        self.assertEqual(book["next.test"][1], [DAY, TIME, "Alpha", "2"])
        self.assertEqual(self.web.keyword_requests(ALPHA)[-1], "n")


class ManySheets(E2eCase):
    """A book of many sheets: each sheet's key watcher has ended before the
    next sheet starts, so none is left at the menu, and a key typed after a
    rerun reaches the menu."""

    def test_watchers_end_with_their_sheets(self):
        sites = ["s%d.test" % i for i in range(60)]
        self.folder.write_workbook([(site, [k.HEADER + ["kw"]]) for site in sites])
        self.folder.write_ini(common={"暂停时间": "0"},
                              engines={"Alpha": {"启用": ",".join(sites)}})
        self.web.hits = {(ALPHA, "kw"): {"s7.test": [4]}}
        run = self.start()
        run.wait_line(found("s45.test", 1, "Alpha"))
        if not k.WINDOWS:
            threads = len(os.listdir("/proc/%d/task" % run.proc.pid))
            self.assertLess(threads, 10, "threads at the 46th sheet")
        run.wait_menu()
        run.send(b"3")
        run.wait_line(lambda l: l.startswith("查询完成"), "the rerun's end")
        run.wait_menu()
        run.send(b"1")
        self.assertEqual(run.finish(), 0)
        book = self.folder.read_workbook()
        self.assertEqual(book["s7.test"][1][2:], ["Alpha", "4"])
        self.assertEqual(book["s59.test"][1][2:], ["Alpha", "?"])


class NetworkDown(E2eCase):
    """Without network each engine stops after a few failed connections, the
    run says once that the network is down, later sheets ask nothing, and the
    summary says so; the keywords stay empty for a rerun."""

    def test_no_engine_reached(self):
        sites = ["a.test", "b.test", "c.test"]
        self.folder.write_workbook([(site, [k.HEADER + ["k1", "k2", "k3", "k4"]])
                                    for site in sites])
        enabled = {"启用": ",".join(sites)}
        self.folder.write_ini(common={"暂停时间": "0"},
                              engines={"百度": enabled, "360So": enabled})
        run = k.Korvan(self.folder, None)  # a proxy that nothing answers
        self.runs.append(run)
        run.wait_menu()
        run.send(b"1")
        self.assertEqual(run.finish(), 0)
        down = "所有搜索引擎都连续无法连接，网络可能不通，本次查询不再联网..."
        self.assertEqual(run.lines.count(down), 1, run.output())
        self.assertLines(run, [
            down,
            "网络不通，【b.test】 中的 【8】 个关键字计为查询失败...",
            "网络不通，【c.test】 中的 【8】 个关键字计为查询失败...",
            "共有 【24】 处关键字查询失败...",
            "其中 【18】 处：搜索引擎无法连接而被停止，没有查询，请检查网络连接和代理设置后再选择失败重查...",
            "网络不通：所有搜索引擎都无法连接，请检查网络连接和代理设置，再选择失败重查...",
        ])
        self.assertFalse(any("已在本次查询中停止" in l for l in run.lines), run.output())
        self.assertFalse(any("没有找到可供搜索的关键字" in l for l in run.lines), run.output())
        # A few failed connections per engine, on the first sheet only.
        self.assertLessEqual(sum(l.startswith("原因：") for l in run.lines), 6, run.output())
        book = self.folder.read_workbook()
        for site in sites:
            self.assertEqual([row[2:] for row in book[site][1:]],
                             [["百度"], ["360So"]])


class ProxyPool(E2eCase):
    """Proxies of 配置.ini take turns; a proxy the engine refuses rests and the
    page goes through the other one; an engine's own 代理=无 goes direct; a
    malformed entry is named at start-up and the password never shows; the
    summary tells what each proxy did."""

    def test_pool(self):
        second = k.LoopbackWeb()
        self.addCleanup(second.close)
        second.verifying = {ALPHA}
        kws = ["k1", "k2", "k3", "k4"]
        self.folder.write_workbook([("site-a.test", [k.HEADER + kws])])
        first_proxy = "127.0.0.1:%d" % self.web.port
        second_proxy = "127.0.0.1:%d" % second.port
        self.folder.write_ini(
            common={"暂停时间": "0",
                    "代理": "http://user:s3cret@%s, ftp://bad, http://%s" % (first_proxy,
                                                                           second_proxy)},
            engines={"Alpha": {"启用": "site-a.test"},
                     "Beta": {"启用": "site-a.test", "代理": "无"}})
        self.web.hits = {(ALPHA, kw): {"site-a.test": [2]} for kw in kws}
        run = self.start()
        self.choose(run, b"1")
        self.assertEqual(run.finish(), 0)
        # k1 through the first, k2 refused by the second and asked again
        # through the first, then the first alone while the second rests.
        self.assertEqual(self.web.keyword_requests(ALPHA), kws)
        self.assertEqual(second.keyword_requests(ALPHA), ["k2"])
        self.assertEqual(set(self.web.proxy_auth), {"Basic dXNlcjpzM2NyZXQ="})  # user:s3cret
        # Beta went direct: neither proxy saw it, its host does not resolve.
        self.assertEqual(self.web.keyword_requests(BETA) + second.keyword_requests(BETA), [])
        self.assertLines(run, [
            "设置 【[公共]】 的 代理 中的 【ftp://bad】 无法使用，已略去（应写作 http://主机:端口 或 "
            "http://用户名:密码@主机:端口" + ("；Windows 版不支持 socks5 代理）..." if k.WINDOWS
                                       else "，或 socks5://主机:端口）..."),
            "原因：搜索引擎转到了验证页面 【alpha.korvan.test】 ，要求证明访问者不是机器人..."
            "（经代理 【%s】 ）" % second_proxy,
            "代理 【%s】 （Alpha）：请求 【4】 次，被拒绝 【0】 次，无法连接或没有正常应答 【0】 次..." % first_proxy,
            "代理 【%s】 （Alpha）：请求 【1】 次，被拒绝 【1】 次，无法连接或没有正常应答 【0】 次，正在休息..."
            % second_proxy,
        ])
        self.assertTrue(any(l.startswith("原因：无法解析地址 【beta.korvan.test】") for l in run.lines),
                        run.output())
        self.assertFalse(any("s3cret" in l or "代理 【】" in l for l in run.lines), run.output())
        self.assertEqual(self.folder.read_workbook()["site-a.test"][1],
                         [DAY, TIME, "Alpha", "2", "2", "2", "2"])


class UnattendedRun(E2eCase):
    """Started without standard input, as a scheduler starts it, korvan asks
    the failed keywords again after the pause, ends by itself with exit code
    2 while one still fails (0 when all are answered), and its log beside the
    workbook keeps every console line with the reasons."""

    def test_retries_and_exit_codes(self):
        self.folder.write_workbook([("site-a.test", [k.HEADER + ["good", "flaky", "bad"]])])
        hook = "http://oapi.dingtalk.com/robot/send?access_token=secret-token"
        self.folder.write_ini(common={"暂停时间": "0", "失败重查等待": "0", "失败重查次数": "2"},
                              engines={"Alpha": {"启用": "site-a.test"},
                                       "通知": {"网址": hook, "密钥": "SEC1"}})
        self.web.hits = {(ALPHA, kw): {"site-a.test": [2]} for kw in ("good", "flaky", "bad")}
        self.web.failures = {(ALPHA, "flaky"): 1, (ALPHA, "bad"): 99}
        run = self.start(stdin=k.subprocess.DEVNULL)
        self.assertEqual(run.finish(), 2, run.output())
        self.assertEqual(self.web.keyword_requests(ALPHA),
                         ["good", "flaky", "bad", "flaky", "bad", "bad"])
        self.assertEqual(self.folder.read_workbook()["site-a.test"][1],
                         [DAY, TIME, "Alpha", "2", "2"])
        self.assertNotIn(" 3 : 全部重查", run.lines)
        self.assertLines(run, ["无人值守： 【0】 分钟后第 【1】 次重查失败的关键字...",
                               "无人值守： 【0】 分钟后第 【2】 次重查失败的关键字...",
                               "无人值守运行结束，仍有 【1】 处关键字查询失败..."])
        log = os.path.join(self.folder.dir, time.strftime("关键字.%Y-%m.log"))
        with open(log, encoding="utf-8") as f:
            logged = [line[21:] for line in f.read().splitlines()]
        self.assertEqual(logged, run.lines)
        self.assertEqual(sum(line.startswith("原因：") for line in logged), 4)
        # One message after the retries, signed, naming the failure and the
        # keywords that entered the results.
        self.assertIn("通知已发送到 钉钉...", run.lines)
        self.assertFalse(any("secret-token" in line or "SEC1" in line for line in logged))
        ((host, query, body),) = self.web.hooks
        self.assertEqual(host, "oapi.dingtalk.com")
        self.assertRegex(query, r"access_token=secret-token&timestamp=\d+&sign=")
        text = body["text"]["content"]
        self.assertTrue(text.startswith("korvan %s 排名查询：3 个关键字，1 个失败\n" % DAY), text)
        self.assertIn("site-a.test Alpha 「flaky」 新进结果，第 2 名", text)
        self.assertIn("排名报告：", text)


        # Asked for on the command line, with a console that stays open: the
        # same, and 0 when every keyword is answered.
        self.web.failures = {}
        self.folder.write_workbook([("site-a.test", [k.HEADER + ["good"]])])
        run = self.start(args=("--unattended",))
        self.assertEqual(run.finish(), 0, run.output())
        self.assertEqual(run.lines[-1], "无人值守运行结束，全部关键字都已查询成功...")

        # The history: the day's lines as the workbook now holds them (the
        # second execution started from a new workbook with one keyword).
        with open(os.path.join(self.folder.dir, "关键字-历史.csv"), "rb") as f:
            history = f.read()
        self.assertTrue(history.startswith(b"\xef\xbb\xbf"))
        self.assertEqual(history[3:].decode("utf-8").split("\r\n"), [
            "日期,时间,网站,搜索引擎,关键字,名次,全部名次,结果,网址",
            "%s,%s,site-a.test,Alpha,good,2,2,找到," % (DAY, TIME),
            ""])

        # A robot that answers 500: a line, and the run ends as it would.
        self.web.hook_status = 500
        self.folder.write_workbook([("site-a.test", [k.HEADER + ["good"]])])
        run = self.start(stdin=k.subprocess.DEVNULL)
        self.assertEqual(run.finish(), 0, run.output())
        self.assertTrue(any(line.startswith("无法发送通知到 【钉钉】：") for line in run.lines))
        self.assertEqual(self.folder.read_workbook()["site-a.test"][1], [DAY, TIME, "Alpha", "2"])


class UnattendedEndTellsTheTruth(E2eCase):
    """An unattended run ends with 0 only when the workbook itself holds
    every answer: 3 when nothing was asked for want of the fixed columns, 1
    when an office suite opened the workbook during the run and the results
    went to a copy beside it, which the last line and the message name."""

    def test_nothing_queried_and_results_in_a_copy(self):
        self.folder.write_workbook([("site-a.test", [["日期", "时间", "good"]])])
        self.folder.write_ini(common={"暂停时间": "0"}, engines={"Alpha": {"启用": "site-a.test"}})
        run = self.start(stdin=k.subprocess.DEVNULL)
        self.assertEqual(run.finish(), 3, run.output())
        self.assertLines(run, ["本次没有查询任何关键字...",
                               "工作表 【site-a.test】 的第一行不是 日期、时间、搜索引擎 加关键字，没有查询...",
                               "无人值守运行结束，本次没有查询任何关键字（原因见上）..."])

        self.folder.write_workbook([("site-a.test", [k.HEADER + ["good"]])])
        hook = "http://oapi.dingtalk.com/robot/send?access_token=t"
        self.folder.write_ini(common={"暂停时间": "0"}, engines={
            "Alpha": {"启用": "site-a.test"}, "通知": {"网址": hook}})
        self.web.hits = {(ALPHA, "good"): {"site-a.test": [2]}}
        self.web.delay_s = 1.0
        original = k.read_bytes(self.folder.workbook)
        run = self.start(stdin=k.subprocess.DEVNULL)
        run.wait_line("【site-a.test】 中找到 【1】 个供 【Alpha】 搜索的关键字...")
        with open(os.path.join(self.folder.dir, ".~lock.关键字.xls#"), "w") as f:
            f.write("someone,on,a desktop\n")
        self.assertEqual(run.finish(), 1, run.output())
        copies = [n for n in os.listdir(self.folder.dir) if n.startswith("关键字.korvan-")]
        self.assertEqual(len(copies), 1, os.listdir(self.folder.dir))
        lead = "无人值守运行结束，Excel文件 【关键字.xls】 没有写入，本次查询结果只保存在副本 【"
        self.assertTrue(run.lines[-1].startswith(lead) and run.lines[-1].endswith("】 中..."),
                        run.output())
        copy = run.lines[-1][len(lead):-len("】 中...")]
        folder_end = os.path.basename(self.folder.dir) + ("\\" if k.WINDOWS else "/")
        self.assertTrue(copy.endswith(folder_end + copies[0]), copy)
        self.assertEqual(k.read_bytes(self.folder.workbook), original)
        ((_, _, body),) = self.web.hooks
        text = body["text"]["content"]
        self.assertTrue(text.startswith("korvan %s 排名查询：1 个关键字，全部成功，结果只在副本中\n"
                                        "工作簿没有写入，本次结果只保存在副本：%s\n" % (DAY, copy)),
                        text)


class UnusedSectionsNamedAtTheEnd(E2eCase):
    """A section of 配置.ini that names a sheet of the book but cannot be used
    (a phone engine without a service, a mistyped 引擎, an engine the
    parameter page no longer has) leaves its keywords unasked: never "all
    succeeded"; an unattended run ends with 3, and its last line and its
    message name the sections."""

    def test_unattended_run_with_unused_sections(self):
        self.folder.write_workbook([("site-a.test", [k.HEADER + ["good"]])])
        self.web.hits = {(ALPHA, "good"): {"site-a.test": [2]}}
        hook = "http://oapi.dingtalk.com/robot/send?access_token=t"
        self.folder.write_ini(common={"暂停时间": "0"}, engines={
            "Alpha": {"启用": "site-a.test"},
            "Alpha上海": {"引擎": "Alphb", "启用": "site-a.test"},
            "淘宝": {"启用": "site-a.test"},
            "Alpha手机": {"引擎": "Alpha", "启用": "site-a.test", "设备": "手机"},
            "通知": {"网址": hook}})
        run = self.start(stdin=k.subprocess.DEVNULL)
        self.assertEqual(run.finish(), 3, run.output())
        sections = ("设置 【[Alpha上海]】 的 引擎= 【Alphb】 不是运行参数中的搜索引擎，这一节没有使用...",
                    "设置 【[淘宝]】 不是运行参数中的搜索引擎，这一节没有使用；"
                    "要用某个搜索引擎的定义，请在这一节写 引擎=它的名称...",
                    "设置 【[Alpha手机]】 的 设备=手机 需要搜索服务（服务=DataForSEO）："
                    "手机版页面还没有定义，本次不使用 【Alpha手机】 ...")
        self.assertLines(run, [
            *sections,
            found("site-a.test", 1, "Alpha"),
            "查询的关键字都已成功，但下面的工作表没有查询...",
            *("设置 【[%s]】 无法使用（原因见启动时的提示），工作表 【site-a.test】 "
              "中供它搜索的关键字没有查询；请改正 配置.ini 中的这一节..." % name
              for name in ("Alpha上海", "淘宝", "Alpha手机"))])
        self.assertNotIn("查询全部成功...", run.lines)
        self.assertEqual(run.lines[-1], "无人值守运行结束，设置 【[Alpha上海]、[淘宝]、[Alpha手机]】 "
                                        "无法使用，其 启用 的工作表的关键字没有查询（原因见上）...")
        ((_, _, body),) = self.web.hooks
        text = body["text"]["content"]
        self.assertTrue(text.startswith(
            "korvan %s 排名查询：1 个关键字，有关键字没有查询\n"
            "有关键字没有查询，配置.ini 中这些节无法使用：\n%s\n" % (DAY, "\n".join(sections))), text)


class DailyRunFromTheMenu(E2eCase):
    """Menu choice 4 writes the line that runs korvan unattended every day
    into the user's crontab (a stand-in for the crontab command keeps it in
    a file), a new time replaces it, an empty answer removes it, input that
    ends at the prompt changes nothing, and the user's other lines stay. The
    line runs the executable under its own name, from a folder whose name
    holds "%" and "_"."""

    def test_set_replace_and_remove(self):
        parent = self.folder.dir
        self.folder.dir = os.path.join(parent, "50% 排名_korvan")
        os.mkdir(self.folder.dir)
        self.folder.workbook = os.path.join(self.folder.dir, os.path.basename(self.folder.workbook))
        os.rename(self.folder.exe, os.path.join(self.folder.dir, "korvan-1.2"))
        self.folder.exe = os.path.join(self.folder.dir, "korvan-1.2")
        self.addCleanup(lambda: k.shutil.rmtree(parent, ignore_errors=True))
        home = tempfile.mkdtemp(prefix="korvan-home-")
        self.addCleanup(lambda: k.shutil.rmtree(home, ignore_errors=True))
        table = os.path.join(home, "crontab.txt")
        with open(table, "w") as f:
            f.write("5 4 * * * backup\n")
        stand_in = os.path.join(home, "crontab")
        with open(stand_in, "w") as f:
            f.write('#!/bin/sh\nf="$HOME/crontab.txt"\n'
                    'if [ "$1" = "-l" ]; then cat "$f"; else cat > "$f"; fi\n')
        os.chmod(stand_in, 0o755)
        self.folder.write_workbook([("site-a.test", [k.HEADER + ["red"]])])
        self.folder.write_ini(common={"暂停时间": "0"}, engines={"Alpha": {"启用": "site-a.test"}})
        run = self.start(extra_env={"HOME": home, "PATH": home + ":" + os.environ["PATH"]})
        folder = os.path.realpath(self.folder.dir)

        quoted = "'%s'" % folder.replace("%", "'\\%'")

        def daily(minute, hour):
            return ("%d %d * * * cd %s && %s --unattended </dev/null >/dev/null 2>&1 # korvan %s" % (
                minute, hour, quoted, quoted[:-1] + "/korvan-1.2'", quoted))

        for typed, said, expected in (
                (b"07:30\n", "已设置每天 【07:30】 无人值守运行 korvan", [daily(30, 7)]),
                (b"2115\n", "已设置每天 【21:15】 无人值守运行 korvan", [daily(15, 21)]),
                (b"25:00\n", "不是 时:分 的格式，没有设置定时运行...", [daily(15, 21)]),
                (b"\n", "已取消每天定时运行...", []),
                (b"0800\n", "已设置每天 【08:00】 无人值守运行 korvan", [daily(0, 8)]),
                (b"08", "输入已结束，每天定时运行没有改变...", [daily(0, 8)])):
            run.wait_menu()
            run.send(b"4")
            run.wait_line("请输入每天自动运行的时间（如 07:30），直接按Enter则取消每天定时运行：")
            run.send(typed)
            if not typed.endswith(b"\n"):
                run.close_input()
            run.wait_line(said)
            with open(table) as f:
                self.assertEqual(f.read().splitlines(), ["5 4 * * * backup"] + expected, typed)
        run.finish()


class CompetitorSheetAndBlockedEngine(E2eCase):
    """A competitor's sheet on the same keywords asks no result page twice;
    an engine that answers with its verification page three times in a row
    is stopped for the run, each failure says why, and the summary counts
    the failures by reason and names the stopped engine. The next run asks
    it again."""

    def test_competitor_sheet_and_blocked_engine(self):
        kws = ["red", "blue", "green", "white"]
        self.folder.write_workbook([
            ("site-a.test", [k.HEADER + kws]),
            ("rival.test", [k.HEADER + kws]),
        ])
        both = "site-a.test,rival.test"
        self.folder.write_ini(common={"暂停时间": "0"},
                              engines={"Alpha": {"启用": both}, "Beta": {"启用": both}})
        w = self.web
        w.hits = {(ALPHA, "red"): {"site-a.test": [2], "rival.test": [5]},
                  (ALPHA, "blue"): {"rival.test": [1]},
                  (BETA, "red"): {"site-a.test": [3], "rival.test": [4]}}
        w.verifying = {BETA}
        run = self.start()
        run.wait_menu()
        self.assertEqual(w.keyword_requests(ALPHA), kws)  # once for both sheets
        self.assertEqual(w.keyword_requests(BETA), ["red", "blue", "green"])
        self.assertLines(run, [
            "获取 【Beta】 搜索关键字 【red】 的第 【1】 页的内容失败，关键字 【red】 的查询终止...",
            "原因：搜索引擎转到了验证页面 【beta.korvan.test】 ，要求证明访问者不是机器人...",
            "搜索引擎 【Beta】 连续 【3】 次拒绝访问或要求验证，本次查询不再使用它...",
            found("rival.test", 4, "Alpha"),
            "搜索引擎 【Beta】 已在本次查询中停止，【rival.test】 中供它搜索的 【4】 个关键字计为查询失败...",
            "", "共有 【8】 处关键字查询失败...",
            "其中 【3】 处：搜索引擎要求验证，请过一段时间再查询，或加大暂停时间...",
            "其中 【5】 处：搜索引擎已被停止，没有查询，请过一段时间再选择失败重查...",
            "本次查询中被停止的搜索引擎 【Beta】 ，请过一段时间再选择失败重查...", "",
        ])
        self.assertNotIn(found("rival.test", 4, "Beta"), run.lines)

        w.verifying = set()
        with w.lock:
            w.requests.clear()
        before = len(run.lines)
        run.send(b"2")
        run.wait_menu()
        self.assertIn("查询全部成功...", run.lines[before:])
        self.assertEqual(w.keyword_requests(BETA), kws)
        self.assertEqual(w.keyword_requests(ALPHA), [])
        run.send(b"1")
        self.assertEqual(run.finish(), 0)
        book = self.folder.read_workbook()
        self.assertEqual(book["site-a.test"][1:], [[DAY, TIME, "Alpha", "2", "?", "?", "?"],
                                                    [DAY, TIME, "Beta", "3", "?", "?", "?"]])
        self.assertEqual(book["rival.test"][1:], [[DAY, TIME, "Alpha", "5", "1", "?", "?"],
                                                   [DAY, TIME, "Beta", "4", "?", "?", "?"]])


class StaleDefinition(E2eCase):
    """An engine whose pages have every other result in a markup its
    definition does not know is named in the summary once two of its pages
    disagree with the generic reading; its ranks are still written, and its
    first such page is kept in 定义检查 beside the workbook; the message
    after the run and the report say it too. An engine whose definition fits
    is not named."""

    def test_summary_line_and_kept_page(self):
        self.folder.write_workbook([("site-a.test", [k.HEADER + ["red", "blue", "green"]])])
        hook = "http://oapi.dingtalk.com/robot/send?access_token=t"
        self.folder.write_ini(common={"暂停时间": "0"}, engines={
            "Alpha": {"启用": "site-a.test"}, "Beta": {"启用": "site-a.test"},
            "通知": {"网址": hook}})
        self.web.hits = {(ALPHA, "red"): {"site-a.test": [3]},
                         (BETA, "red"): {"site-a.test": [2]}}
        self.web.renamed_hosts = {ALPHA}
        run = self.start()
        self.choose(run, b"1")
        self.assertEqual(run.finish(), 0)
        self.assertLines(run, [
            "", "查询全部成功...",
            "搜索引擎 【Alpha】 的定义可能已经过时： 【3】 页中有 【3】 页与通用读取不符，"
            "请更新运行参数...", ""])
        self.assertFalse(any("【Beta】 的定义" in line for line in run.lines), run.output())
        ((_, _, body),) = self.web.hooks
        self.assertIn("\n搜索引擎 【Alpha】 的定义可能已经过时： 【3】 页中有 【3】 页与通用读取不符，"
                      "请更新运行参数...\n", body["text"]["content"])
        with open(os.path.join(self.folder.dir, "关键字.html"), encoding="utf-8") as f:
            self.assertIn("<li>搜索引擎 【Alpha】 的定义可能已经过时： 【3】 页中有 【3】 页", f.read())
        # Alpha's definition reads the results in the old markup: the third
        # result is its second block.
        book = self.folder.read_workbook()
        self.assertEqual(book["site-a.test"][1:], [[DAY, TIME, "Alpha", "2", "?", "?"],
                                                    [DAY, TIME, "Beta", "2", "?", "?"]])
        kept = os.path.join(self.folder.dir, "定义检查")
        names = sorted(os.listdir(kept))
        self.assertEqual(len(names), 2, names)
        self.assertTrue(names[0].startswith("Alpha-") and names[0].endswith("-1.html"), names)
        self.assertEqual(names[1], names[0][:-5] + ".txt")
        with open(os.path.join(kept, names[1]), encoding="utf-8", newline="") as f:
            note = f.read()
        self.assertIn("关键字：red\r\n", note)
        self.assertIn("1. www.other1.net  →  定义的第 1 块\r\n", note)
        self.assertIn("2. www.other2.net  →  定义未读到\r\n", note)


class MissingWorkbook(E2eCase):
    """The missing-workbook message waits for Enter and ends with exit code
    0; without standard input (as a scheduler starts it) it ends at once with
    exit code 1, and the log beside the executable keeps the reason."""

    def test_missing_workbook(self):
        self.folder.write_ini(workbook="no-such-book.xls")
        run = self.start()
        run.wait_line("Excel文件不存在，请检查！按Enter键退出程序...")
        time.sleep(0.3)
        self.assertIsNone(run.proc.poll(), "did not wait for Enter")
        run.send(b"\n")
        self.assertEqual(run.finish(), 0)
        self.assertLines(run, ["", k.BANNER_TOP, "正在联网获取运行参数...", "正在载入本地设置...",
                               "Excel文件不存在，请检查！按Enter键退出程序..."])
        # The path tried, from which setting, and the folder it is taken from.
        settings = os.path.join(os.path.realpath(self.folder.dir), "配置.ini")
        if not k.WINDOWS:
            self.assertIn("找不到设置文件 【%s】 中 表格文件路径 指定的工作簿 【no-such-book.xls】 ..."
                          % settings, run.lines)
        self.assertTrue(any(line.startswith("相对路径从启动 korvan 时所在的文件夹 【")
                            for line in run.lines))

        run = self.start(stdin=k.subprocess.DEVNULL)
        self.assertEqual(run.finish(), 1)
        self.assertEqual(run.lines[-1], "Excel文件不存在，请检查！程序退出...")

        # No settings file at all: the same message.
        os.remove(os.path.join(self.folder.dir, "配置.ini"))
        run = self.start(stdin=k.subprocess.DEVNULL)
        self.assertEqual(run.finish(), 1)
        self.assertEqual(run.lines[-1], "Excel文件不存在，请检查！程序退出...")
        self.assertTrue(run.lines[-2].endswith("不存在，或其 [公共] 一节中没有 表格文件路径..."))
        log = os.path.join(self.folder.dir, time.strftime("korvan.%Y-%m.log"))
        with open(log, encoding="utf-8") as f:
            self.assertRegex(f.read(), r"\n\d{4}/\d\d/\d\d \d\d:\d\d:\d\d  "
                             r"Excel文件不存在，请检查！程序退出...\n$")


class WorkbookCannotBeOpened(E2eCase):
    """A workbook that an office suite has open, or that is no workbook at
    all, ends in "Excel文件打开失败！按Enter键退出..." after Enter, exit code
    0, and the file is left as it was."""

    def test_locked_and_garbage_workbooks(self):
        self.folder.write_workbook([("site-f.test", [k.HEADER + ["kw"]])])
        self.folder.write_ini(engines={"Alpha": {"启用": "site-f.test"}})
        original = k.read_bytes(self.folder.workbook)
        lock = os.path.join(self.folder.dir, ".~lock.关键字.xls#")
        with open(lock, "w") as f:
            f.write("someone,on,a desktop\n")
        run = self.start()
        run.wait_line("Excel文件打开失败！按Enter键退出...")
        time.sleep(0.3)
        self.assertIsNone(run.proc.poll(), "did not wait for Enter")
        run.send(b"\n")
        self.assertEqual(run.finish(), 0)
        self.assertEqual(k.read_bytes(self.folder.workbook), original)
        self.assertEqual(self.web.keyword_requests(ALPHA), [])

        self.assertEqual(run.lines[-2:], [
            "原因：Excel文件正在办公软件中打开，请先在那里关闭它 【cannot open 关键字.xls: the "
            "workbook is open in an office program (close it there first)】",
            "Excel文件打开失败！按Enter键退出..."])

        os.remove(lock)
        garbage = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + os.urandom(3000)
        # A damaged container: a mini-stream cut-off beyond every stream
        # makes libgsf look for the workbook stream in blocks it lacks.
        damaged = bytearray(original)
        struct.pack_into("<I", damaged, 0x38, 0x00C70000)
        for broken in (garbage, bytes(damaged)):
            with open(self.folder.workbook, "wb") as f:
                f.write(broken)
            run = self.start(stdin=k.subprocess.DEVNULL)
            self.assertEqual(run.finish(), 1)
            # Nothing of the libraries below, only the reason and the message.
            self.assertEqual(run.lines[-3], "正在载入本地设置...", run.output())
            self.assertTrue(run.lines[-2].startswith("原因：Excel文件已损坏 【cannot read 关键字.xls: "),
                            run.lines[-2])
            self.assertEqual(run.lines[-1], "Excel文件打开失败！程序退出...")
            self.assertEqual(k.read_bytes(self.folder.workbook), broken)


class ResultsOnDiskAtTheMenu(E2eCase):
    """Every sheet is saved when it ends: korvan killed at the end menu (kill
    -9, or SIGHUP as when the console window is closed) keeps the results of
    every sheet and their history and leaves no temporary file; leaving
    through the menu does not write the workbook again."""

    def test_killed_or_left_at_the_menu(self):
        for name in ("关键字.xls", "关键字.xlsx"):
            for sig in (signal.SIGKILL, signal.SIGHUP, None):
                with self.subTest(workbook=name, signal=sig):
                    self.run_to_the_menu(name, sig)

    def run_to_the_menu(self, name, sig):
        folder = k.RunFolder(KORVAN, name)
        self.addCleanup(folder.close)
        folder.write_workbook([
            ("site-a.test", [k.HEADER + ["red", "blue"]]),
            ("site-b.test", [k.HEADER + ["one"]]),
        ])
        folder.write_ini(common={"暂停时间": "0"},
                         engines={"Alpha": {"启用": "site-a.test,site-b.test"}})
        self.web.hits = {(ALPHA, "red"): {"site-a.test": [3]}, (ALPHA, "one"): {"site-b.test": [1]}}
        run = k.Korvan(folder, self.web)
        self.runs.append(run)
        run.wait_menu()
        saved = os.stat(folder.workbook)
        if sig is None:
            run.send(b"1")
            self.assertEqual(run.finish(), 0)
            after = os.stat(folder.workbook)
            self.assertEqual((after.st_ino, after.st_mtime_ns), (saved.st_ino, saved.st_mtime_ns))
        else:
            os.kill(run.proc.pid, sig)
            self.assertEqual(run.finish(), -sig)
        self.assertEqual(folder.read_workbook(), {
            "site-a.test": [k.HEADER + ["red", "blue"], [DAY, TIME, "Alpha", "3", "?"]],
            "site-b.test": [k.HEADER + ["one"], [DAY, TIME, "Alpha", "1"]],
        })
        # No temporary file is left; the fetched parameter page and the rank
        # report are kept.
        report = os.path.splitext(name)[0] + ".html"
        # The log, and the history written before the menu however it ended.
        history = os.path.splitext(name)[0] + "-历史.csv"
        made = [os.path.splitext(name)[0] + time.strftime(".%Y-%m.log"), history]
        with open(os.path.join(folder.dir, history), encoding="utf-8-sig") as f:
            self.assertEqual(f.read().splitlines()[1:], [
                "%s,%s,site-a.test,Alpha,red,3,3,找到," % (DAY, TIME),
                "%s,%s,site-a.test,Alpha,blue,,?,未找到," % (DAY, TIME),
                "%s,%s,site-b.test,Alpha,one,1,1,找到," % (DAY, TIME)])
        self.assertEqual(sorted(os.listdir(folder.dir)),
                         sorted([os.path.basename(folder.exe), "配置.ini", "运行参数.txt", report,
                                 name, name + ".bak"] + made))


class ParamPageUnreachable(E2eCase):
    """Without the parameter page the four built-in engines are used, the run
    date is the local clock, and the supported-engines line lists them."""

    def test_builtin_engines_and_local_clock(self):
        self.web.param_status = 502
        self.folder.write_workbook([("site-d.test", [k.HEADER + ["k1", "k2"]])])
        self.folder.write_ini(common={"暂停时间": "0"}, engines={"百度": {"启用": "site-d.test"}})
        self.web.hits = {("www.baidu.com", "k1"): {"site-d.test": [2]}}
        before = time.gmtime()
        run = self.start()
        self.choose(run, b"1")
        self.assertEqual(run.finish(), 0)
        after = time.gmtime()
        self.assertIn(found("site-d.test", 2, "百度"), run.lines)
        self.assertIn("本工具可以支持 百度、谷歌、360So、淘宝 的搜索引擎，只需在配置文件中写入相应内容即可使用！",
                      run.lines)
        self.assertNotIn("软件版本已经升级，请及时下载更新！", run.lines)
        self.assertIn(" 0 : 退出并访问     ", run.lines)
        self.assertIn(" 1 : 直接退出       ", run.lines)
        hosts = {h for h, kw, _ in self.web.requests if kw is not None}
        self.assertEqual(hosts, {"www.baidu.com"})
        row = self.folder.read_workbook()["site-d.test"][1]
        days = {time.strftime("%Y/%m/%d", t) for t in (before, after)}
        self.assertIn(row[0], days)
        self.assertRegex(row[1], r"^\d\d:\d\d:\d\d$")
        self.assertEqual(row[2:], ["百度", "2", "?"])


class SheetsWithoutKeywords(E2eCase):
    """Sheets with only the fixed columns, a keyword among the first three
    columns, or no enabled engine yield no keywords and get no row; fixed
    columns in another order and a host with a path are accepted."""

    def test_sheets_without_keywords(self):
        sheets = [
            ("fixed.test", [k.HEADER]),
            ("order.test", [["时间", "搜索引擎", "日期", "kw"]]),
            ("bad.test", [["日期", "时间", "kw1", "kw2"]]),
            ("off.test", [k.HEADER + ["kw"]]),
            ("news.test)cn", [k.HEADER + ["kw"]]),
        ]
        self.folder.write_workbook(sheets)
        self.folder.write_ini(common={"暂停时间": "0"}, engines={
            "Alpha": {"启用": "fixed.test,order.test,bad.test,news.test/cn"}})
        self.web.hits = {(ALPHA, "kw"): {"order.test": [5], "news.test/cn": [8]}}
        run = self.start()
        self.choose(run, b"1")
        self.assertEqual(run.finish(), 0)
        self.assertLines(run, [none_found("fixed.test"), found("order.test", 1, "Alpha"),
                               none_found("bad.test"), none_found("off.test"),
                               found("news.test/cn", 1, "Alpha"),
                               "查询的关键字都已成功，但下面的工作表没有查询...",
                               "工作表 【bad.test】 的第一行不是 日期、时间、搜索引擎 加关键字，没有查询..."])
        book = self.folder.read_workbook()
        for name in ("fixed.test", "bad.test", "off.test"):
            self.assertEqual(book[name], [r for r in dict(sheets)[name]], name)
        self.assertEqual(book["order.test"][1], [TIME, "Alpha", DAY, "5"])
        self.assertEqual(book["news.test)cn"][1], [DAY, TIME, "Alpha", "8"])


class VersionNoticeAndExitPage(E2eCase):
    """The notice (control bytes shown as "?"), the version notice, the
    remote menu texts, the supported-engines line, a wrong key, and choice 0
    opening the exit page through the desktop opener, or the rank report
    when the page names no exit address."""

    def test_end_screen_and_choice_zero(self):
        self.web.param_text = k.param_page(
            [("Alpha", ALPHA), ("Beta", BETA)], exit_url="http://www.korvan.test/bye?a=1&b=2",
            latest="1.2.0.1", menu0="访问主页", menu1="再见",
            notice="欢迎使用\x1b[2J本工具\u009b31m")
        self.folder.write_workbook([("site-e.test", [k.HEADER + ["kw"]])])
        self.folder.write_ini(engines={"Alpha": {"启用": "site-e.test"}})
        self.web.hits = {(ALPHA, "kw"): {"site-e.test": [1]}}
        bin_dir = os.path.join(self.folder.dir, "bin")
        os.mkdir(bin_dir)
        record = os.path.join(self.folder.dir, "opened.txt")
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" > %s.tmp && mv %s.tmp %s\n" % (
                record, record, record))
        os.chmod(opener, stat.S_IRWXU)
        run = self.start(extra_env={"PATH": bin_dir + ":" + os.environ.get("PATH", "")})
        run.wait_menu()
        run.send(b"x")
        run.wait_line("请按照提示输入！")
        run.send(b"0")
        self.assertEqual(run.finish(), 0)
        # Wine has no GB18030 converter: there the four-byte form of U+009B
        # is invalid code page 936 and shows as "?" per non-ASCII byte.
        notice = "欢迎使用?[2J本工具" + ("?0?7" if k.WINDOWS else "?") + "31m"
        self.assertLines(run, [
            "本工具可以支持 Alpha、Beta 的搜索引擎，只需在配置文件中写入相应内容即可使用！", "",
            k.BANNER_TOP, "", notice, "", "软件版本已经升级，请及时下载更新！", "",
            " 0 : 退出并访问     访问主页", " 1 : 直接退出       再见", " 2 : 失败重查",
            " 3 : 全部重查", "请按照提示输入！"])
        for _ in range(500):
            if os.path.exists(record):
                break
            time.sleep(0.01)
        with open(record) as f:
            self.assertEqual(f.read(), "http://www.korvan.test/bye?a=1&b=2\n")

        # A page that names no exit address ("无"): choice 0 opens the report.
        if k.WINDOWS:
            return
        os.remove(record)
        self.web.param_text = k.param_page([("Alpha", ALPHA)], exit_url="无", latest="1.2.0.0", menu0="打开排名报告", menu1="再见")
        run = self.start(extra_env={"PATH": bin_dir + ":" + os.environ.get("PATH", "")})
        self.choose(run, b"0")
        self.assertEqual(run.finish(), 0)
        for _ in range(500):
            if os.path.exists(record):
                break
            time.sleep(0.01)
        with open(record) as f:
            self.assertEqual(f.read(), os.path.join(os.path.realpath(self.folder.dir), "关键字.html")
                             + "\n")


LOCAL_COPY = "运行参数.txt"
FROM_LOCAL_COPY = "使用本地运行参数文件 【运行参数.txt】 ..."
FROM_BUILT_IN = "没有可用的运行参数，使用内置的搜索引擎..."


def supported(names):
    return "本工具可以支持 %s 的搜索引擎，只需在配置文件中写入相应内容即可使用！" % "、".join(names)


class ParamSourceCase(E2eCase):
    """One execution that queries nothing; returns its console lines."""

    def run_once(self, engines=None):
        self.folder.write_workbook([("site.test", [k.HEADER + ["kw"]])])
        self.folder.write_ini(engines=engines)
        run = self.start()
        self.choose(run, b"1")
        self.assertEqual(run.finish(), 0)
        return run.lines

    def copy_path(self):
        return os.path.join(self.folder.dir, LOCAL_COPY)

    def assert_source(self, lines, source_line, engines):
        at = lines.index("正在联网获取运行参数...")
        expected = [source_line] if source_line else []
        self.assertEqual(lines[at + 1:at + 1 + len(expected) + 1], expected + ["正在载入本地设置..."])
        self.assertIn(supported(engines), lines)


class RunParamSources(ParamSourceCase):
    """The fixed address first; a usable page is kept beside the executable
    (rewritten only when it changes); without an answer the kept copy, then
    the built-in engines, each announced by one line."""

    def test_page_then_local_copy_then_built_in(self):
        lines = self.run_once()
        self.assert_source(lines, None, ["Alpha", "Beta", "丙引擎"])
        with open(self.copy_path(), "rb") as f:
            self.assertEqual(f.read(), self.web.param_text.encode("utf-8"))
        inode = os.stat(self.copy_path()).st_ino
        self.run_once()
        self.assertEqual(os.stat(self.copy_path()).st_ino, inode)  # same page: not rewritten

        self.web.param_status = 502
        lines = self.run_once(engines={"Alpha": {"启用": "site.test"}})
        self.assert_source(lines, FROM_LOCAL_COPY, ["Alpha", "Beta", "丙引擎"])
        row = self.folder.read_workbook()["site.test"][-1]
        self.assertEqual(row[2:], ["Alpha", "?"])
        self.assertNotEqual(row[0], DAY)  # the local clock, not the server's date

        self.web.param_status = 200
        self.web.param_text = "no engines here\r\n"
        with open(self.copy_path(), "wb") as f:  # a GBK copy is read as well
            f.write(k.param_page([("本地", "local.korvan.test")]).encode("gbk"))
        lines = self.run_once()
        self.assert_source(lines, FROM_LOCAL_COPY, ["本地"])

        os.remove(self.copy_path())
        self.web.param_status = 404
        lines = self.run_once()
        self.assert_source(lines, FROM_BUILT_IN, ["百度", "谷歌", "360So", "淘宝"])
        self.assertFalse(os.path.exists(self.copy_path()))


class NoParamAddress(ParamSourceCase):
    """Built without an address (run with build/korvan): nothing is fetched;
    the local copy or the built-in engines."""

    def test_local_copy_or_built_in_without_a_request(self):
        with open(self.copy_path(), "wb") as f:
            f.write(k.param_page([("本地", "local.korvan.test")]).encode("utf-8"))
        self.assert_source(self.run_once(), FROM_LOCAL_COPY, ["本地"])
        os.remove(self.copy_path())
        self.assert_source(self.run_once(), FROM_BUILT_IN, ["百度", "谷歌", "360So", "淘宝"])
        self.assertEqual(self.web.requests, [])


def browser_processes(korvan_pid, marks=()):
    """Processes whose command line names a browser profile of korvan_pid
    (the browser and its guard) or one of `marks`, and the browser's process
    group members."""
    marks = ["korvan-browser-%d-" % korvan_pid] + list(marks)
    named, groups = [], set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        if any(mark in cmdline for mark in marks):
            named.append(int(pid))
            if "--user-data-dir=" in cmdline:
                groups.add(os.getpgid(int(pid)))
    return named, groups


def profiles_of(korvan_pid):
    tmp = tempfile.gettempdir()
    return [os.path.join(tmp, p) for p in os.listdir(tmp)
            if p.startswith("korvan-browser-%d-" % korvan_pid)]


def browser_leftovers(korvan_pid, groups=(), marks=()):
    """Waits up to 10 s for korvan's browser processes, their groups and
    temporary profile folders to go; returns what is left."""
    for _ in range(200):
        left = (browser_processes(korvan_pid, marks)[0] + group_members(groups) +
                profiles_of(korvan_pid))
        if not left:
            break
        time.sleep(0.05)
    return left


def group_members(groups):
    members = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] != "Z" and int(fields[2]) in groups:
            members.append(int(pid))
    return members


class BrowserEngine(E2eCase):
    """An engine with UseXmlHttp 1 reads a result list that a script writes
    into the page, keeping the cookie the script set for its next page; the
    same page through an engine with UseXmlHttp 0 is a failed query."""

    def test_script_written_results_need_the_browser(self):
        self.web.script_hosts = {ALPHA, BETA}
        run = self.run_alpha_by_client_beta_by_server()
        self.assertIn("获取 【Beta】 搜索关键字 【red】 的第 【1】 页的内容失败，"
                      "关键字 【red】 的查询终止...", run.lines)
        self.assertEqual(self.folder.read_workbook()["site-a.test"][1:], [
            [DAY, TIME, "Alpha", "3", "?"],
            [DAY, TIME, "Beta"],
        ])
        self.assertEqual([(kw, c) for h, kw, c in self.web.cookies if h == ALPHA],
                         [("red", None), ("blue", "seen=red")])
        self.assertEqual(browser_leftovers(run.proc.pid), [])


class ClientComponentWithoutBrowser(E2eCase):
    """Without a browser an engine with UseXmlHttp 1 is fetched by the client
    component, which reads the result list and sends the engine's cookie
    with its next page, as the server component does for the others."""

    def test_client_component_reads_pages_and_keeps_cookies(self):
        self.web.cookie_hosts = {ALPHA, BETA}
        run = self.run_alpha_by_client_beta_by_server()
        self.assertIn("未找到浏览器，需要浏览器的搜索引擎改用普通方式获取；"
                      "请安装 Chrome 或 Edge 浏览器", run.lines)
        self.assertEqual(self.folder.read_workbook()["site-a.test"][1:], [
            [DAY, TIME, "Alpha", "3", "?"],
            [DAY, TIME, "Beta", "3", "?"],
        ])
        for host in (ALPHA, BETA):
            self.assertEqual([(kw, c) for h, kw, c in self.web.cookies if h == host],
                             [("red", None), ("blue", "seen=red")], host)


class BrowserEndsWithKorvan(E2eCase):
    """kill -9 of korvan during a page in the browser leaves no browser
    process and no temporary profile behind; the kept profile stays."""

    def test_kill_during_a_browser_page(self):
        self.web.param_text = k.param_page([("Alpha", ALPHA, 1)])
        self.web.hang_hosts = {ALPHA}
        self.folder.write_workbook([("site-a.test", [k.HEADER + ["red"]])])
        for keep in ("1", "0"):
            self.folder.write_ini(common={"浏览器资料": keep},
                                  engines={"Alpha": {"启用": "site-a.test"}})
            run = self.start()
            run.wait_line("正在获取 【Alpha】 搜索关键字 【red】 的第 【1】 页的内容...")
            while len(self.web.keyword_requests(ALPHA)) < len(self.runs):  # the browser asked
                self.assertLess(time.monotonic(), run.deadline, run.output())
                time.sleep(0.05)
            kept = os.path.join(self.folder.dir, "浏览器资料", "Alpha")
            marks = [kept] if keep == "1" else []
            _, groups = browser_processes(run.proc.pid, marks)
            self.assertTrue(groups, "no browser runs for korvan")
            self.assertEqual(len(profiles_of(run.proc.pid)), 0 if keep == "1" else 1)
            run.proc.kill()
            run.finish()
            self.assertEqual(browser_leftovers(run.proc.pid, groups, marks), [])
            self.assertTrue(os.path.isdir(kept))


class ScriptRequiredRefusal(E2eCase):
    """Google's page for a client it suspects (no result, a refresh to its
    address for browsers without scripts), which the browser never finishes
    loading, fails its keyword within seconds with a reason of its own, in
    the browser as by the plain client; three in a row stop the engine."""

    def test_refusal_in_seconds_that_stops_the_engine(self):
        signs = ["脚本页面=/httpservice/retry/enablejs"]
        self.web.param_text = k.param_page([("Alpha", ALPHA, 1, signs), ("Beta", BETA, 0, signs)])
        self.web.script_required_hosts = {ALPHA, BETA}
        self.folder.write_workbook([("site-a.test", [k.HEADER + ["k1", "k2", "k3", "k4"]])])
        self.folder.write_ini(common={"暂停时间": "0"}, engines={
            "Alpha": {"启用": "site-a.test"}, "Beta": {"启用": "site-a.test"}})
        run = self.start()
        self.choose(run, b"1")
        started = time.monotonic()
        self.assertEqual(run.finish(), 0)
        # Three pages in the browser took 30 s each before.
        self.assertLess(time.monotonic() - started, 40)
        for name, host in (("Alpha", ALPHA), ("Beta", BETA)):
            self.assertIn("原因：搜索引擎给出了要求运行脚本、没有结果的页面 【%s】 ，这是它对待被怀疑"
                          "是机器人的访问者的做法（不用浏览器时总是如此）..." % host, run.lines)
            self.assertIn("搜索引擎 【%s】 连续 【3】 次拒绝访问或要求验证，本次查询不再使用它..."
                          % name, run.lines)
            self.assertEqual(sorted(set(self.web.keyword_requests(host))), ["k1", "k2", "k3"])
        self.assertEqual(self.folder.read_workbook()["site-a.test"][1:], [
            [DAY, TIME, "Alpha"], [DAY, TIME, "Beta"]])
        self.assertEqual(browser_leftovers(run.proc.pid), [])


class KeptBrowserProfile(E2eCase):
    """An engine's browser keeps its profile beside the executable from one
    execution to the next, with the cookies the engine set; with
    浏览器资料=0 every execution starts on a new one. Verification pages in
    the browser bring the advice of a longer pause."""

    def test_cookie_of_one_run_is_sent_in_the_next(self):
        self.web.param_text = k.param_page([("Alpha", ALPHA, 1)])
        self.web.cookie_hosts = {ALPHA}
        for keep in ("1", "1", "0"):
            self.web.verifying = {ALPHA} if keep == "0" else set()
            self.folder.write_workbook([("site-a.test", [k.HEADER + ["red"]])])
            self.folder.write_ini(common={"暂停时间": "0", "浏览器资料": keep},
                                  engines={"Alpha": {"启用": "site-a.test"}})
            run = self.start()
            self.choose(run, b"1")
            self.assertEqual(run.finish(), 0)
        self.assertEqual([c for h, kw, c in self.web.cookies],
                         [None, "seen=red", None])
        self.assertIn("使用浏览器的搜索引擎 【Alpha】 遇到了验证页面，请在 配置.ini 中它的一节把 "
                      "暂停时间 加大到几十秒（如 暂停时间=30000），像人一样慢慢查询...", run.lines)
        self.assertTrue(os.path.isdir(os.path.join(self.folder.dir, "浏览器资料", "Alpha")))


class SearchServices(E2eCase):
    """Engines answered by a SearXNG (two instances, one of which reports
    Baidu unresponsive) and by DataForSEO (Baidu on phones in a city, ads
    before the organic results; Google with a wrong password; Bing on an
    account without money): ranks from the services' organic results, each
    refusal named once, the cost line, and no secret anywhere."""

    PASSWORD = "p@ss,w0rd-secret"

    def setUp(self):
        super().setUp()
        self.web.param_text = k.param_page([("百度", "baidu.korvan.test"),
                                            ("谷歌", "google.korvan.test"),
                                            ("必应", "bing.korvan.test")])
        self.sx = [services.SearxngStandin(), services.SearxngStandin()]
        self.dfs = services.DataForSeoStandin(login="team@example.com", password=self.PASSWORD)
        self.dfs.locations["Shanghai,China"] = 1001000
        self.poor = services.DataForSeoStandin(login="team@example.com", password=self.PASSWORD,
                                               balance=0.0)
        self.dfs.placements[("baidu", "red")] = {"site-a.test": [2, 7]}
        self.dfs.placements[("baidu", "blue")] = {"site-a.test": [25]}
        for sx in self.sx:
            sx.placements[("baidu", "red")] = {"site-a.test": [4, 12]}
        self.sx[0].unresponsive["baidu"] = "CAPTCHA"

    def tearDown(self):
        for service in self.sx + [self.dfs, self.poor]:
            service.close()
        super().tearDown()

    def test_ranks_refusals_cost_and_no_secret(self):
        self.folder.write_workbook([("site-a.test", [k.HEADER + ["red", "blue-1-20"]])])
        account = {"服务账号": "team@example.com", "服务密码": self.PASSWORD}
        self.folder.write_ini(common={"暂停时间": "0", "查询条数": "20"}, engines={
            "百度": {"启用": "site-a.test", "服务": "SearXNG",
                   "服务地址": self.sx[0].url().replace("//", "//team:sx-secret@") + "/," +
                   self.sx[1].url()},
            "百度手机": {"引擎": "百度", "启用": "site-a.test", "服务": "DataForSEO",
                     "服务地址": self.dfs.url(), "设备": "手机", "地区": "Shanghai,China", **account},
            "谷歌": {"启用": "site-a.test", "服务": "dataforseo", "服务地址": self.dfs.url(),
                   "服务账号": "team@example.com", "服务密码": "wrong", "地区": "United States"},
            "必应": {"启用": "site-a.test", "服务": "DataForSEO", "服务地址": self.poor.url(),
                   "地区": "United States", **account},
            "百度电脑": {"引擎": "百度", "启用": "site-a.test", "设备": "手机"},
            "搜狗": {"启用": "site-a.test", "服务": "SearXNG", "服务地址": self.sx[1].url()},
            "通知": {"网址": "http://oapi.dingtalk.com/robot/send?access_token=t"},
        })
        run = self.start(extra_env={"no_proxy": "127.0.0.1"})
        self.choose(run, b"1")
        self.assertEqual(run.finish(), 0)
        out = run.output()

        rows = {row[2]: row[3:] for row in self.folder.read_workbook()["site-a.test"][1:]}
        # SearXNG: positions on each page, the instance that reports Baidu
        # unresponsive rests and the other answers; "blue" stops at its page.
        self.assertEqual(rows["百度"], ["4,12", "?"])
        # DataForSEO: organic rank_group (the ad naming the site takes none).
        self.assertEqual(rows["百度手机"], ["2,7", "?"])
        self.assertFalse(any(rows["谷歌"]) or any(rows["必应"]))
        self.assertNotIn("百度电脑", rows)
        self.assertIn("原因：搜索服务报告搜索引擎没有应答 【CAPTCHA】 （验证码、超时或请求太多），"
                      "这个实例暂停使用...（搜索服务 【%s】 ）"
                      % self.sx[0].url().replace("//", "//***@"), out)
        self.assertEqual(len([r for r in self.sx[0].requests]), 1)
        posted = [t["task"] for t in self.dfs.tasks.values() if t["se"] == "baidu"]
        self.assertEqual(sorted((t["keyword"], t["depth"]) for t in posted), [("blue", 20), ("red", 20)])
        self.assertTrue(all(t["device"] == "mobile" and t["location_name"] == "Shanghai,China"
                            for t in posted))
        # A refused login or account stops the engine after its first answer.
        self.assertEqual(out.count("拒绝了 【谷歌】 的 服务账号 或 服务密码"), 1)
        self.assertEqual(len([r for r in self.dfs.requests if "/google/" in r["path"]]), 1)
        self.assertEqual(out.count("拒绝了 【必应】 的查询，账户余额不足或没有权限"), 1)
        self.assertIn("其中 【2】 处：搜索服务拒绝了 服务账号 或 服务密码，没有查询", out)
        self.assertIn("设置 【[百度电脑]】 的 设备=手机 需要搜索服务", out)
        self.assertIn("设置 【[搜狗]】 不是运行参数中的搜索引擎，这一节没有使用", out)
        self.assertIn("搜索服务 【SearXNG】 （百度）：请求 【5】 次，失败 【1】 次...", out)
        cost_line = ("搜索服务 【DataForSEO】 （谷歌、必应、百度手机）：任务 【2】 个，失败 【2】 个，"
                     "请求 【6】 次，费用 【$%.4f】 ..." % self.dfs.total_cost)
        self.assertIn(cost_line, out)
        ((_, _, body),) = self.web.hooks
        self.assertIn(cost_line, body["text"]["content"])
        with open(os.path.join(self.folder.dir, "关键字-历史.csv"), encoding="utf-8-sig") as f:
            history = f.read()
        self.assertIn(",百度手机,red,2,2,7,找到", history.replace('"', ""))
        # The password went to the service in the Authorization header only.
        auth = [r["headers"].get("Authorization") for r in self.dfs.requests if "/baidu/" in r["path"]]
        self.assertEqual(set(auth), {"Basic " + base64.b64encode(
            ("team@example.com:" + self.PASSWORD).encode()).decode()})
        for name in os.listdir(self.folder.dir):
            path = os.path.join(self.folder.dir, name)
            if os.path.isfile(path) and name not in (os.path.basename(self.folder.exe), "配置.ini"):
                self.assertNotIn(self.PASSWORD.encode(), k.read_bytes(path), name)
                self.assertNotIn(b"sx-secret", k.read_bytes(path), name)
        for secret in (self.PASSWORD, "sx-secret"):
            self.assertNotIn(secret, out + json.dumps(body, ensure_ascii=False))

    def test_searxng_without_json(self):
        self.sx[1].close()
        self.sx[1] = services.SearxngStandin(json_enabled=False)
        self.folder.write_workbook([("site-a.test", [k.HEADER + ["red", "blue"]])])
        self.folder.write_ini(common={"暂停时间": "0"}, engines={
            "百度": {"启用": "site-a.test", "服务": "SearXNG", "服务地址": self.sx[1].url()}})
        run = self.start(extra_env={"no_proxy": "127.0.0.1"})
        self.choose(run, b"1")
        self.assertEqual(run.finish(), 0)
        out = run.output()
        self.assertEqual(out.count("原因：SearXNG 实例不接受 JSON 格式（HTTP 403），请在它的 settings.yml"), 1)
        self.assertIn("搜索服务 【SearXNG】 的实例都无法使用，本次查询不再使用 【百度】 ...", out)
        self.assertIn("其中 【2】 处：SearXNG 实例不接受 JSON 格式", out)
        self.assertEqual(len(self.sx[1].requests), 1)


class AnswerServices(E2eCase):
    """Perplexity (asked three times a keyword) and 百度AI搜索 as engines of
    their own: the site's place among each answer's sources, "?" and "-",
    429 and 503 failing their keyword only, a wrong key stopping its engine
    with one line, the figures lines with Perplexity's cost, and no key in
    any line or file."""

    KEY, BAIDU_KEY = "pplx-e2e-key-7f3a", "bce-v3/ALTAK-e2e/9c1d"

    def setUp(self):
        super().setUp()
        self.web.param_text = k.param_page([("百度", "baidu.korvan.test")])
        self.pplx = answers.PerplexityStandin(self.KEY)
        self.baidu = answers.BaiduAiSearchStandin(self.BAIDU_KEY)
        site, other = "https://www.site-a.test/", "https://other.test/"
        self.pplx.answers = {"红茶": [[other + "1", site + "tea"], [other + "2"],
                                      [other, other + "3", site + "x"]],
                             "绿茶": [[other]], "白茶": [[]]}
        self.pplx.statuses = {"黑茶": [429]}
        self.baidu.answers = {"红茶": [[site]], "白茶": [[other, site + "a", other, site + "b"]],
                              "黑茶": [[]]}
        self.baidu.statuses = {"绿茶": [503]}

    def tearDown(self):
        self.pplx.close()
        self.baidu.close()
        super().tearDown()

    def test_places_refusals_asks_cost_and_no_key(self):
        self.folder.write_workbook([("site-a.test", [k.HEADER + ["红茶", "绿茶", "白茶", "黑茶-1-20"]])])
        self.folder.write_ini(common={"暂停时间": "0"}, engines={
            "Perplexity": {"启用": "site-a.test", "服务": "Perplexity", "服务地址": self.pplx.url(),
                           "服务密码": self.KEY, "次数": "3"},
            "百度AI搜索": {"启用": "site-a.test", "服务": "百度AI搜索", "服务地址": self.baidu.url() + "/",
                        "服务密码": self.BAIDU_KEY},
            "旧钥匙": {"启用": "site-a.test", "服务": "Perplexity", "服务地址": self.pplx.url(),
                    "服务密码": "pplx-old"},
        })
        run = self.start(extra_env={"no_proxy": "127.0.0.1"})
        self.choose(run, b"1")
        self.assertEqual(run.finish(), 0)
        out = run.output()

        rows = {row[2]: (row[3:] + [""] * 4)[:4]
                for row in self.folder.read_workbook()["site-a.test"][1:]}
        self.assertEqual(rows["Perplexity"], ["2", "?", "-", ""])
        self.assertEqual(rows["百度AI搜索"], ["1", "", "2,4", "-"])
        self.assertFalse(any(rows["旧钥匙"]))
        # 次数=3: each keyword three times, 黑茶 once (its 429 fails it); the
        # wrong key is refused before any question.
        self.assertEqual(self.pplx.asked, {"红茶": 3, "绿茶": 3, "白茶": 3, "黑茶": 1})
        sent = [json.loads(r["body"]) for r in self.baidu.requests]
        self.assertEqual(sorted(b["messages"][0]["content"] for b in sent), ["白茶", "红茶", "绿茶", "黑茶"])
        self.assertTrue(all(b["search_source"] == "baidu_search_v2" and b["stream"] is False
                            for b in sent))
        self.assertEqual(out.count("拒绝了 【旧钥匙】 的 服务密码"), 1)
        self.assertIn("其中 【4】 处：答案服务拒绝了 服务密码（API key）", out)
        self.assertIn("原因：搜索服务限制本机的访问频率 【HTTP 429：RateLimit：too many requests】", out)
        self.assertIn("原因：答案服务出错 【HTTP 503】 ，这次没有回答", out)
        self.assertIn("答案服务 【Perplexity】 （Perplexity、旧钥匙）：请求 【11】 次，失败 【2】 次，"
                      "费用 【$%.4f】 ..." % (9 * self.pplx.cost), out)
        self.assertIn("答案服务 【百度AI搜索】 （百度AI搜索）：请求 【4】 次，失败 【1】 次...", out)
        auth = {r["headers"].get("Authorization") for r in self.baidu.requests}
        self.assertEqual(auth, {"Bearer " + self.BAIDU_KEY})
        for name in os.listdir(self.folder.dir):
            path = os.path.join(self.folder.dir, name)
            if os.path.isfile(path) and name not in (os.path.basename(self.folder.exe), "配置.ini"):
                for key in (self.KEY, self.BAIDU_KEY, "pplx-old"):
                    self.assertNotIn(key.encode(), k.read_bytes(path), name)
        for key in (self.KEY, self.BAIDU_KEY, "pplx-old"):
            self.assertNotIn(key, out)


class DataForSeoTasksKept(E2eCase):
    """The tasks a run posted to DataForSEO (and paid for) outlive the run
    when Ctrl+C ends it: their ids wait in 关键字-DataForSEO任务.json beside
    the workbook, and the next run collects them instead of posting again;
    the file goes once the workbook holds their answers."""

    def test_ctrl_c_after_posting_then_collected_without_posting(self):
        self.web.param_text = k.param_page([("百度", "baidu.korvan.test")])
        dfs = services.DataForSeoStandin(login="team@example.com", password="pw")
        self.addCleanup(dfs.close)
        dfs.placements[("baidu", "red")] = {"site-a.test": [2, 7]}
        dfs.ready_after_s = 3600
        self.folder.write_workbook([("site-a.test", [k.HEADER + ["red", "blue"]])])
        self.folder.write_ini(common={"暂停时间": "0"}, engines={"百度": {
            "启用": "site-a.test", "服务": "DataForSEO", "服务地址": dfs.url(),
            "服务账号": "team@example.com", "服务密码": "pw"}})
        kept = os.path.join(self.folder.dir, "关键字-DataForSEO任务.json")
        run = self.start(extra_env={"no_proxy": "127.0.0.1"})
        run.wait_line("提交 【百度】 的 【2】 个关键字...")
        while not os.path.exists(kept) and time.monotonic() < run.deadline:
            time.sleep(0.05)
        os.kill(run.proc.pid, signal.SIGINT)
        self.assertEqual(run.finish(), -signal.SIGINT)
        with open(kept, encoding="utf-8") as f:
            tasks = json.load(f)["tasks"]
        self.assertEqual({t["id"] for t in tasks}, set(dfs.tasks))
        self.assertEqual(sorted((t["keyword"], t["day"], t["depth"]) for t in tasks),
                         [("blue", DAY, 10), ("red", DAY, 10)])

        dfs.ready_after_s = 0
        run = self.start(extra_env={"no_proxy": "127.0.0.1"})
        self.choose(run, b"1")
        self.assertEqual(run.finish(), 0)
        self.assertIn("正在收取上次提交到搜索服务 【DataForSEO】 的 【百度】 的 【2】 个任务，"
                      "它们不再重新提交...", run.output())
        posts = [r for r in dfs.requests if r["path"].endswith("/task_post")]
        self.assertEqual(len(posts), 1)
        self.assertEqual(len(dfs.tasks), 2)
        rows = self.folder.read_workbook()["site-a.test"]
        self.assertEqual(rows[1][2:], ["百度", "2,7", "?"])
        self.assertFalse(os.path.exists(kept))


class DataForSeoAiOverview(E2eCase):
    """Google through DataForSEO with AI回答=1: tasks ask for the AI Overview
    and are collected from the advanced result; the 谷歌AI row holds the
    site's places among the overview's references, "?" and "-", nothing for
    a failed task (nor the organic row), which choice 2 fills in both rows;
    the history keeps the cited address; the password is nowhere."""

    PASSWORD = "dfs-Ai,pass-9f2e"

    def test_places_failed_task_history_and_no_secret(self):
        self.web.param_text = k.param_page([("谷歌", "google.korvan.test")])
        dfs = services.DataForSeoStandin(login="team@example.com", password=self.PASSWORD)
        self.addCleanup(dfs.close)
        site, other = "https://www.site-a.test/", "https://other.test/"
        dfs.placements = {("google", "红茶"): {"www.site-a.test": [3]},
                          ("google", "绿茶"): {"www.site-a.test": [1]},
                          ("google", "黑茶"): {"www.site-a.test": [6]}}
        dfs.overviews = {("google", "红茶"): [other + "1", site + "tea", other + "2", site + "b"],
                         ("google", "绿茶"): [other + "1", other + "2"],
                         ("google", "黑茶"): [site + "black"]}
        dfs.failing = {"黑茶"}
        self.folder.write_workbook([("site-a.test", [k.HEADER + ["红茶", "绿茶", "白茶", "黑茶"]])])
        self.folder.write_ini(common={"暂停时间": "0"}, engines={"谷歌": {
            "启用": "site-a.test", "服务": "DataForSEO", "服务地址": dfs.url(), "地区": "United States",
            "服务账号": "team@example.com", "服务密码": self.PASSWORD, "AI回答": "1"}})
        run = self.start(extra_env={"no_proxy": "127.0.0.1"})
        run.wait_menu()
        rows = {row[2]: (row[3:] + [""] * 4)[:4] for row in self.folder.read_workbook()["site-a.test"][1:]}
        self.assertEqual(rows, {"谷歌": ["3", "1", "?", ""], "谷歌AI": ["2,4", "?", "-", ""]})
        posts = [t for r in dfs.requests if r["path"].endswith("/task_post") for t in r["body"]]
        self.assertEqual(sorted(t["keyword"] for t in posts), ["白茶", "红茶", "绿茶", "黑茶"])
        self.assertTrue(all(t["load_async_ai_overview"] is True for t in posts), posts)
        gets = [r["path"] for r in dfs.requests if "/task_get/" in r["path"]]
        self.assertEqual(len(gets), 4)
        self.assertTrue(all("/google/organic/task_get/advanced/" in g for g in gets), gets)
        out = run.output()
        self.assertIn("在 【谷歌AI】 关键词 【红茶】 的AI概览中， 【site-a.test】 是第 【2,4】 个引用来源"
                      "（共 【4】 个）...", out)
        self.assertIn(" 【谷歌AI】 关键词 【白茶】 的搜索结果中没有AI概览...", out)
        self.assertIn("共有 【1】 处关键字查询失败...", out)
        self.assertRegex(out, r"搜索服务 【DataForSEO】 （谷歌）：任务 【4】 个，失败 【1】 个，请求 【\d+】 次，"
                              r"费用 【\$%.4f】 \.\.\." % (4 * (0.0006 + services.AI_OVERVIEW_SURCHARGE)))

        # Choice 2 asks again for the failed keyword only; both rows get it.
        dfs.failing = set()
        before = len(dfs.tasks)
        run.send(b"2")
        run.wait_menu()
        self.assertEqual([t["keyword"] for t in list(dfs.tasks.values())[before:]], ["黑茶"])
        run.send(b"1")
        self.assertEqual(run.finish(), 0)
        out = run.output()
        book = self.folder.read_workbook()["site-a.test"]
        self.assertEqual([row[2:] for row in book[1:]],
                         [["谷歌", "3", "1", "?", "6"], ["谷歌AI", "2,4", "?", "-", "1"]])

        with open(os.path.join(self.folder.dir, "关键字-历史.csv"), encoding="utf-8-sig", newline="") as f:
            history = list(csv.reader(f))
        self.assertEqual(history[0][-1], "网址")
        cells = {(line[3], line[4]): (line[6], line[-1]) for line in history[1:]}
        self.assertEqual(cells[("谷歌AI", "红茶")], ("2,4", site + "tea"))
        self.assertEqual(cells[("谷歌AI", "黑茶")], ("1", site + "black"))
        self.assertEqual(cells[("谷歌", "红茶")], ("3", site + "p3"))
        self.assertEqual(cells[("谷歌AI", "绿茶")], ("?", ""))
        self.assertEqual(cells[("谷歌AI", "白茶")], ("'-", ""))  # guarded: no formula

        self.assertNotIn(self.PASSWORD, out)
        for top, _, names in os.walk(self.folder.dir):
            for name in names:
                path = os.path.join(top, name)
                if path not in (self.folder.exe, os.path.join(self.folder.dir, "配置.ini")):
                    self.assertNotIn(self.PASSWORD.encode(), k.read_bytes(path), path)


if __name__ == "__main__":
    KORVAN = os.path.abspath(sys.argv[1])
    k.use_program(KORVAN)
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
