// Where a link of a result page leads: the real target of an address as a
// page gives it, through the engine's own redirects where their parameters
// carry the target (Google's "/url?q=", Bing's "/ck/a?u=a1..."), and the
// address of a result block (its real-address attributes first: Baidu's
// "mu", 360's "data-mdurl").
//
// Pure and thread-safe; each call is linear in the text it is given. Texts
// in any letter case; an address keeps the case the page gives it.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

// Undoes "&amp;" and percent escapes of an address.
std::string DecodeAddress(std::string_view text);

// The host of an absolute address ("//host/..." too), lower-cased; empty for
// a relative one and for a host without a dot.
std::string HostOf(std::string_view url);

// The path of an address without its host and query.
std::string_view PathOf(std::string_view url);

// Whether the path of `url` is one of the engines' redirects ("/url",
// "/link", "/ck/a", "/search/redirect", "/interstitial").
bool IsRedirectPath(std::string_view url);

// Of a redirect's address (an href as the page gives it): the first of its
// target parameters (q, url, u, target) whose value, decoded once (twice
// when once shows no host), is an absolute address with a host; empty when
// none is (an encrypted redirect).
std::string RedirectTarget(std::string_view href);

// The real target of a link's href: an absolute address as it is ("&amp;"
// undone, its percent escapes kept), a redirect's target; empty for a
// relative link that carries none.
std::string LinkTarget(std::string_view href);

// The value of attribute `name` (lower case) of the tag that `tag` begins
// with, up to its ">"; empty when it has none.
std::string_view AttributeValue(std::string_view tag, std::string_view name);

// Whether an attribute of that name holds a result's real address ("mu",
// "data-mdurl", "data-url", "data-landurl"; any letter case).
bool IsAddressAttribute(std::string_view name);

// The address of the result block `block` whose text holds the site
// `site_host`: the first real target, in the block's order, of its
// real-address attributes (mu, data-mdurl, data-url, data-landurl) and its
// links whose host holds the site's; else the first real-address attribute.
// Empty when the block gives none (its links are encrypted redirects).
std::string ResultAddress(std::string_view block, std::string_view site_host);

}  // namespace korvan
