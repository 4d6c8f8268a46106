// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The elapsed-time badge a mode shows while it records: white time, centred
// in a dark rounded box; under it, while the recording leaves pictures out,
// the words that the computer cannot keep up.

class QLabel;
class QWidget;

void styleDurationBadge(QLabel* label, int cornerRadius);
// Shows or hides the notice under `badge`; it goes when the badge is hidden
// and follows it when it moves.
void showFallingBehind(QWidget* badge, bool behind);
