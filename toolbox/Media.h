// Playing an audio stream from the network in a small player view (play or
// stop, volume, a status line) placed in a window.
//
// Only http and https addresses play. Where the machine has no media
// backend or no audio output, creating a player fails with
// kMediaUnavailableErr and MediaPlaybackUnavailableReason says why.
#pragma once

#include "toolbox/Status.h"
#include "toolbox/Windows.h"

#include <functional>
#include <string>
#include <vector>

namespace toolbox {

enum : OSStatus { kMediaUnavailableErr = -2003 };

struct MediaPlayerData;
using MediaPlayerRef = MediaPlayerData*;

enum class MediaState { Loading, Playing, Stopped, Failed };

// "" when streams can play here; otherwise the reason, in a sentence.
std::string MediaPlaybackUnavailableReason();

// A player view in the window at bounds (content coordinates) that starts
// playing url at once. paramErr for a window that does not exist or an
// address that is not http or https; kMediaUnavailableErr (see above).
OSStatus CreateMediaPlayer(WindowRef window, const Rect& bounds, const std::string& url, MediaPlayerRef* outPlayer);
// Stops the stream and removes the view.
void DisposeMediaPlayer(MediaPlayerRef player);
// Runs just before the player is disposed of (the stream still open).
void SetMediaPlayerDisposeProc(MediaPlayerRef player, std::function<void(MediaPlayerRef player)> proc);

void PlayMedia(MediaPlayerRef player);
// Nothing when it is stopped already.
void StopMedia(MediaPlayerRef player);
// 0 (silent) to 1.
void SetMediaVolume(MediaPlayerRef player, double volume);
double GetMediaVolume(MediaPlayerRef player);
MediaState GetMediaState(MediaPlayerRef player);
// The backend's last error text ("" when none).
std::string GetMediaError(MediaPlayerRef player);
std::string GetMediaURL(MediaPlayerRef player);
// Players that exist now.
int LiveMediaPlayerCount();

// Tests: a backend that plays nothing and writes every call to the log
// ("open <url>", "play <url>", "stop <url>", "close <url>"); null brings the
// real backend back.
void UseRecordingMediaBackend(std::vector<std::string>* log);

}  // namespace toolbox
