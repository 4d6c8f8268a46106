// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Camera and microphone access as the capture layer meets it. Linux has no
// consent prompt: access is what the device nodes allow this user.

enum class MediaType { Video, Audio };
enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

AuthorizationStatus authorizationStatusForMediaType(MediaType type);
// Answers at once on Linux; the handler runs on a worker thread, as the platform's does.
void requestAccessForMediaType(MediaType type, void (*handler)(bool granted) = nullptr);
// Tests set a status (nullptr clears it).
void setAuthorizationStatusOverride(MediaType type, const AuthorizationStatus* status);
