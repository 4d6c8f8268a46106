// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whiteboard page on the canvas, read the one safe way: the shown index
// outlives the list (deleting the last page leaves it), so every reader
// checks it against the page count.

#include <memory>

#include "app/GlobalVar.h"
#include "app/MyWBPageObjs.h"

// The page at indexOfSelectedWBPage, or nullptr when there is none.
inline std::shared_ptr<MyWBPageObjs> shownWBPage() {
    auto& g = gv();
    return listAt(g.arrayWBPageObjs(), g.indexOfSelectedWBPage());
}
inline size_t wbPageCount() { return listCount(gv().arrayWBPageObjs()); }
