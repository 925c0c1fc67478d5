#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Pure rules of the libmpv player: option text, the addresses it may open and
// the texts it shows. No libmpv calls happen here.
namespace MpvRules {

struct Option
{
    QByteArray name;
    QByteArray value;
    bool operator==(const Option &other) const = default;
};

// Parses "name=value,name=value" (the form of TUNVALE_MPV_OPTIONS). Blanks
// around names and values are dropped, empty items and items with an empty
// name are skipped, an item without "=" is a flag set to "yes", and "\," and
// "\\" stand for a comma and a backslash inside a value. Only the first "="
// of an item separates, so "demuxer-lavf-o=fflags=+fastseek" keeps its value.
QList<Option> parseOptions(const QString &text);

// What to hand to libmpv's loadfile for an address, or an empty string when
// the address must not be opened. Allowed is what Schemes::mayPlay() allows:
// local paths and the schemes the scheme table lets play. Every other
// "name://" prefix (libmpv's own protocols such as edl://, av://, fd://,
// memory://) is refused, because addresses come from web pages and shared
// playlist files, and so is a known scheme without "//" ("http:/x"), which
// libmpv would open as a file beside the working folder. A path beginning
// with "-" gets "./" in front so it never means stdin. The scheme is handed
// on in lower case (see Schemes::withLowerScheme()).
QString loadTarget(const QString &address);
// True when the address names something on the network (not a local file).
bool isNetworkAddress(const QString &address);

// "mm:ss" of whole seconds, truncated toward zero; minutes grow past 59
// ("75:03"); negative or not-a-number values give "00:00".
QString clockText(double seconds);

// The status text of a failed load: "播放失败：" and the reason found in the
// warnings libmpv logged for it (oldest first) or in its end-file error code
// (an MPV_ERROR_* value, 0 when none); "播放失败" when no reason is known.
QString failureText(int mpvError, const QStringList &logLines);
// The status text of an address that loadTarget() refused.
QString refusedText();

// True when a failed load failed because no sound output could be opened:
// libmpv then ends the file with MPV_ERROR_AO_INIT_FAILED and logs "Could not
// open/initialize audio device".
bool isOutputFailure(int mpvError, const QStringList &logLines);
// The status text of such a failure: "无法打开音频输出：" and the reason found
// in the first line an audio driver logged ("ao/NAME: ..."): "找不到声音设备"
// or "声音服务没有运行" with the driver's name, else that line itself; without
// a driver line the driver libmpv named, else "没有可用的声音设备".
QString outputFailureText(const QStringList &logLines);

} // namespace MpvRules
