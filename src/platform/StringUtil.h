// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <string>

// Integer value of a text the way the settings are read: leading blanks,
// an optional sign, then leading decimal digits; anything else gives 0.
long long integerValue(const QString& text);
long long integerValue(const std::string& text);

// Case-sensitive containment; an empty needle is never contained.
bool containsString(const QString& haystack, const QString& needle);
bool containsString(const std::string& haystack, const std::string& needle);

// The value of an environment variable, or `fallback` when unset or empty.
std::string envOr(const char* name, const std::string& fallback);
