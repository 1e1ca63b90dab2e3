// The settings of engines answered by a search service, and of engines made
// from another's definition, from the engines' sections of 配置.ini:
// "引擎" (a section named for no engine takes that engine's definition under
// its own name), "服务" (SearXNG or DataForSEO; absent: the engine's own
// pages), "服务地址", "服务账号", "服务密码", "设备" (电脑 or 手机) and
// "地区".
//
// Main thread only, before any worker starts. Never throws; a setting that
// cannot be used leaves its engine out (used for no sheet) with a line that
// says why. No line shows a password.
#pragma once

#include <string>
#include <vector>

#include "engines/engine.h"
#include "platform/sys/private_profile.h"

namespace korvan {

// Appends an engine for every section that names no engine of `engines`
// but says "引擎=" one of them: that engine's definition under the
// section's name. Lines for sections whose "引擎" names no engine.
void AppendDerivedEngines(const PrivateProfile& ini, std::vector<TTheardParam>& engines,
                          std::vector<std::string>& lines);

// Gives `engine` its search service, or none, from its section; an engine
// whose setting cannot be used gets an empty Enabled and a line.
// REQUIRES: the engine's other settings applied (its PauseTime, Timeout).
void ApplyServiceSetting(const PrivateProfile& ini, TTheardParam& engine, int rest_minutes,
                         std::vector<std::string>& lines);

}  // namespace korvan
