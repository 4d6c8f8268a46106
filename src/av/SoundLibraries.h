// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ALSA and JACK write their complaints straight to the console (every
// PortAudio start on a machine without sound cards or a JACK server prints a
// block of them). They go to our log at debug level instead.

// Installs the handlers once; call before PortAudio starts.
void routeSoundLibraryMessages();
