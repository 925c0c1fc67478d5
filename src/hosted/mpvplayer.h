#pragma once

#include "hosted/mediaplayer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

struct mpv_handle;
struct MpvLibrary;
struct mpv_event;

// Tunvale's player on libmpv, audio only. Lives on the user-interface thread;
// libmpv's wakeup callback only queues a drain onto that thread, and every
// signal is emitted from there, at the end of a drain, never inside a libmpv
// call. Commands are sent asynchronously; what the player does is read from
// libmpv's events and observed properties.
//
// States: stopped (1) without a medium, after stop(), after the end of the
// medium (endOfMedia(): libmpv's end of file for the medium, however long
// libmpv thought it was) and after a failure; transitioning (9) from opening
// an address until libmpv has loaded it; buffering (6) from then until playback first runs,
// while a seek settles and while libmpv waits for its cache; paused (2) while
// paused and loaded; playing (3) otherwise. Ready (10) does not occur.
//
// A load that fails because libmpv cannot open the sound output (no device,
// no sound server) raises outputError() instead of mediaError(): the address
// is not at fault. libmpv loads the file before it opens the output, so
// mediaChange() comes first.
//
// The address stays in url() after the end of the medium and after a failure,
// so play() opens it again from the beginning; close() and setUrl("") drop it.
//
// Volume: the 0 to 100 of the volume bar is handed to libmpv's volume as it
// is. libmpv scales the amplitude by the cube of volume/100 (50 gives 1/8),
// a curve close to how loudness is heard, so equal steps of the bar sound
// like equal steps; 100 is the medium's own level and nothing is amplified.
class MpvPlayer final : public MediaPlayer
{
    Q_OBJECT
public:
    // Extra libmpv options, "name=value" pairs separated by commas (see
    // MpvRules::parseOptions), read by the constructor without arguments.
    static constexpr const char *OptionsVariable = "TUNVALE_MPV_OPTIONS";

    // libmpv (see MpvLibrary) starts with Tunvale's options and then those of
    // OptionsVariable, on the first call that needs it: a command, or
    // isAvailable() and startError(), or once prepare() has loaded it. Until
    // then reading calls answer for a player with no medium and the volume
    // is kept for it (and handed to libmpv when it starts).
    explicit MpvPlayer(QObject *parent = nullptr);
    // As above, with the given options; the environment is not read. An
    // option libmpv refuses, or a missing libmpv, keeps the player from
    // starting (isAvailable() false, startError() says why).
    explicit MpvPlayer(const QString &options, QObject *parent = nullptr);
    // Stops the sound; takes up to a few hundred milliseconds.
    ~MpvPlayer() override;

    // Chinese text saying why the player could not start; empty when it runs.
    QString startError() const;

    // Loads libmpv and starts and ends a core with the options a player made
    // by the constructor without arguments would have, playing nothing: the
    // text startError() would give, empty when the player can start. Needs
    // no Qt application; for a child process that checks the player without
    // mapping libmpv into Tunvale itself.
    static QString probe();

    bool isAvailable() const override;
    bool mayBeAvailable() const override;
    // Loads libmpv and makes and initialises its core on a thread of its own
    // (tens of milliseconds that no user-interface turn waits for); the
    // player takes the core on this thread once it is made, then prepared()
    // is raised (not after shutdown()).
    void prepare() override;
    void shutdown() override;
    void setUrl(const QString &url) override;
    QString url() const override;
    void close() override;
    int playState() const override;
    QString status() const override;
    void play() override;
    void stop() override;
    void pause() override;
    double currentPosition() const override;
    void setCurrentPosition(double seconds) override;
    QString currentPositionString() const override;
    double duration() const override;
    QString durationString() const override;
    int volume() const override;
    void setVolume(int volume) override;
    // libmpv's audio-device-list; "auto" is always there, also with ao=null.
    QList<AudioDevice> audioDevices() const override;
    // Kept until libmpv starts, like the volume, and handed to it then; a
    // device given in OptionsVariable stands until one is chosen here.
    QString audioDevice() const override;
    void setAudioDevice(const QString &name) override;

private:
    void destroyCore();
    // With tracing on, one line when the play state differs from the last one traced.
    void traceState();
    enum class Phase { Idle, Loading, Loaded };
    enum class Ending { None, Stopped, Finished, Failed, Refused };
    enum class NoticeKind {
        MediaChange,
        MediaError,
        EndOfMedia,
        BufferingStart,
        BufferingEnd,
        Position,
        Seeked, // a Position reached by a seek
    };
    struct Notice
    {
        NoticeKind kind;
        quint64 generation;
        double from = 0;
        double to = 0;
    };

