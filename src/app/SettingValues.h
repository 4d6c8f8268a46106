// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings as the program uses them. The store and its GlobalVar mirrors
// keep every value as text: "1" or "0" for a switch, a decimal row of the
// setting's list for a choice. What such a text means is decided here and
// nowhere else; readers ask for the typed value. A prefix is text already and
// is read from its mirror. Safe from any thread, as the mirrors are.

#include <QString>

// A switch's text: on at the integer value 1 only.
bool switchIsOn(const QString& text);
// A choice's text: its integer value (leading decimal digits; 0 when none).
long long rowOf(const QString& text);

namespace setting {
// General
bool showsTooltips();
bool autoConnectsWifi();
// PIP
bool mergesPipIntoSnapshots();
long long pipMergePosition();  // PIPPos
// Snapshot
long long snapshotFormat();    // SnapshotFormat
long long snapshotQuality();   // SnapshotQuality
bool annotatesSnapshots();
long long snapshotNamedBy();   // FileNamedBy
// Recording
long long recordingContainer();  // VideoContainer
long long recordingQuality();
bool recordsMicrophone();
long long recordingNamedBy();
// StopMotion
long long stopMotionContainer();
long long stopMotionQuality();
long long stopMotionNamedBy();
// ExportLog
bool exportsLog();
// App
long long startConnectionType();  // ConnectionType
long long stopMotionFpsRow();
}  // namespace setting
