// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The enabled states of a set of controls, saved by one owner while it locks
// them and given back when it is done. Each owner keeps its own, so one
// owner's restore never brings back what another has locked meanwhile.

#include <QWidget>
#include <vector>

class SavedEnabledStates {
public:
    // Saves each control's state (replacing what was saved), then disables them all.
    void saveAndDisable(const std::vector<QWidget*>& controls) {
        saved_.clear();
        for (QWidget* w : controls) {
            saved_.push_back(w->isEnabled());
            w->setEnabled(false);
        }
        has_ = true;
    }
    // Gives each control its saved state; nothing when nothing was saved.
    void restore(const std::vector<QWidget*>& controls) {
        if (!has_ || saved_.size() != controls.size()) return;
        for (size_t i = 0; i < controls.size(); ++i) controls[i]->setEnabled(saved_[i]);
        has_ = false;
    }
    bool isSaved() const { return has_; }

private:
    std::vector<bool> saved_;
    bool has_ = false;
};
