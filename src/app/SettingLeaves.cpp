// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SettingLeaves.h"

#include "app/GlobalVar.h"

// Builds the table of setting leaves once, on the first call, and answers lookups by scanning it
// from the front. The pointers handed out stay valid because the table is const and static.
const std::vector<SettingLeaf>& settingLeaves() {
    using G = GlobalVar;
    static const std::vector<SettingLeaf> rows = {
#include "app/SettingLeaves.inc"
    };
    return rows;
}

std::vector<const SettingLeaf*> settingLeavesOfGroup(const QString& group) {
    std::vector<const SettingLeaf*> out;
    for (const SettingLeaf& leaf : settingLeaves())
        if (leaf.group == group) out.push_back(&leaf);
    return out;
}

const SettingLeaf* findSettingLeaf(const QStringList& keyPath) {
    for (const SettingLeaf& leaf : settingLeaves())
        if (leaf.keyPath == keyPath) return &leaf;
    return nullptr;
}
