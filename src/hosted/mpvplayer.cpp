/*
 * Plays one medium at a time through libmpv and mirrors its state for Qt callers. Public calls
 * start the core on demand and send asynchronous commands. libmpv's wakeup callback queues drain()
 * on the player's thread, where handleEvent() updates m_medium and appends notices, and
 * flushNotices() then turns these into signals. Three marks keep old answers from reaching a new
 * medium: the playlist entry id for file events, the numbered tags for command replies, and
 * m_generation for queued notices. A core made ahead by prepare() is taken over by start(), which
 * joins the worker thread first.
 */
#include "hosted/mpvplayer.h"

#include "core/trace.h"
#include "hosted/hostederror.h"
#include "hosted/mpvlibrary.h"
#include "hosted/mpvrules.h"

#include <mpv/client.h>

#include <QMetaObject>
#include <QPointer>
#include <QtGlobal>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <exception>
#include <vector>

namespace {

// Ids of the observed properties, carried in reply_userdata.
enum Property : quint64 { TimePos = 1, Duration, Pause, PausedForCache, CacheState };

// The low bits of a command's reply_userdata say what the reply is for.
enum TagKind : quint64 { OtherTag = 0, LoadTag = 1, SeekTag = 2 };

// How many warning lines of one load are kept for its failure text.
constexpr int KeptLogLines = 16;

// Options set before libmpv starts. Audio only, nothing from the user's own
// mpv setup, no scripts or download helpers; a dead server is given up after
// a few seconds (libmpv's default is a minute), which still rides out a short
// stall in the middle of a song; fastseek lets a seek in an HTTP MP3 ask for
// a byte range instead of reading forward to the target.
const char *const BaseOptions[][2] = {
    {"vid", "no"},
    {"sid", "no"},
    {"vo", "null"},
    {"audio-display", "no"},
    {"ytdl", "no"},
    {"load-scripts", "no"},
    {"osc", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"resume-playback", "no"},
    {"keep-open", "no"},
    {"idle", "yes"},
    {"network-timeout", "10"},
    {"demuxer-lavf-o", "fflags=+fastseek"},
    {"audio-client-name", "Tunvale"},
};

} // namespace

// The environment variable is read at construction, and its text becomes the user options that are
// applied when the core is made. A later change to the variable does not reach this player.
MpvPlayer::MpvPlayer(QObject *parent)
    : MpvPlayer(qEnvironmentVariable(OptionsVariable), parent)
{
}

MpvPlayer::MpvPlayer(const QString &options, QObject *parent)
    : MediaPlayer(parent), m_options(options)
{
}

MpvPlayer::~MpvPlayer()
{
    // The load reports to this player: it ends first (its report is then dropped).
    if (m_libraryLoad.joinable())
        m_libraryLoad.join();
    // Set only if a prepared core was never taken: start() empties this field when it moves the
    // handle to m_mpv, so no handle is destroyed twice. The join above must come first, because
    // the worker writes the field.
    if (m_preparedCore)
        MpvLibrary::load()->terminateDestroy(m_preparedCore);
    destroyCore();
}

void MpvPlayer::shutdown()
{
    m_core = Core::Closed; // a player never started is not started to be shut down
    destroyCore();
    // A reason from an earlier failed start is kept, since it says more than "closed". This text
    // is what check() throws from now on.
    if (m_startError.isEmpty())
        m_startError = QStringLiteral("播放器已关闭");
}

void MpvPlayer::destroyCore()
{
    if (!m_mpv)
        return;
    // After this returns no callback runs, so none can reach a dead object.
    m_lib->setWakeupCallback(m_mpv, nullptr, nullptr);
    // Ends the core and waits for it, so m_mpv is cleared right after and drain() skips the event
    // loop if one is still queued. Notices not yet delivered are dropped with it.
    m_lib->terminateDestroy(m_mpv);
    m_mpv = nullptr;
    m_notices.clear();
}

// Lets const getters start the core on first use, hence the const_cast. Only an unstarted player
// is started: after a failure or a shutdown the state is different, so the start is not tried
// again on every call.
void MpvPlayer::ensureStarted() const
{
    if (m_core == Core::Unstarted)
        const_cast<MpvPlayer *>(this)->start(m_options);
}

