// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dialogs that wait for the user's answer (alerts, open and save panels).
//
// The dialog has no parent widget: no window that closes while it waits can
// delete it, so the caller owns it from start to end. It stands in front of
// the window it was asked over; when that window hides or goes away, in front
// of the nearest one still shown (a sheet's mode window). When another window
// opens while it waits (a sheet, a mode window), it comes in front of that one
// as its transient child, which that window's modality does not block; when
// another window takes the keyboard, the dialog takes it back.

class QDialog;
class QWidget;

// Main thread only. Shows `dialog` application-modal over `over`'s window (or
// the active window when `over` is null), waits until it is finished and
// returns its result code. The dialog is hidden, not deleted, afterwards.
int runDialogOver(QDialog& dialog, QWidget* over);
