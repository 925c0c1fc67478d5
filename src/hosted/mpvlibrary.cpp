/*
 * Opens libmpv at run time and fills a table with its functions. load() runs open() once, and from
 * then on the outcome is fixed: either available points to the filled table, or it stays null and
 * failure holds the reason. loadInBackground() does the same on another thread, ahead of need.
 */
#include "hosted/mpvlibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include <mutex>
#include <string>
#include <thread>

namespace {

// The soname of libmpv's client API 2.x (Debian's libmpv2).
constexpr const char *LibraryName = "libmpv.so.2";

std::once_flag loaded;
MpvLibrary library;
// Set only once every function is found, so a partly filled table is never handed out.
const MpvLibrary *available = nullptr;
std::string failure;

template<typename Function>
bool resolve(void *handle, const char *name, Function *slot)
{
    *slot = reinterpret_cast<Function>(dlsym(handle, name));
    if (!*slot)
        failure = std::string("libmpv lacks ") + name;
    return *slot != nullptr;
}

void open()
{
    const char *name = std::getenv(MpvLibrary::NameVariable);
    if (!name || !*name)
        name = LibraryName;
    if (std::strchr(name, '/')) {
        failure = std::string(MpvLibrary::NameVariable) + " must name a file, not a path";
        return;
    }
    // Never closed: libmpv keeps threads and handlers of its own.
    void *handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = dlerror();
        failure = reason ? reason : "libmpv not found";
        return;
    }
    MpvLibrary &l = library;
    // The && chain stops at the first missing function, which is the one that failure names.
    const bool all = resolve(handle, "mpv_create", &l.create)
                     && resolve(handle, "mpv_initialize", &l.initialize)
                     && resolve(handle, "mpv_terminate_destroy", &l.terminateDestroy)
                     && resolve(handle, "mpv_set_option_string", &l.setOptionString)
                     && resolve(handle, "mpv_request_log_messages", &l.requestLogMessages)
                     && resolve(handle, "mpv_observe_property", &l.observeProperty)
                     && resolve(handle, "mpv_set_wakeup_callback", &l.setWakeupCallback)
                     && resolve(handle, "mpv_wait_event", &l.waitEvent)
                     && resolve(handle, "mpv_command_async", &l.commandAsync)
                     && resolve(handle, "mpv_set_property_async", &l.setPropertyAsync)
                     && resolve(handle, "mpv_get_property", &l.getProperty)
                     && resolve(handle, "mpv_error_string", &l.errorString)
                     && resolve(handle, "mpv_free_node_contents", &l.freeNodeContents)
                     && resolve(handle, "mpv_free", &l.free);
    if (all)
        available = &library;
}

} // namespace

const MpvLibrary *MpvLibrary::load()
{
    std::call_once(loaded, open);
    return available;
}

const char *MpvLibrary::loadError()
{
    // Empty before the first load() and after a successful one. failure is written without a lock
    // of its own, so read it only after load() has returned.
    return failure.c_str();
}

// The caller must join or detach the returned thread before destroying it, or std::terminate() is
// called.
std::thread MpvLibrary::loadInBackground(std::function<void()> onLoaded)
{
    // A caller of load() on another thread meanwhile simply waits for it.
    return std::thread([onLoaded = std::move(onLoaded)] {
        load();
        // Runs on the new thread, and after a failed load as well.
        if (onLoaded)
            onLoaded();
    });
}
