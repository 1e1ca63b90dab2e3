"""Independent writer of a keyword workbook with a known history, and an
independent reader of the rank report page, for the report tests.

usage: report_interop.py make-history PATH
       report_interop.py read-report PATH

make-history: an .xlsx (openpyxl) with the sheets "www.shop.com",
"www.tea.com" (a month of one keyword, the last query failed) and a sheet
whose name holds <, >, &, " and ' ; rows of the engines "百度" and "Google"
up to the run day 2026/12/08 (one date as a real date cell).
read-report: the page read with html.parser, one line per keyword and
engine, fields separated by tabs: "sheet", "engine", "keyword", the engine's
line of the keyword's chart as "svg:" and its path, then the engine's
cells' texts; the sites' glance rows as "glance" lines (with the
sheet), the movers' rows as "movers" lines, the failures as
"failure" lines, and "script"/"external" lines for any <script> element or
attribute that loads something from elsewhere.
"""
import datetime
import sys
from html.parser import HTMLParser

HEADER = ["日期", "时间", "搜索引擎", "手机壳", "蓝牙耳机-1-50", "充电器", "数据线-0-20", "耳机",
          "a<b&\"c'"]
ODD_SHEET = "<i>&\"x'.com"


def make_history(path):
    import openpyxl

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "www.shop.com"
    ws.append(HEADER)
    ws.append(["2025/01/01", "08:00:00", "百度", 9, "?", 9, 9, 1, None])  # before the period
    ws.append(["2026/12/05", "08:00:00", "百度", 5, "?", 3, "7,9", 2, None])
    ws.append(["2026/12/05", "08:00:00", "Google", 6, 30, None, None, None, None])
    ws.append(["2026/12/06", "08:00:00", "百度", "4", None, 3, None, 2, None])
    ws.append([datetime.datetime(2026, 12, 8), "08:00:00", "Google", 1, "?", None, None, None,
               None])
    ws["A6"].number_format = "yyyy/mm/dd"
    ws.append(["2026/12/08", "08:00:00", "百度", "8,20", 12, "?", 2, 2, 1])
    ws.append(["not a date", "", "百度", 1, 1, 1, 1, 1, 1])
    # A failed query on the run day: the last known rank, the changes over
    # 7 and 30 days from the nearest known values on or before those days.
    tea = wb.create_sheet("www.tea.com")
    tea.append(HEADER[:3] + ["红茶"])
    for day, rank in (("2026/11/01", 9), ("2026/11/08", 6), ("2026/12/01", "?"),
                      ("2026/12/07", 4), ("2026/12/08", None)):
        tea.append([day, "08:00:00", "百度", rank])
    odd = wb.create_sheet(ODD_SHEET)
    odd.append(HEADER[:4])
    odd.append(["2026/12/07", "08:00:00", "<b>引擎</b>", "<script>x</script>"])
    wb.save(path)


class ReportReader(HTMLParser):
    def __init__(self):
        super().__init__()
        self.lines = []
        self.heading = None  # "h2" or "h3" while inside one
        self.text = ""
        self.sheet = ""
        self.table = None
        self.row = None
        self.cell = None
        self.in_li = False
        self.paths = []  # of the chart cell being read
        self.spans = False  # the row starts a keyword's rows
        self.keyword = ""
        self.chart = []  # the current keyword's paths, one per engine
        self.engine_row = 0

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "script":
            self.lines.append("script")
        for name in ("src", "href", "srcset", "data", "action"):
            # A link within the page ("#...") loads nothing.
            if name in attrs and not (name == "href" and attrs[name].startswith("#")):
                self.lines.append("external\t%s=%s" % (name, attrs[name]))
        if tag == "h2":
            self.heading, self.text = tag, ""
        elif tag == "table":
            self.table = attrs.get("class", "")
        elif tag == "tr":
            self.row, self.spans = [], False
        elif tag in ("td", "th"):
            if self.row == [] and "rowspan" in attrs:
                self.spans = True
            self.cell, self.paths = "", []
        elif tag == "path" and self.cell is not None:
            self.paths.append(attrs.get("d", ""))
            self.cell = "svg:" + self.paths[0]
        elif tag == "li":
            self.in_li, self.text = True, ""

    def handle_endtag(self, tag):
        if tag == self.heading:
            self.sheet = self.text.strip()
            self.heading = None
        elif tag in ("td", "th") and self.row is not None:
            self.row.append(self.cell)
            if len(self.row) == 2 and self.spans:
                self.chart = self.paths
            self.cell = None
        elif tag == "tr":
            if self.row and self.cell is None and not self.row[0] == "关键字" \
                    and not self.row[0] == "工作表":
                if self.table == "movers":
                    self.lines.append("\t".join(["movers"] + self.row))
                elif self.table == "glance":
                    if self.row[0] != "搜索引擎":
                        self.lines.append("\t".join(["glance", self.sheet] + self.row))
                elif self.table == "ranks":
                    if self.spans:
                        self.keyword, self.engine_row = self.row[0], 0
                        self.row = self.row[2:]
                    else:
                        self.engine_row += 1
                    path = self.chart[self.engine_row] if self.engine_row < len(self.chart) \
                        else ""
                    self.lines.append("\t".join([self.sheet, self.row[0], self.keyword,
                                                 "svg:" + path] + self.row[1:]))
            self.row = None
        elif tag == "li":
            self.lines.append("failure\t" + self.text)
            self.in_li = False

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
        elif self.heading or self.in_li:
            self.text += data


def read_report(path):
    reader = ReportReader()
    with open(path, encoding="utf-8") as f:
        reader.feed(f.read())
    reader.close()
    sys.stdout.write("".join(line + "\n" for line in reader.lines))


def main():
    command, path = sys.argv[1], sys.argv[2]
    {"make-history": make_history, "read-report": read_report}[command](path)


if __name__ == "__main__":
    main()
