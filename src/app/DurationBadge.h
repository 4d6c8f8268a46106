// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The elapsed-time badge a mode shows while it records: white time, centred
// in a dark rounded box.

class QLabel;

void styleDurationBadge(QLabel* label, int cornerRadius);
