#!/usr/bin/python3
"""Keywords per minute of one engine answered three ways, by the korvan
executable against loopback stand-ins: the engine's own result pages (the
loopback web of the end-to-end tests), a SearXNG of 1 and of 3 instances
(each answer after --latency seconds, as a SearXNG waits for the engine it
asks), and DataForSEO's queue (tasks ready after --ready seconds). Every way
has the same pause between two requests to one address (--pause ms), as a
user sets it to stay under an engine's limits, and the same keywords, each
read to 20 results (2 pages). Prints per way the keywords, korvan's own time
for the run, keywords per minute, and the requests that reached each service.

Usage: service_bench.py KORVAN_EXE [--keywords N] [--pause MS] [--latency S] [--ready S]
Build target: cmake --build build --target service_bench
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import korvan_e2e as k  # noqa: E402
import service_standins as services  # noqa: E402

SITE = "site.test"
ENGINE = ("百度", "baidu.korvan.test")


def run(korvan, keywords, engine_keys, web):
    folder = k.RunFolder(korvan, "关键字.xlsx")  # .xls holds 256 columns
    try:
        folder.write_workbook([(SITE, [k.HEADER + ["kw%04d-1-20" % i for i in range(keywords)]])])
        folder.write_ini(common={"暂停时间": "0"}, engines={"百度": dict({"启用": SITE}, **engine_keys)})
        korvan_run = k.Korvan(folder, web, limit_s=3600, extra_env={"no_proxy": "127.0.0.1"})
        korvan_run.wait_menu()
        korvan_run.send(b"1")
        if korvan_run.finish() != 0:
            raise SystemExit(korvan_run.output()[-3000:])
        out = korvan_run.output()
        ms = int(re.search(r"共计耗时 【(\d+)】 毫秒", out).group(1))
        ranked = sum(1 for row in folder.read_workbook()[SITE][1:] for cell in row[3:] if cell)
        return ms, ranked
    finally:
        folder.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("korvan")
    parser.add_argument("--keywords", type=int, default=120)
    parser.add_argument("--pause", type=int, default=1000)
    parser.add_argument("--latency", type=float, default=0.8)
    parser.add_argument("--ready", type=float, default=2.0)
    args = parser.parse_args()
    korvan = os.path.abspath(args.korvan)
    k.use_program(korvan)
    web = k.LoopbackWeb()
    web.param_text = k.param_page([ENGINE])
    for i in range(args.keywords):
        web.hits[(ENGINE[1], "kw%04d" % i)] = {SITE: [1 + i % 20]}
    print("%d keywords, 20 results each, %d ms between two requests to one address, "
          "SearXNG answers after %g s" % (args.keywords, args.pause, args.latency))
    print("%-32s %9s %9s %12s %10s" % ("way", "answered", "seconds", "keywords/min", "requests"))

    def report(way, ms, ranked, requests):
        print("%-32s %9d %9.1f %12.0f %10d" % (way, ranked, ms / 1000, args.keywords * 60000 / ms, requests))

    ms, ranked = run(korvan, args.keywords, {"暂停时间": str(args.pause)}, web)
    report("own pages", ms, ranked, len([r for r in web.requests if r[1] is not None]))
    for count in (1, 3):
        instances = [services.SearxngStandin() for _ in range(count)]
        for sx in instances:
            sx.delay_s = args.latency
            for i in range(args.keywords):
                sx.placements[("baidu", "kw%04d" % i)] = {SITE: [1 + i % 20]}
        ms, ranked = run(korvan, args.keywords, {
            "服务": "SearXNG", "暂停时间": str(args.pause),
            "服务地址": ",".join(sx.url() for sx in instances)}, web)
        report("SearXNG, %d instance%s" % (count, "s" if count > 1 else ""), ms, ranked,
               sum(len(sx.requests) for sx in instances))
        for sx in instances:
            sx.close()
    dfs = services.DataForSeoStandin(login="bench", password="bench-secret")
    dfs.ready_after_s = args.ready
    for i in range(args.keywords):
        dfs.placements[("baidu", "kw%04d" % i)] = {SITE: [1 + i % 20]}
    ms, ranked = run(korvan, args.keywords, {
        "服务": "DataForSEO", "服务地址": dfs.url(), "服务账号": "bench",
        "服务密码": "bench-secret", "暂停时间": str(args.pause)}, web)
    report("DataForSEO, ready after %gs" % args.ready, ms, ranked, len(dfs.requests))
    print("DataForSEO cost of the run (stand-in prices): $%.4f" % dfs.total_cost)
    dfs.close()
    web.close()


if __name__ == "__main__":
    main()