// Runs once, on the player's thread. It takes the prepared core or makes one, subscribes to log
// lines and properties, settles volume, audio device and pause between the two sides, and installs
// the wakeup callback last.
void MpvPlayer::start(const QString &options)
{
    // A core that prepare() is making is waited for and taken.
    if (m_libraryLoad.joinable())
        m_libraryLoad.join();
    // Set before anything can go wrong, so each early return below leaves the player failed with
    // its reason in m_startError. Running is set only near the end.
    m_core = Core::Failed;
    m_lib = MpvLibrary::load();
    if (!m_lib) {
        m_startError = QStringLiteral("播放器无法启动：找不到播放核心（%1）")
                           .arg(QString::fromLocal8Bit(MpvLibrary::loadError()));
        return;
    }
    // After prepare() the worker's result is final, even when it is null: the failure text it left
    // is taken over and no second core is tried. The exchange passes ownership of the handle to
    // m_mpv.
    if (m_preparing) {
        m_mpv = std::exchange(m_preparedCore, nullptr);
        m_startError = m_preparedFailure;
    } else {
        std::setlocale(LC_NUMERIC, "C");
        m_mpv = createCore(*m_lib, options, m_startError);
    }
    if (!m_mpv)
        return;
    m_lib->requestLogMessages(m_mpv, "warn");
    // The enum value given here comes back as reply_userdata of each change event, and
    // handleProperty() switches on it. The format asked for must match the type the handler casts
    // to.
    m_lib->observeProperty(m_mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    m_lib->observeProperty(m_mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    m_lib->observeProperty(m_mpv, Pause, "pause", MPV_FORMAT_FLAG);
    m_lib->observeProperty(m_mpv, PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    m_lib->observeProperty(m_mpv, CacheState, "cache-buffering-state", MPV_FORMAT_INT64);
    // A volume chosen before the start wins and is sent to libmpv. Otherwise libmpv's own value is
    // read, which the options may have changed, and limited to the 0 to 100 scale: a value of 130
    // is shown as 100.
    if (m_volumeSet) {
        double level = m_volume;
        m_lib->setPropertyAsync(m_mpv, 0, "volume", MPV_FORMAT_DOUBLE, &level);
    } else {
        m_volume = qBound(0, qRound(readDouble("volume", 100)), 100);
    }
    if (m_audioDeviceSet)
        sendAudioDevice();
    else
        m_audioDevice = readString("audio-device", autoAudioDevice());
    m_paused = readFlag("pause", false);
    m_core = Core::Running;
    // Events may have been queued before the callback was installed and would then give no wakeup,
    // so one drain is queued by hand after it.
    m_lib->setWakeupCallback(m_mpv, &MpvPlayer::wakeup, this);
    queueDrain();
}

// Makes and initializes a core that the caller then owns, or returns null with the reason in
// failure. That text must be empty on entry, because a non-empty one is taken for an error and the
// core is destroyed. It touches no member of the player, so the worker thread and probe() can use
// it as well.
mpv_handle *MpvPlayer::createCore(const MpvLibrary &lib, const QString &options,
                                  QString &failure)
{
    mpv_handle *mpv = lib.create();
    if (!mpv) {
        failure = QStringLiteral("播放器无法启动：播放核心未能创建");
        return nullptr;
    }
    // A refused base option is only logged, since a libmpv build may not know one of them. A
    // refused user option below ends the start. User options are set second, so they override a
    // base option of the same name.
    for (const auto &option : BaseOptions) {
        const int result = lib.setOptionString(mpv, option[0], option[1]);
        if (result < 0)
            qWarning("mpv: option %s=%s refused: %s", option[0], option[1],
                     lib.errorString(result));
    }
    for (const MpvRules::Option &option : MpvRules::parseOptions(options)) {
        if (lib.setOptionString(mpv, option.name.constData(), option.value.constData()) < 0) {
            failure = QStringLiteral("播放器无法启动：播放器选项“%1=%2”无效")
                          .arg(QString::fromUtf8(option.name), QString::fromUtf8(option.value));
            break;
        }
    }
    if (failure.isEmpty()) {
        const int result = lib.initialize(mpv);
        if (result < 0)
            failure = QStringLiteral("播放器无法启动：播放核心初始化失败（%1）")
                          .arg(QString::fromUtf8(lib.errorString(result)));
    }
    // The handle exists even when an option or the initialization failed, so it has to be
    // destroyed here before null is returned.
    if (!failure.isEmpty()) {
        lib.terminateDestroy(mpv);
        return nullptr;
    }
    return mpv;
}

// Tries a full start without a player: it makes a core with the environment's options and destroys
// it at once. An empty result means the core could be started; otherwise the text is the reason.
QString MpvPlayer::probe()
{
    const MpvLibrary *lib = MpvLibrary::load();
    if (!lib) {
        return QStringLiteral("播放器无法启动：找不到播放核心（%1）")
            .arg(QString::fromLocal8Bit(MpvLibrary::loadError()));
    }
    QString failure;
    std::setlocale(LC_NUMERIC, "C");
    if (mpv_handle *mpv = createCore(*lib, qEnvironmentVariable(OptionsVariable), failure))
        lib->terminateDestroy(mpv);
    return failure;
}

// Makes the core on a worker thread so that the first use need not wait for it. A second call
// while m_preparing is set does nothing, and its caller gets the first call's prepared() signal.
void MpvPlayer::prepare()
{
    if (m_preparing)
        return;
    if (m_core != Core::Unstarted) {
        // Even when the start is already over, the signal is queued, so prepared() comes after
        // this call has returned, as it does on the worker's path. A shutdown in between
        // suppresses it.
        QMetaObject::invokeMethod(this, [this] {
            if (m_core != Core::Closed)
                emit prepared();
        }, Qt::QueuedConnection);
        return;
    }
    m_preparing = true;
    // libmpv refuses to start unless numbers are formatted the C way; only
    // LC_NUMERIC is touched, the rest of Qt's locale stays. Set here, on the
    // user-interface thread, since the locale is the whole process's.
    std::setlocale(LC_NUMERIC, "C");
    // The worker writes only the prepared core and its failure; the player
    // reads them after joining it (start() and the destructor).
    m_libraryLoad = std::thread([this, options = m_options] {
        if (const MpvLibrary *lib = MpvLibrary::load())
            m_preparedCore = createCore(*lib, options, m_preparedFailure);
        // Posted to the player's thread, where ensureStarted() joins this worker and adopts its
        // core. If some other call started the player in the meantime, it does nothing and
        // prepared() is still emitted. The signal also follows a failed start, so receivers have
        // to ask isAvailable().
        QMetaObject::invokeMethod(this, [this] {
            if (m_core == Core::Closed)
                return;
            ensureStarted();
            emit prepared();
        }, Qt::QueuedConnection);
    });
}

// Before libmpv starts, the player holds no medium and its mirrors say so:
// reading them does not start it (the supervisor reads every tick).
void MpvPlayer::checkReadable() const
{
    if (m_core != Core::Unstarted)
        check();
}

// Guards calls that need a live core: it starts one if none was tried yet and throws HostedError
// with the stored reason if the core is not running. Code after it may use m_lib and m_mpv.
void MpvPlayer::check() const
{
    ensureStarted();
    if (m_core != Core::Running)
        throw HostedError(m_startError.toStdString());
}

// Runs on a libmpv thread: no libmpv call and no signal may happen here, only
// one queued drain onto the player's thread.
void MpvPlayer::wakeup(void *context)
{
    static_cast<MpvPlayer *>(context)->queueDrain();
}

void MpvPlayer::queueDrain()
{
    // The atomic exchange joins many requests into one: the first caller sets the flag and posts a
    // drain, and others find it set and post nothing. It may be called from libmpv's thread and
    // from the player's.
    if (!m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(this, &MpvPlayer::drain, Qt::QueuedConnection);
}

void MpvPlayer::drain()
{
    // Cleared before the events are read. A wakeup that comes during the loop then queues another
    // drain; if the flag were cleared after the loop, that wakeup would be lost and its event
    // could wait unread.
    m_drainQueued = false;
    if (m_mpv) {
        // While this is set, notice() queues no further drain, because flushNotices() at the end
        // of this one delivers what the events added.
        m_draining = true;
        for (;;) {
            // A timeout of zero makes this a poll that never blocks the thread. The event belongs
            // to libmpv and lasts until the next waitEvent, so handlers copy what they keep.
            const mpv_event *event = m_lib->waitEvent(m_mpv, 0);
            if (event->event_id == MPV_EVENT_NONE)
                break;
            handleEvent(*event);
        }
        m_draining = false;
    }
    traceState();
    // Decided only now: the warning that says why a load failed may come
    // after its end-file event.
    flushNotices();
}

void MpvPlayer::traceState()
{
    if (!Trace::enabled() || m_core != Core::Running)
        return;
    const int state = playState();
    // Writes a line only when the play state differs from the last one traced, so it can be called
    // after every drain and every command.
    if (state == m_tracedState)
        return;
    m_tracedState = state;
    Trace::line("player",
                QStringLiteral("state %1 %2 %3").arg(state).arg(status(), m_url).trimmed());
}

void MpvPlayer::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *message = static_cast<const mpv_event_log_message *>(event.data);
        m_medium.logLines.append(QString::fromUtf8(message->prefix) + QLatin1String(": ")
                          + QString::fromUtf8(message->text).trimmed());
        while (m_medium.logLines.size() > KeptLogLines)
            m_medium.logLines.removeFirst();
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE:
        handleProperty(event);
        break;
    case MPV_EVENT_COMMAND_REPLY:
        handleReply(event);
        break;
    case MPV_EVENT_START_FILE: {
        const auto *file = static_cast<const mpv_event_start_file *>(event.data);
        // Recorded for every file, wanted or not. If the start comes before the load's reply, the
        // medium is not matched yet; the reply then supplies entryId and isCurrentFile() compares
        // it with this id.
        m_startedId = file->playlist_entry_id;
        if (m_medium.phase == Phase::Loading && !m_medium.awaitingReply
            && (m_medium.adoptNext || m_startedId == m_medium.entryId)) {
            m_medium.entryId = m_startedId;
            m_medium.adoptNext = false;
            // Warnings collected before this file began belong to something else and must not
            // explain its failure.
            m_medium.logLines.clear();
        }
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        if (m_medium.phase == Phase::Loading && isCurrentFile()) {
            m_medium.phase = Phase::Loaded;
            // Read here, not left to the observer: callers read the duration
            // in their media-change handler.
            m_medium.duration = qMax(0.0, readDouble("duration", 0));
            // Queued before noteBuffering(), so handlers hear of the new medium first. Buffering
            // then begins at once, since no playback restart has been seen for this file.
            notice(NoticeKind::MediaChange);
            noteBuffering();
        }
        break;
    case MPV_EVENT_SEEK:
        if (m_medium.phase == Phase::Loaded && isCurrentFile()) {
            m_medium.seeking = true;
            noteBuffering();
        }
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_medium.phase == Phase::Loaded && isCurrentFile()) {
            m_medium.restarted = true;
            m_medium.seeking = false;
            // Seeks are exact, so the medium is now where it was asked to be.
            if (m_medium.seekPending && m_medium.seekReplies == 0) {
                // Reached only when no seek reply is outstanding. With quick seeks to 30 and then
                // 60, a restart for the first leaves the seek pending while the second's reply is
                // awaited, so one seeked signal follows, with 60.
                m_medium.seekPending = false;
                m_medium.timePos = m_medium.seekTarget;
                notice(NoticeKind::Seeked, m_medium.seekFrom, m_medium.timePos);
            }
            noteBuffering();
        }
        break;
    case MPV_EVENT_END_FILE:
        handleEndFile(event);
        break;
    case MPV_EVENT_QUEUE_OVERFLOW:
        rereadAfterOverflow();
        break;
    case MPV_EVENT_SHUTDOWN:
        // libmpv has ended by itself. The player counts as failed from here, so later calls throw
        // instead of sending commands to it. The handle stays owned until destroyCore().
        if (m_core == Core::Running) {
            m_core = Core::Failed;
            m_startError = QStringLiteral("播放器已关闭");
        }
        if (m_medium.phase != Phase::Idle)
            finishMedium(Ending::Stopped);
        break;
    default:
        break;
    }
}

void MpvPlayer::handleProperty(const mpv_event &event)
{
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    // Position, duration and cache pauses belong to a file and are taken only while the current
    // one is loaded. Pause and cache percentage are taken in any phase.
    const bool current = m_medium.phase == Phase::Loaded && isCurrentFile();
    switch (event.reply_userdata) {
    case TimePos:
        // An unavailable position (the file is ending) keeps the last one. A
        // paused medium does not move: libmpv's position then only reflects
        // how much sound it has buffered.
        if (current && property->format == MPV_FORMAT_DOUBLE && !m_medium.seekPending
            && !m_paused) {
            const double from = m_medium.timePos;
            m_medium.timePos = *static_cast<double *>(property->data);
            // Playing moves the position too: said every tenth of a second of
            // playing time, so that followers (the lyric lines) need no timer.
            if (m_medium.restarted && !m_medium.seeking
                && std::abs(m_medium.timePos - m_medium.lastPlayingNotice) >= PlayingNoticeStep) {
                // The distance is measured from the last notice and not from the last event, so
                // small steps add up: with a step of 0.1, events at 5.00, 5.04, 5.08 and 5.12
                // after a notice at 5.00 give the next one at 5.12.
                m_medium.lastPlayingNotice = m_medium.timePos;
                notice(NoticeKind::Position, from, m_medium.timePos);
            }
        }
        break;
    case Duration:
        if (current && property->format == MPV_FORMAT_DOUBLE)
            m_medium.duration = qMax(0.0, *static_cast<double *>(property->data));
        break;
    case Pause:
        if (property->format == MPV_FORMAT_FLAG)
            m_paused = *static_cast<int *>(property->data) != 0;
        break;
    case PausedForCache:
        if (current) {
            // A value that is unavailable comes without the flag format and counts as not waiting,
            // so buffering cannot stick on missing data.
            m_medium.pausedForCache = property->format == MPV_FORMAT_FLAG
                               && *static_cast<int *>(property->data) != 0;
            noteBuffering();
        }
        break;
    case CacheState:
        // -1 stands for unknown, and status() then shows the buffering text without a percentage.
        m_medium.cachePercent = -1;
        if (property->format == MPV_FORMAT_INT64) {
            const qint64 percent = *static_cast<qint64 *>(property->data);
            m_medium.cachePercent = int(qBound(qint64(0), percent, qint64(100)));
        }
        break;
    default:
        break;
    }
}

void MpvPlayer::handleReply(const mpv_event &event)
{
    const quint64 tag = event.reply_userdata;
    // A tag is a running number shifted left by two, with the kind in the low bits. Number 5 for a
    // load gives (5 << 2) | 1 = 21; here 21 & 3 gives 1, the load kind, and 21 >> 2 gives back 5.
    if ((tag & 3) == LoadTag) {
        // Only the newest load's reply counts. When a second address is opened before the first
        // has answered, loadTag has changed and the first reply is dropped.
        if (tag != m_medium.loadTag || !m_medium.awaitingReply
            || m_medium.phase == Phase::Idle) {
            return;
        }
        m_medium.awaitingReply = false;
        if (event.error < 0) {
            m_medium.endError = event.error;
            finishMedium(Ending::Failed);
            return;
        }
        const mpv_node &result = static_cast<const mpv_event_command *>(event.data)->result;
        // Assumed until the reply names its entry: without an id, the next file to start is taken
        // as the medium. When playlist_entry_id is found, that id decides instead.
        m_medium.adoptNext = true;
        if (result.format == MPV_FORMAT_NODE_MAP) {
            const mpv_node_list *map = result.u.list;
            for (int i = 0; i < map->num; ++i) {
                if (qstrcmp(map->keys[i], "playlist_entry_id") == 0
                    && map->values[i].format == MPV_FORMAT_INT64) {
                    m_medium.entryId = map->values[i].u.int64;
                    m_medium.adoptNext = false;
                }
            }
        }
        return;
    }
    // Numbers below firstTag belong to an earlier medium. If the medium was renewed at number 5,
    // firstTag is 6, and a late seek reply with tag 22 has 22 >> 2 = 5 and is ignored, so it
    // cannot upset the new medium's count.
    if ((tag & 3) == SeekTag && (tag >> 2) >= m_medium.firstTag && m_medium.seekReplies > 0) {
        --m_medium.seekReplies;
        // A refused seek (a stream that cannot seek) brings no restart.
        if (event.error < 0 && m_medium.seekReplies == 0 && !m_medium.seeking) {
            // The position falls back from the target to the last known timePos, and no seeked
            // signal is sent. This waits for the last outstanding reply, since a newer seek may
            // still succeed.
            m_medium.seekPending = false;
            noteBuffering();
        }
    }
}

void MpvPlayer::handleEndFile(const mpv_event &event)
{
    const auto *file = static_cast<const mpv_event_end_file *>(event.data);
    // A loadfile with "replace" also ends the file it replaces. That event carries the old entry's
    // id, and without this test it would end the new medium.
    if (m_medium.phase == Phase::Idle || file->playlist_entry_id != m_medium.entryId)
        return;
    switch (file->reason) {
    case MPV_END_FILE_REASON_REDIRECT:
        // The address was a playlist: its first entry becomes the medium.
        m_medium.adoptNext = true;
        // Tells finishMedium() that libmpv holds more playlist entries, which it has to stop when
        // this one is over. Going back to Loading lets the next start event take over entryId.
        m_medium.adopted = true;
        m_medium.phase = Phase::Loading;
        noteBuffering();
        break;
    case MPV_END_FILE_REASON_EOF:
        finishMedium(Ending::Finished);
        break;
    case MPV_END_FILE_REASON_ERROR:
        m_medium.endError = file->error;
        finishMedium(Ending::Failed);
        break;
    default:
        finishMedium(Ending::Stopped);
        break;
    }
}

// Events were lost; observed values are read again. A lost end of a loaded
// medium is taken for its natural end, since libmpv is idle again.
void MpvPlayer::rereadAfterOverflow()
{
    m_paused = readFlag("pause", m_paused);
    if (m_medium.phase != Phase::Loaded)
        return;
    if (readFlag("idle-active", false)) {
        finishMedium(Ending::Finished);
        return;
    }
    m_medium.timePos = readDouble("time-pos", m_medium.timePos);
    m_medium.duration = qMax(0.0, readDouble("duration", m_medium.duration));
    m_medium.pausedForCache = readFlag("paused-for-cache", false);
    m_medium.seeking = readFlag("seeking", false);
    // The restart event may be among the lost ones. Without this, bufferingNow() would stay true
    // for a medium that is in fact playing.
    if (!m_medium.seeking)
        m_medium.restarted = true;
    noteBuffering();
}

void MpvPlayer::flushNotices()
{
    // A handler may delete the player. The guarded pointer is tested after each emit, before any
    // member is used again.
    QPointer<MpvPlayer> alive(this);
    while (!m_notices.isEmpty()) {
        // Removed before its signal is sent, so a handler that throws does not cause the same
        // notice to be delivered again.
        const Notice notice = m_notices.takeFirst();
        // The generation moves on when a medium is opened, stopped or closed, so a notice queued
        // before that is no longer news about the present one.
        const bool stale = notice.generation != m_generation;
        try {
            switch (notice.kind) {
            case NoticeKind::BufferingStart:
                if (stale || m_bufferingEmitted)
                    continue;
                m_bufferingEmitted = true;
                emit buffering(true);
                break;
            case NoticeKind::BufferingEnd:
                // Staleness is not asked here: once buffering(true) has been sent,
                // buffering(false) must follow even if the medium has changed. If the start was
                // dropped as stale, its end is dropped too.
                if (!m_bufferingEmitted)
                    continue;
                m_bufferingEmitted = false;
                emit buffering(false);
                break;
            case NoticeKind::MediaChange:
                if (!stale)
                    emit mediaChange();
                break;
            case NoticeKind::MediaError:
                // Decided only now, when the driver's log lines are in.
                if (stale)
                    break;
                if (outputFailed())
                    emit outputError(status());
                else
                    emit mediaError();
                break;
            case NoticeKind::EndOfMedia:
                if (!stale)
                    emit endOfMedia();
                break;
            case NoticeKind::Position:
                if (!stale)
                    emit positionChange(notice.from, notice.to);
                break;
            case NoticeKind::Seeked:
                if (stale)
                    break;
                emit positionChange(notice.from, notice.to);
                // Two signals are sent for one notice, so the player is tested between them as
                // well.
                if (alive)
                    emit seeked(notice.to);
                break;
            }
        } catch (const std::exception &error) {
            // A handler's failure ends that handler only; the player goes on.
            qWarning("player event handler failed: %s", error.what());
        }
        if (!alive)
            return;
    }
}

// Begins a fresh medium: notices still queued become stale, the state returns to its defaults, and
// replies to seeks sent so far fall below firstTag.
void MpvPlayer::renewMedium()
{
    ++m_generation;
    m_medium = Medium{};
    m_medium.firstTag = m_nextTag + 1;
}

void MpvPlayer::openMedium()
{
    // Read before renewMedium() wipes the phase. It says whether libmpv still plays the old medium
    // and has to be stopped when the new address is refused.
    const bool wasActive = m_medium.phase != Phase::Idle;
    renewMedium();
    const QString target = MpvRules::loadTarget(m_url);
    if (target.isEmpty()) {
        if (wasActive)
            command({"stop"});
        finishMedium(Ending::Refused);
        return;
    }
    // Pause is a property of the whole core and outlasts a loadfile, so a medium opened after a
    // pause would otherwise begin silent.
    if (m_paused)
        setPause(false);
    m_medium.phase = Phase::Loading;
    m_medium.awaitingReply = true;
    m_medium.loadTag = (++m_nextTag << 2) | LoadTag;
    if (!command({"loadfile", target.toUtf8(), "replace"}, m_medium.loadTag)) {
        // A command that was not accepted brings no reply, so nothing may go on waiting for one.
        m_medium.awaitingReply = false;
        finishMedium(Ending::Failed);
        return;
    }
    noteBuffering();
}

// The medium is over; from here on libmpv's events about it are not looked at
// (every handler asks for a medium that is loading or loaded).
void MpvPlayer::finishMedium(Ending ending)
{
    // The generation is left as it is, unlike in stopMedium(), because the error or end notice
    // queued below must still count as current when it is flushed.
    m_medium.phase = Phase::Idle;
    m_medium.ending = ending;
    if (ending == Ending::Failed || ending == Ending::Refused)
        notice(NoticeKind::MediaError);
    else if (ending == Ending::Finished)
        notice(NoticeKind::EndOfMedia);
    // The rest of a playlist the address stood for is not played on.
    if (m_medium.adopted && ending != Ending::Stopped)
        command({"stop"});
    noteBuffering();
}

void MpvPlayer::stopMedium()
{
    // Makes queued notices about this medium stale, so a caller who stops it gets no late end or
    // error signal. The end-file event that the stop brings is ignored because the phase is
    // already Idle.
    ++m_generation;
    if (m_medium.phase != Phase::Idle)
        command({"stop"});
    m_medium.phase = Phase::Idle;
    m_medium.ending = Ending::Stopped;
    noteBuffering();
}

bool MpvPlayer::isCurrentFile() const
{
    // A negative id means that no entry is known yet, so a file that happens to be running is not
    // mistaken for the medium.
    return m_medium.entryId >= 0 && m_startedId == m_medium.entryId;
}

bool MpvPlayer::outputFailed() const
{
    return m_medium.phase == Phase::Idle && m_medium.ending == Ending::Failed
           && MpvRules::isOutputFailure(m_medium.endError, m_medium.logLines);
}

bool MpvPlayer::bufferingNow() const
{
    const Medium &medium = m_medium;
    // Loaded but not sounding yet: before the first restart, during a seek, or while the cache
    // fills. Pause is left out here, so playState() and status() test it first.
    return medium.phase == Phase::Loaded
           && (!medium.restarted || medium.seeking || medium.seekPending
               || medium.pausedForCache);
}

void MpvPlayer::noteBuffering()
{
    const bool now = bufferingNow();
    // Compares with the last state queued, so repeated calls add one notice per change.
    // m_bufferingEmitted is kept apart from it: that one is what listeners have actually heard,
    // and a queued start can still be dropped as stale.
    if (now == m_bufferingQueued)
        return;
    m_bufferingQueued = now;
    notice(now ? NoticeKind::BufferingStart : NoticeKind::BufferingEnd);
}

void MpvPlayer::notice(NoticeKind kind, double from, double to)
{
    m_notices.append(Notice{kind, m_generation, from, to});
    // Notices from a call are delivered by a drain of their own, after the
    // call has returned.
    if (!m_draining)
        queueDrain();
}

bool MpvPlayer::command(const QList<QByteArray> &arguments, quint64 tag)
{
    std::vector<const char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(argument.constData());
    // libmpv finds the end of the argument list by this null pointer. The other pointers lead into
    // the byte arrays of arguments, which outlive the call.
    argv.push_back(nullptr);
    const int result = m_lib->commandAsync(m_mpv, tag, argv.data());
    if (result < 0)
        qWarning("mpv: command %s not sent: %s", argv.front(), m_lib->errorString(result));
    // True means that the command was queued, not that it worked. A failure in carrying it out
    // arrives later in handleReply() under the same tag.
    return result >= 0;
}

void MpvPlayer::setPause(bool pause)
{
    int flag = pause ? 1 : 0;
    m_lib->setPropertyAsync(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
    // Set at once and not left to the observer, so a state read right after the call already shows
    // the change. The observed pause property later brings libmpv's own value.
    m_paused = pause;
}

double MpvPlayer::readDouble(const char *name, double fallback) const
{
    double value = 0;
    return m_lib->getProperty(m_mpv, name, MPV_FORMAT_DOUBLE, &value) >= 0 ? value : fallback;
}

QString MpvPlayer::readString(const char *name, const QString &fallback) const
{
    char *value = nullptr;
    if (m_lib->getProperty(m_mpv, name, MPV_FORMAT_STRING, &value) < 0 || !value)
        return fallback;
    const QString text = QString::fromUtf8(value);
    // The text was allocated by libmpv and must go back through its own free function, after the
    // copy into a QString.
    m_lib->free(value);
    return text;
}

bool MpvPlayer::readFlag(const char *name, bool fallback) const
{
    int value = 0;
    return m_lib->getProperty(m_mpv, name, MPV_FORMAT_FLAG, &value) >= 0 ? value != 0 : fallback;
}

QString MpvPlayer::startError() const
{
    ensureStarted();
    return m_startError;
}

// Gives a definite answer and therefore starts the core if needed, which may take time.
// mayBeAvailable() does not start it and counts an unstarted player as possible.
bool MpvPlayer::isAvailable() const
{
    ensureStarted();
    return m_core == Core::Running;
}

bool MpvPlayer::mayBeAvailable() const
{
    return m_core == Core::Unstarted || m_core == Core::Running;
}

// Opens the address even when it equals the present one, which restarts it. An empty address
// closes the player. m_url is set first because openMedium() reads it, and the signal comes last,
// when the new phase is in place.
void MpvPlayer::setUrl(const QString &url)
{
    check();
    if (url.isEmpty()) {
        close();
        return;
    }
    m_url = url;
    openMedium();
    traceState();
    emit addressChanged();
}

QString MpvPlayer::url() const
{
    checkReadable();
    return m_url;
}

void MpvPlayer::close()
{
    check();
    // Must come before renewMedium(): it needs the old phase to know whether a stop command has to
    // be sent.
    stopMedium();
    renewMedium();
    const bool had = !m_url.isEmpty();
    m_url.clear();
    traceState();
    if (had)
        emit addressChanged();
}

int MpvPlayer::playState() const
{
    checkReadable();
    switch (m_medium.phase) {
    case Phase::Idle:
        return Stopped;
    // Tested before pause, so a medium paused while it loads is reported as transitioning until it
    // is loaded, and as paused after that.
    case Phase::Loading:
        return Transitioning;
    case Phase::Loaded:
        break;
    }
    if (m_paused)
        return Paused;
    return bufferingNow() ? Buffering : Playing;
}

QString MpvPlayer::status() const
{
    checkReadable();
    switch (m_medium.phase) {
    case Phase::Idle:
        switch (m_medium.ending) {
        case Ending::Finished:
            return QStringLiteral("播放完毕");
        case Ending::Failed:
            return outputFailed() ? MpvRules::outputFailureText(m_medium.logLines)
                                  : MpvRules::failureText(m_medium.endError, m_medium.logLines);
        case Ending::Refused:
            return MpvRules::refusedText();
        case Ending::None:
        case Ending::Stopped:
            break;
        }
        return QStringLiteral("已停止");
    case Phase::Loading:
        return MpvRules::isNetworkAddress(m_url) ? QStringLiteral("正在连接…")
                                                 : QStringLiteral("正在打开…");
    case Phase::Loaded:
        break;
    }
    if (m_paused)
        return QStringLiteral("已暂停");
    // A seek has its own text here, while playState() reports it as buffering.
    if (m_medium.seeking || m_medium.seekPending)
        return QStringLiteral("正在定位…");
    if (!m_medium.restarted || m_medium.pausedForCache) {
        return m_medium.cachePercent >= 0
                   ? QStringLiteral("正在缓冲 %1%").arg(m_medium.cachePercent)
                   : QStringLiteral("正在缓冲…");
    }
    return QStringLiteral("正在播放");
}

void MpvPlayer::play()
{
    check();
    if (m_url.isEmpty())
        return;
    // An idle player with an address opens it again from the start, whether it was stopped, had
    // finished or had failed. A loading or loaded medium is only taken out of pause.
    if (m_medium.phase == Phase::Idle)
        openMedium();
    else if (m_paused)
        setPause(false);
    traceState();
}

void MpvPlayer::stop()
{
    check();
    stopMedium();
    traceState();
}

void MpvPlayer::pause()
{
    check();
    if (m_medium.phase != Phase::Idle && !m_paused)
        setPause(true);
    traceState();
}

double MpvPlayer::currentPosition() const
{
    checkReadable();
    if (m_medium.phase != Phase::Loaded)
        return 0;
    // During a seek the target is shown, so a position display does not jump back to the old place
    // until libmpv arrives.
    return m_medium.seekPending ? m_medium.seekTarget : m_medium.timePos;
}

void MpvPlayer::setCurrentPosition(double seconds)
{
    check();
    if (m_medium.phase != Phase::Loaded || !std::isfinite(seconds))
        return;
    // The target is kept within the medium: -5 becomes 0, and 250 in a medium of 200 seconds
    // becomes 200. With a duration of 0, which means unknown, there is no upper limit.
    seconds = qMax(0.0, seconds);
    if (m_medium.duration > 0)
        seconds = qMin(seconds, m_medium.duration);
    // The start is noted for the first of several overlapping seeks only. From 10 to 30 and at
    // once on to 60, the final notice runs from 10 to 60.
    if (!m_medium.seekPending) {
        m_medium.seekFrom = currentPosition();
        m_medium.seekPending = true;
    }
    m_medium.seekTarget = seconds;
    const quint64 tag = (++m_nextTag << 2) | SeekTag;
    ++m_medium.seekReplies;
    // The number is written with a point and three decimals whatever the locale, for example
    // 12.3456 as "12.346".
    if (!command({"seek", QByteArray::number(seconds, 'f', 3), "absolute+exact"}, tag)) {
        // An unsent seek gets no reply, so its count is taken back here. The pending state remains
        // if an earlier seek is still under way.
        if (--m_medium.seekReplies == 0 && !m_medium.seeking)
            m_medium.seekPending = false;
    }
    noteBuffering();
}

QString MpvPlayer::currentPositionString() const
{
    return MpvRules::clockText(currentPosition());
}

double MpvPlayer::duration() const
{
    checkReadable();
    return m_medium.duration;
}

QString MpvPlayer::durationString() const
{
    return MpvRules::clockText(duration());
}

int MpvPlayer::volume() const
{
    // The volume is Tunvale's own until libmpv starts, which gets it then:
    // showing the volume bar does not load the player before the window.
    checkReadable();
    return m_volume;
}

void MpvPlayer::setVolume(int volume)
{
    // Before the start the value is only remembered, and start() sends it to libmpv. Setting a
    // volume therefore does not load the library.
    if (m_core == Core::Unstarted) {
        m_volume = qBound(0, volume, 100);
        m_volumeSet = true;
        return;
    }
    check();
    m_volume = qBound(0, volume, 100);
    double level = m_volume;
    m_lib->setPropertyAsync(m_mpv, 0, "volume", MPV_FORMAT_DOUBLE, &level);
}

// Asks libmpv for its devices, starting it if needed. The result is never empty: the automatic
// choice comes first, even when the query fails.
QList<MediaPlayer::AudioDevice> MpvPlayer::audioDevices() const
{
    check();
    QList<AudioDevice> devices;
    mpv_node list{};
    if (m_lib->getProperty(m_mpv, "audio-device-list", MPV_FORMAT_NODE, &list) >= 0) {
        if (list.format == MPV_FORMAT_NODE_ARRAY && list.u.list) {
            for (int i = 0; i < list.u.list->num; ++i) {
                const mpv_node &entry = list.u.list->values[i];
                // Entries that are not maps, values that are not text and devices without a name
                // are skipped, so one odd entry does not cost the rest of the list.
                if (entry.format != MPV_FORMAT_NODE_MAP || !entry.u.list)
                    continue;
                AudioDevice device;
                for (int k = 0; k < entry.u.list->num; ++k) {
                    const mpv_node &value = entry.u.list->values[k];
                    if (value.format != MPV_FORMAT_STRING || !entry.u.list->keys[k])
                        continue;
                    const QByteArray key(entry.u.list->keys[k]);
                    if (key == "name")
                        device.name = QString::fromUtf8(value.u.string);
                    else if (key == "description")
                        device.description = QString::fromUtf8(value.u.string);
                }
                if (!device.name.isEmpty())
                    devices.append(device);
            }
        }
        // The node's contents belong to the caller after a successful query, whatever their
        // format, so they are freed outside the format test. The strings have been copied by then.
        m_lib->freeNodeContents(&list);
    }
    // libmpv lists its own choice first; it is there whatever the list said.
    const auto isAuto = [](const AudioDevice &d) { return d.name == autoAudioDevice(); };
    const auto found = std::find_if(devices.begin(), devices.end(), isAuto);
    AudioDevice automatic{autoAudioDevice(), QStringLiteral("Autoselect device")};
    if (found != devices.end()) {
        // Copied before erase(), which invalidates the iterator. Taking it out of its old place
        // keeps it from being listed twice.
        automatic = *found;
        devices.erase(found);
    }
    devices.prepend(automatic);
    return devices;
}

QString MpvPlayer::audioDevice() const
{
    checkReadable();
    return m_audioDevice;
}

void MpvPlayer::setAudioDevice(const QString &name)
{
    // An empty name means the automatic device. As with the volume, a choice made before the start
    // is stored and sent by start().
    const QString device = name.isEmpty() ? autoAudioDevice() : name;
    if (m_core == Core::Unstarted) {
        m_audioDevice = device;
        m_audioDeviceSet = true;
        return;
    }
    check();
    m_audioDevice = device;
    sendAudioDevice();
}

void MpvPlayer::sendAudioDevice()
{
    const QByteArray name = m_audioDevice.toUtf8();
    // For a string property libmpv expects the address of the char pointer, not the pointer
    // itself. The byte array is a named variable so that the text lives through the call.
    const char *value = name.constData();
    m_lib->setPropertyAsync(m_mpv, 0, "audio-device", MPV_FORMAT_STRING, &value);
}
