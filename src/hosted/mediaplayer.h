#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The one sound output of Tunvale: opens an address or local file and plays it
// by itself. All calls and all signals happen on the user-interface thread.
// A call that cannot be carried out (the player did not start) throws
// HostedError; reading calls of a player that did not start throw as well.
//
// A call changes playState(), url() and the position at once; every signal
// but addressChanged() and prepared() comes later, from the event loop, never
// inside the call that caused it. A medium is "loaded" from its mediaChange() until it
// ends (Playing, Paused or Buffering). The course of one medium:
//   setUrl()/play(): Transitioning, then either mediaError() (Stopped), or
//   mediaChange(), buffering(true), buffering(false), Playing with
//   positionChange() as it plays, and at the end endOfMedia() (Stopped);
//   outputError() stands for mediaError() when the sound output is at fault.
// Nothing more is raised for a medium once it is replaced, stopped or closed,
// except the buffering(false) that closes a buffering(true) already raised.
class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    // Numbers of the published player states; Tunvale tells apart 1, 2, 3, 6,
    // 9 and 10 and treats every other value alike.
    enum PlayState {
        Undefined = 0,
        Stopped = 1,
        Paused = 2,
        Playing = 3,
        Buffering = 6,
        Transitioning = 9,
        Ready = 10,
    };

    // A sound device the player can play on: name is what setAudioDevice()
    // takes, description what the back end calls it (either may be all there
    // is to show).
    struct AudioDevice
    {
        QString name;
        QString description;
        bool operator==(const AudioDevice &) const = default;
    };
    // The name of the back end's own choice of device.
    static QString autoAudioDevice() { return QStringLiteral("auto"); }

    using QObject::QObject;
    ~MediaPlayer() override = default;

    // False when the back end could not be started or was shut down; every
    // other call then throws. Starts a back end that starts when first needed.
    virtual bool isAvailable() const = 0;
    // As isAvailable(), but never starts the back end: one not started yet
    // counts as available (the desktop's panels read this at any time).
    virtual bool mayBeAvailable() const { return isAvailable(); }
    // Gets the back end going ahead of the first call that needs it, without
    // making the caller wait: a back end that loads slowly loads elsewhere
    // meanwhile, and a call that needs it before then waits for it.
    // prepared() follows once it runs or could not start (isAvailable()
    // tells which), at once or later; later calls need not do anything.
    virtual void prepare() { emit prepared(); }
    // Destroys the back end: no sound plays afterwards, no signal is raised,
    // and every later call throws HostedError; a second shutdown() does
    // nothing. The object itself stays, so holders of a reference never
    // dangle. Used by the closing sequence.
    virtual void shutdown() = 0;

    // Writing opens the address and starts playing it (Transitioning at once,
    // duration() 0 until mediaChange()), replacing the medium before; the
    // same address again opens it afresh. An empty address does what close()
    // does. Reading gives the address loaded, empty when none; it stays after
    // the medium ends, fails or is stopped.
    virtual void setUrl(const QString &url) = 0;
    virtual QString url() const = 0;
    // Drops the current medium: Stopped, url() empty, duration() and the
    // position 0.
    virtual void close() = 0;

    virtual int playState() const = 0;
    // One line of Chinese text saying what the player does.
    virtual QString status() const = 0;

    // A paused medium plays on (one paused while it opened plays once
    // loaded). Stopped with an address (stopped, ended or failed): opens it
    // again from its beginning, as setUrl() does. Without an address, or
    // while the medium plays: nothing.
    virtual void play() = 0;
    // Ends the medium at once (Stopped, position 0) and keeps its address and
    // duration; no endOfMedia() or mediaError() follows for it.
    virtual void stop() = 0;
    // A medium that opens or is loaded pauses (Paused once loaded); else nothing.
    virtual void pause() = 0;

    // Seconds; 0 unless a medium is loaded. Writing seeks a loaded medium
    // (anything else is ignored): the target, bounded to 0 and duration()
    // when that is known, is read back at once, positionChange() and then
    // seeked() follow when the seek has settled, and a paused medium stays
    // paused.
    virtual double currentPosition() const = 0;
    virtual void setCurrentPosition(double seconds) = 0;
    virtual QString currentPositionString() const = 0;
    // Seconds, 0 when unknown; kept after the medium ends or is stopped.
    virtual double duration() const = 0;
    virtual QString durationString() const = 0;

    // 0 to 100; a value outside is bounded. Outlives the medium.
    virtual int volume() const = 0;
    virtual void setVolume(int volume) = 0;

    // The sound devices there are now, autoAudioDevice() first, then the
    // others in the back end's order (a device that went away is not listed).
    virtual QList<AudioDevice> audioDevices() const = 0;
    // The device media play on: autoAudioDevice() until another is chosen.
    // Choosing takes effect for what plays from then on and outlives the
    // medium; an empty name chooses autoAudioDevice(). A name not listed is
    // kept as it is (its device may be plugged in later) and a medium that
    // then cannot open its output ends in outputError().
    virtual QString audioDevice() const = 0;
    virtual void setAudioDevice(const QString &name) = 0;

signals:
    void buffering(bool start);
    // The position moved: once at a seek (from where it was to the target),
    // and while the medium plays, at most every tenth of a second of playing
    // time; never while paused or stopped.
    void positionChange(double oldPosition, double newPosition);
    // Right after the positionChange() of a seek, and only then: the medium
    // now plays from newPosition.
    void seeked(double newPosition);
    // A new medium was opened (its duration is known from here on).
    void mediaChange();
    // The medium could not be opened or played. Not raised when the fault is
    // the sound output (see outputError()).
    void mediaError();
    // The current medium played to its end; playState() is Stopped by then and
    // url() still names it. Raised once per medium that ends by itself, also
    // when its length was misjudged (a VBR file without a length header) or it
    // was cut short in transit, and never for a medium that was replaced,
    // stopped or closed, nor after mediaError() or outputError().
    void endOfMedia();
    // No sound output could be opened for the current medium, so no address
    // can play until the output works: raised instead of mediaError(), after
    // which playState() is Stopped. message is the one-line Chinese text that
    // status() gives from then on ("无法打开音频输出：" and the reason).
    void outputError(const QString &message);
    // The back end asked for by prepare() runs or could not start.
    void prepared();
    // Raised inside setUrl() of an address, and inside close() or setUrl("")
    // when there was an address. While url() stays empty the player stays
    // Stopped and raises none of the signals above (but a closing
    // buffering(false)), so a watcher may rest until this comes.
    void addressChanged();
};
