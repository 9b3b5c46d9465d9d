// Streams on Qt Multimedia (QMediaPlayer with a QAudioOutput); the view is
// plain widgets, since a radio has no picture.
#include "toolbox/Media.h"

#include "toolbox/Application.h"
#include "toolbox/WindowsQt.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace toolbox {

namespace {

// When set, new players only log their calls and never touch Qt Multimedia. CreateMediaPlayer
// copies the pointer into each player, so a change here affects later players only. The log isn't
// owned and must outlive the players that hold it, since disposing one still writes to it.
std::vector<std::string>* sRecording = nullptr;

bool IsStreamAddress(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == "http" || scheme == "https") && !parsed.host().isEmpty();
}

}  // namespace

// Allocated by CreateMediaPlayer and deleted by DisposeMediaPlayer. Either `log` is set, or
// `player` and `output` are; code that uses the backend has to test `player` or `output` first.
struct MediaPlayerData {
    std::string url;
    std::vector<std::string>* log = nullptr;  // the recording backend's
    std::unique_ptr<QMediaPlayer> player;
    std::unique_ptr<QAudioOutput> output;
    // The window's content widget owns the view and may delete it before the player is disposed.
    // These pointers then turn null, which is why Show and DisposeMediaPlayer test them.
    QPointer<QWidget> view;
    QPointer<QPushButton> button;
    QPointer<QLabel> status;
    MediaState state = MediaState::Loading;
    std::string error;
    double volume = 0.8;
    std::function<void(MediaPlayerRef)> onDispose;

    void Record(const char* what)
    {
        if (log)
            log->push_back(std::string(what) + " " + url);
    }
    // Must follow each change of `state` or `error`, as the widgets don't watch them. Loading also
    // offers "Stop", so the user can give up on a slow connection.
    void Show()
    {
        if (button)
            button->setText(state == MediaState::Playing || state == MediaState::Loading ? "Stop" : "Play");
        if (!status)
            return;
        switch (state) {
        case MediaState::Loading: status->setText("Connecting…"); break;
        case MediaState::Playing: status->setText("Playing"); break;
        case MediaState::Stopped: status->setText("Stopped"); break;
        case MediaState::Failed: status->setText(QString::fromStdString("Cannot play: " + error)); break;
        }
    }
};

namespace {

// The players created and not yet disposed. IsLive looks a handle up here by address, without
// reading through it, so the public calls can turn away null and disposed handles.
std::vector<MediaPlayerData*>& Players()
{
    static std::vector<MediaPlayerData*> sPlayers;
    return sPlayers;
}

bool IsLive(MediaPlayerRef player)
{
    auto& players = Players();
    return player && std::find(players.begin(), players.end(), player) != players.end();
}

void BuildView(MediaPlayerRef p, QWidget* parent, const Rect& bounds)
{
    auto* view = new QWidget(parent);
    view->setObjectName("MediaPlayerView");
    view->setGeometry(bounds.left, bounds.top, bounds.width(), bounds.height());
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* button = new QPushButton(view);
    auto* volume = new QSlider(Qt::Horizontal, view);
    volume->setRange(0, 100);
    // Set before valueChanged is connected, so the starting position (0.8 gives 80) isn't reported
    // back as a user's change.
    volume->setValue(int(p->volume * 100));
    volume->setToolTip("Volume");
    auto* status = new QLabel(view);
    status->setTextFormat(Qt::PlainText);  // the stream's error text comes from outside
    status->setWordWrap(true);
    layout->addWidget(button);
    layout->addWidget(volume);
    layout->addWidget(status, 1);
    QObject::connect(button, &QPushButton::clicked, view, [p] {
        if (p->state == MediaState::Playing || p->state == MediaState::Loading)
            StopMedia(p);
        else
            PlayMedia(p);
    });
    QObject::connect(volume, &QSlider::valueChanged, view, [p](int value) { SetMediaVolume(p, value / 100.0); });
    p->view = view;
    p->button = button;
    p->status = status;
    view->show();
}

// The handlers capture `p` itself, so they have to be disconnected before it is deleted. Setting
// the source doesn't start playback; PlayMedia does.
void ConnectBackend(MediaPlayerRef p)
{
    p->player = std::make_unique<QMediaPlayer>();
    p->output = std::make_unique<QAudioOutput>();
    p->output->setVolume(float(p->volume));
    p->player->setAudioOutput(p->output.get());
    QObject::connect(p->player.get(), &QMediaPlayer::playbackStateChanged, p->player.get(),
                     [p](QMediaPlayer::PlaybackState state) {
                         if (state == QMediaPlayer::PlayingState)
                             p->state = MediaState::Playing;
                         else if (state == QMediaPlayer::StoppedState && p->state != MediaState::Failed)
                             p->state = MediaState::Stopped;
                         p->Show();
                     });
    QObject::connect(p->player.get(), &QMediaPlayer::errorOccurred, p->player.get(),
                     [p](QMediaPlayer::Error, const QString& text) {
                         p->state = MediaState::Failed;
                         p->error = text.isEmpty() ? "the stream could not be played" : text.toStdString();
                         p->Show();
                     });
    p->player->setSource(QUrl(QString::fromStdString(p->url)));
}

}  // namespace

