// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing all whiteboard pages, as one JPG file per page or one PDF document
// with a page per whiteboard page: the one routine behind the whiteboard's
// Save button, leaving the whiteboard and the quit-time question. Each page
// is written from its composite picture as it stands; a page is marked saved
// only once it is written. No JPG file is ever replaced: when a name of the
// export is taken, all its names move on together ("_2", "_3"... after the
// date-time, as for snapshots).

#include <QDateTime>
#include <QString>
#include <functional>

class QWidget;

enum class WBPageExportFormat { PDF = 0, JPG = 1 };

// How the JPG files number the pages: always three digits (the Save button),
// or as many digits as the page count needs (leaving and quitting).
enum class WBPageNaming { ThreeDigits, ByPageCount };

struct WBPageExportResult {
    bool ok = true;
    QString failedPath;  // the file that could not be written
    QString reason;
    int written = 0;     // pages marked saved
};

// True when some page of the list is unsaved; false for an empty list.
bool isNeedSaveAllPages();
int unsavedWBPageCount();

// The chosen path up to the first ".jpg" of its file name (case-sensitive);
// the whole path when the name holds none. The folder is never cut.
QString wbJpgBase(const QString& chosenPath);
// "base_dateTime_pNNN.jpg" for page `index` (from 0) of `count`.
QString wbPageFileName(const QString& base, const QString& dateTime, long long index, long long count,
                       WBPageNaming naming);
// The JPEG quality (0..100) of the snapshot quality setting: "2" 95, "1" 75, anything else 50.
int wbJpegQuality(const QString& qualitySetting);

// Writes every page of GlobalVar's page list to `chosenPath` in the format of
// the pop-up entry (1 JPG, any other PDF). One date-time for all files.
WBPageExportResult exportWBPages(const QString& chosenPath, int formatIndex, WBPageNaming naming);

// The clock of the export names; tests fix it (an empty function restores the real one).
void setWBPageExportClock(std::function<QDateTime()> clock);
QDateTime wbPageExportNow();

// Shows the modeless "Save All Pages As" panel (quitting: "Save All Page(s) As"
// with its hint line) with the "Output Format" pop-up, PDF first, then JPG,
// in the output folder.
// `answered` runs on the main thread: ok false for Cancel.
void beginSaveAllPagesPanel(QWidget* parent, bool quitting,
                            std::function<void(bool ok, const QString& path, int formatIndex)> answered);

// The alert after a failed export: it names the file that could not be written.
void showPageExportFailure(const WBPageExportResult& result, QWidget* parent);
