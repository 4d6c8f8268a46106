// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GlobalVar.h"

#include <opencv2/core.hpp>

#include "app/FindMyOutput.h"
#include "app/SettingsStore.h"

GlobalVar::GlobalVar() = default;

GlobalVar& GlobalVar::sharedInstance() {
    // Made once under the language's once-only guard and never freed.
    static GlobalVar* instance = [] {
        auto* g = new GlobalVar;
        g->setNConnectionType(-1);
        return g;
    }();
    return *instance;
}
