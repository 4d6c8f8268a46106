// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whiteboard's pages kept in the data folder while any of them is not
// exported, so that a logout, a kill or a power cut does not take them: each
// page picture as it is drawn, written in the background a page at a time,
// then the list naming them, each file complete before it is named. A kill at
// any moment leaves the last complete list. The copy goes when no page is
// left unexported (an export, or the pages left on purpose), and the next
// start offers it back.

#include <QImage>
#include <QString>
#include <memory>
#include <vector>

class MyWBPageObjs;
class QWidget;

// "<data folder>/Whiteboard".
QString keptWBPagesFolder();

// Main thread: the page list as it stands now is kept (the newest state wins
// over one not yet written); a list without unexported pages removes the copy.
void keepWBPages();
// The pages were left on purpose (the quit's "without saving"): the copy is
// removed and nothing is kept for the rest of this run.
void discardKeptWBPages();
// Waits until what was handed to the background is on disk.
void waitForKeptWBPages();

// The pages a copy holds, in order, with their pictures; empty when there is
// no complete copy. `selected` gets the page that was shown.
std::vector<std::shared_ptr<MyWBPageObjs>> readKeptWBPages(int64_t* selected = nullptr);

// At start: a copy left by an earlier run is offered back. Restore puts its
// pages into the page list (true); the other answer removes it.
bool offerKeptWBPages(QWidget* parent);

// Tests: the keeping starts again after a discard, as in a new run.
void resetWBPageKeeperForTesting();
