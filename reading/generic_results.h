// The generic reading of a result page: the organic results of any engine's
// page, in page order, each with the host it leads to, read without the
// engine's definition. It gives a second opinion on what a definition reads:
// a definition gone stale reads other blocks than the page's results.
//
// The page is walked once into a light tree of its elements (script, style,
// template, svg and the like skipped, unclosed elements closed the way
// browsers close them). A title is a heading (h1-h4, or role="heading") that
// holds a link or sits inside one, where the link leaves the engine, directly
// or through the engine's own redirect (/url?q=, /link?url=, /ck/a?...). A
// record is the highest ancestor of a title that holds no other title. Its
// host is the link's target, else an absolute address in an attribute of the
// record (mu, data-url), else the first host-shaped text after the title (the
// address line). Records marked as ads are left out, and so are records
// whose tag path no other record repeats.
//
// Pure and thread-safe; linear in the page size. Never throws except
// std::bad_alloc.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

struct TGenericRecord {
  std::string Host;       // lower-cased; empty when the record names none
  std::size_t Begin = 0;  // byte range of the record in the page
  std::size_t End = 0;
  // One of the records of the page's main list: those whose tag path leads
  // to the most different hosts. Cards of the engine's own (videos, posts,
  // news) repeat a tag path of their own.
  bool MainList = false;
  // Its title links straight into one of the engine's own sites (its
  // questions, encyclopaedia, books): a result to some engines, a card
  // that takes no rank to others.
  bool Own = false;
};

// The organic records of `page` (code page 936 or UTF-8, any letter case)
// in page order. Verification pages and pages without results give none.
// `address` is the address the page was asked at, which tells the engine's
// own sites (its domain) for TGenericRecord::Own.
std::vector<TGenericRecord> ReadGenericResults(std::string_view page,
                                               std::string_view address = {});

// Whether a form of the page, or an element's id or class, names a captcha,
// a challenge or a verification (captcha, challenge, verify, turnstile,
// geetest, seccode, antispider, 验证, 人机): with no result on it, a
// verification page of any engine.
bool MarksVerification(std::string_view page);

// The hosts of the records, in order (empty texts included); with
// `main_list` of the main list's records only, the engine's own left out:
// those a definition is to read.
std::vector<std::string> GenericHosts(const std::vector<TGenericRecord>& records,
                                      bool main_list = false);

// Where a record that GenericHosts(records, true) gives may stand among the
// page's results, from 0: Low counts the records before it that a definition
// is to read; High counts every record before it, the engine's own results
// (which some engines rank: 360's answers, its AI search laid out as a
// result) and those outside the main list (a first result with its site's
// links) as well.
struct TGenericPlace {
  int Low = 0;
  int High = 0;
};

// One place for each host of GenericHosts(records, true), in its order.
std::vector<TGenericPlace> GenericPlaces(const std::vector<TGenericRecord>& records);

}  // namespace korvan