    // libmpv is loaded and started on the first call that needs it; a call
    // that comes while prepare() loads it in the background waits for it.
    void ensureStarted() const;
    void start(const QString &options);
    // A core with Tunvale's options and then options, initialised; null with
    // the reason in failure when it cannot start. Any thread may call it, once
    // LC_NUMERIC is "C".
    static mpv_handle *createCore(const MpvLibrary &lib, const QString &options,
                                  QString &failure);
    void check() const;
    void checkReadable() const;
    static void wakeup(void *context);
    void queueDrain();
    void drain();
    void handleEvent(const mpv_event &event);
    void handleProperty(const mpv_event &event);
    void handleReply(const mpv_event &event);
    void handleEndFile(const mpv_event &event);
    void rereadAfterOverflow();
    void flushNotices();

    void openMedium();
    void finishMedium(Ending ending);
    void stopMedium();
    bool isCurrentFile() const;
    bool outputFailed() const;
    bool bufferingNow() const;
    void noteBuffering();
    void notice(NoticeKind kind, double from = 0, double to = 0);
    bool command(const QList<QByteArray> &arguments, quint64 tag = 0);
    void setPause(bool pause);
    double readDouble(const char *name, double fallback) const;
    bool readFlag(const char *name, bool fallback) const;
    QString readString(const char *name, const QString &fallback) const;
    void sendAudioDevice();

    // Where the libmpv core is in its life; only a running core takes calls.
    enum class Core {
        Unstarted, // not tried yet: reading calls answer for a player with no medium
        Running,
        Failed,    // could not start, or libmpv ended by itself; m_startError says why
        Closed,    // shutdown() was called
    };

    // Everything known of one medium, from the call that opened it (setUrl()
    // or play()) to the next one. renewMedium() starts it afresh, and nothing
    // else does; an ended medium keeps its ending, its reason and its length,
    // and its mirrors are read only while it is loaded.
    struct Medium
    {
        Phase phase = Phase::Idle;
        Ending ending = Ending::None;
        int endError = 0; // libmpv's error code of a failed load
        QStringList logLines; // warnings logged since the load began
        // Matching libmpv's events to the medium: the loadfile reply names the
        // playlist entry; events of any other entry are of a replaced medium.
        quint64 loadTag = 0;
        bool awaitingReply = false;
        qint64 entryId = -1;
        bool adoptNext = false;
        bool adopted = false;
        // Replies to commands tagged below this are of an earlier medium.
        quint64 firstTag = 0;
        // Mirrors of libmpv's state while loaded.
        bool restarted = false;
        bool seeking = false;
        bool pausedForCache = false;
        int cachePercent = -1;
        double timePos = 0;
        // The position of the last positionChange() raised while playing.
        double lastPlayingNotice = 0;
        double duration = 0;
        // A seek in flight: where it started, where it goes, replies still due.
        bool seekPending = false;
        double seekFrom = 0;
        double seekTarget = 0;
        int seekReplies = 0;
    };
    void renewMedium();

    mpv_handle *m_mpv = nullptr;
    QString m_options;
    // mutable: the first call that needs libmpv starts it, reading calls included.
    mutable Core m_core = Core::Unstarted;
    bool m_volumeSet = false; // a volume was given before libmpv started
    QString m_audioDevice = autoAudioDevice();
    bool m_audioDeviceSet = false; // a device was chosen before libmpv started
    // prepare()'s load of libmpv and making of the core; joined before the
    // core is taken and before the player goes away.
    std::thread m_libraryLoad;
    bool m_preparing = false;
    // Written by that thread only, read after it was joined.
    mpv_handle *m_preparedCore = nullptr;
    QString m_preparedFailure;
    const MpvLibrary *m_lib = nullptr;
    QString m_startError;
    std::atomic<bool> m_drainQueued{false};
    bool m_draining = false;

    // The medium as the caller gave it, and what happens to it.
    QString m_url;
    Medium m_medium;
    // Bumped by every call that replaces or ends the medium, so that notices
    // queued for an earlier medium are dropped.
    quint64 m_generation = 0;
    int m_tracedState = -1;
    quint64 m_nextTag = 0;
    // The playlist entry libmpv started last.
    qint64 m_startedId = -1;

    // libmpv's own settings, which outlive a medium.
    bool m_paused = false;
    int m_volume = 100;
    static constexpr double PlayingNoticeStep = 0.1;

    QList<Notice> m_notices;
    bool m_bufferingQueued = false;
    bool m_bufferingEmitted = false;
};
