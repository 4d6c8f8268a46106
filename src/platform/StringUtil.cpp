// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StringUtil.h"

#include <cstdlib>

// Reads a number from the front of a text and ignores what follows its digits: "12px" gives 12,
// "+-5" gives 0.
long long integerValue(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    long long v = 0;
    bool any = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        any = true;
        // Tested before multiplying, so v cannot overflow: at 922337203685477580 a next digit 7
        // still fits, while 8 returns the limit, which after a minus sign is the exact value.
        if (v > (9223372036854775807LL - (s[i] - '0')) / 10) return neg ? -9223372036854775807LL - 1 : 9223372036854775807LL;
        v = v * 10 + (s[i] - '0');
    }
    if (!any) return 0;
    return neg ? -v : v;
}

// Digits outside ASCII become multi-byte UTF-8 here, so they end the number.
long long integerValue(const QString& text) { return integerValue(text.toStdString()); }

bool containsString(const QString& haystack, const QString& needle) {
    // QString::contains() finds an empty needle in any text, hence the test first.
    return !needle.isEmpty() && haystack.contains(needle, Qt::CaseSensitive);
}

bool containsString(const std::string& haystack, const std::string& needle) {
    return !needle.empty() && haystack.find(needle) != std::string::npos;
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // Copied, so later changes to the environment do not reach the result.
    return (v && *v) ? std::string(v) : fallback;
}