// An empty string means that media can be played. With the recording backend this returns before
// Qt is asked, so no audio device is needed.
std::string MediaPlaybackUnavailableReason()
{
    if (sRecording)
        return {};
    InitApplication();
    if (QMediaDevices::audioOutputs().isEmpty())
        return "This computer has no audio output.";
    QMediaPlayer probe;
    if (!probe.isAvailable())
        return "No media backend is installed (Qt Multimedia with GStreamer).";
    return {};
}

OSStatus CreateMediaPlayer(WindowRef window, const Rect& bounds, const std::string& url, MediaPlayerRef* outPlayer)
{
    if (!outPlayer)
        return paramErr;
    *outPlayer = nullptr;
    QWidget* parent = WindowContentWidget(window);
    if (!parent || !IsStreamAddress(url))
        return paramErr;
    if (!MediaPlaybackUnavailableReason().empty())
        return kMediaUnavailableErr;
    auto* p = new MediaPlayerData;
    p->url = url;
    p->log = sRecording;
    BuildView(p, parent, bounds);
    // Has to come before PlayMedia, which ignores players that aren't listed. A recording player
    // logs "open" and then "play", each followed by the address.
    Players().push_back(p);
    p->Record("open");
    if (!p->log)
        ConnectBackend(p);
    PlayMedia(p);
    *outPlayer = p;
    return noErr;
}

void DisposeMediaPlayer(MediaPlayerRef p)
{
    if (!IsLive(p))
        return;
    // Runs while the player is still listed, so the callback can read its state, volume and
    // address. It is called from a local, so setting another callback meanwhile can't destroy the
    // one running.
    if (auto proc = std::move(p->onDispose))
        proc(p);
    // Must precede the removal from the list, or StopMedia would ignore the player. A playing one
    // logs "stop" then "close", an already stopped one just "close".
    StopMedia(p);
    p->Record("close");
    auto& players = Players();
    players.erase(std::remove(players.begin(), players.end(), p), players.end());
    // Keeps signals sent while the backend is torn down from reaching handlers that use `p`.
    if (p->player)
        p->player->disconnect();
    if (p->view)
        p->view->deleteLater();  // we may be inside one of its clicks
    delete p;
}

void PlayMedia(MediaPlayerRef p)
{
    if (!IsLive(p))
        return;
    p->Record("play");
    p->error.clear();
    // With a backend the state stays Loading until Qt reports playback; a recording player has no
    // signals to wait for and counts as playing at once.
    if (p->player) {
        p->state = MediaState::Loading;
        p->player->play();
    } else {
        p->state = MediaState::Playing;
    }
    p->Show();
}

void SetMediaPlayerDisposeProc(MediaPlayerRef p, std::function<void(MediaPlayerRef)> proc)
{
    if (IsLive(p))
        p->onDispose = std::move(proc);
}

void StopMedia(MediaPlayerRef p)
{
    if (!IsLive(p) || p->state == MediaState::Stopped)
        return;
    p->Record("stop");
    if (p->player)
        p->player->stop();
    // Sets the state directly because a recording player gets no signal, and neither does a
    // backend that hadn't begun playing. Failed is kept so its message stays visible.
    if (p->state != MediaState::Failed)
        p->state = MediaState::Stopped;
    p->Show();
}

void SetMediaVolume(MediaPlayerRef p, double volume)
{
    if (!IsLive(p))
        return;
    // Out-of-range values are clamped, so 1.7 becomes 1.0. The value is stored even without an
    // output, so GetMediaVolume works for recording players too.
    p->volume = std::clamp(volume, 0.0, 1.0);
    if (p->output)
        p->output->setVolume(float(p->volume));
}

double GetMediaVolume(MediaPlayerRef p)
{
    return IsLive(p) ? p->volume : 0.0;
}

MediaState GetMediaState(MediaPlayerRef p)
{
    return IsLive(p) ? p->state : MediaState::Stopped;
}

std::string GetMediaError(MediaPlayerRef p)
{
    return IsLive(p) ? p->error : std::string();
}

std::string GetMediaURL(MediaPlayerRef p)
{
    return IsLive(p) ? p->url : std::string();
}

int LiveMediaPlayerCount()
{
    // Stopped and failed players count until they are disposed.
    return int(Players().size());
}

void UseRecordingMediaBackend(std::vector<std::string>* log)
{
    // Null returns later players to Qt Multimedia.
    sRecording = log;
}

}  // namespace toolbox
