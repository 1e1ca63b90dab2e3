// The settings of engines answered by a search service, and of engines made
// from another's definition, from the engines' sections of 配置.ini:
// "引擎" (a section named for no engine takes that engine's definition under
// its own name), "服务" (SearXNG or DataForSEO; absent: the engine's own
// pages), "服务地址", "服务账号", "服务密码", "设备" (电脑 or 手机) and
// "地区".
//
// Main thread only, before any worker starts. Never throws; a setting that
// cannot be used leaves its engine out (used for no sheet) with a line that
// says why, and the section is listed as unused. No line shows a password.
#pragma once

#include <string>
#include <vector>

#include "engines/engine.h"
#include "platform/sys/private_profile.h"

namespace korvan {

// A section of 配置.ini that no engine uses as written; the keywords of the
// sheets its "启用" names are not asked.
struct TUnusedSection {
  std::string Name;     // as written between the brackets (code page 936)
  std::string Enabled;  // its "启用", lower-cased
  std::string Line;     // the start-up line that says why and what to do
  // The section is an engine's own (by a name that differs in letter case
  // only, say): that engine is then used for no sheet either.
  bool OwnEngine = false;
};

// Appends an engine for every section that names no engine of `engines`
// but says "引擎=" one of them: that engine's definition under the
// section's name. A line, and an entry of `unused`, for every section it
// cannot use: a section without a name; one whose name an earlier section
// already has (letter case aside); one named for an engine that says
// "引擎=" another; one whose "引擎" names no engine; one of no engine that
// sets "启用" or "服务" without "引擎".
void AppendDerivedEngines(const PrivateProfile& ini, std::vector<TTheardParam>& engines,
                          std::vector<std::string>& lines, std::vector<TUnusedSection>& unused);

// Gives `engine` its search service, or none, from its section; an engine
// whose setting cannot be used gets an empty Enabled, a line and an entry
// of `unused`. An address without a host is refused, and so is an http://
// address that a login or password would go to in clear (DataForSEO's
// account, a user written into a SearXNG address), but for one of this
// computer.
// REQUIRES: the engine's other settings applied (its PauseTime, Timeout).
void ApplyServiceSetting(const PrivateProfile& ini, TTheardParam& engine, int rest_minutes,
                         std::vector<std::string>& lines, std::vector<TUnusedSection>& unused);

}  // namespace korvan
