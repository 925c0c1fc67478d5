#pragma once

#include <mpv/client.h>

#include <functional>
#include <thread>

// libmpv, opened with dlopen when Tunvale first needs it rather than by the
// dynamic loader before main(): the library pulls in a few hundred others,
// which would delay the first window and cost memory on every start. Only the
// entry points Tunvale calls are resolved, once.
//
// Thread-safe: load() may run on any thread; a second caller waits for the
// first one's load and gets the same answer.
struct MpvLibrary
{
    // Names another library file to open instead of libmpv's soname: a bare
    // file name, searched for where the dynamic loader searches; a value with
    // a "/" is refused. Meant for tests that need a missing library.
    static constexpr const char *NameVariable = "TUNVALE_MPV_LIBRARY";

    decltype(&mpv_create) create;
    decltype(&mpv_initialize) initialize;
    decltype(&mpv_terminate_destroy) terminateDestroy;
    decltype(&mpv_set_option_string) setOptionString;
    decltype(&mpv_request_log_messages) requestLogMessages;
    decltype(&mpv_observe_property) observeProperty;
    decltype(&mpv_set_wakeup_callback) setWakeupCallback;
    decltype(&mpv_wait_event) waitEvent;
    decltype(&mpv_command_async) commandAsync;
    decltype(&mpv_set_property_async) setPropertyAsync;
    decltype(&mpv_get_property) getProperty;
    decltype(&mpv_error_string) errorString;
    decltype(&mpv_free_node_contents) freeNodeContents;
    decltype(&mpv_free) free;

    // The library, or null when it is missing or lacks an entry point (the
    // reason is then in loadError()). Loads on the first call.
    static const MpvLibrary *load();
    // Why load() gave null; empty otherwise. Valid after load() returned.
    static const char *loadError();
    // Starts load() on a thread of its own and returns that thread at once;
    // onLoaded (if any) runs on it when the load is over, failed or not. The
    // caller joins the thread before whatever onLoaded reaches goes away.
    static std::thread loadInBackground(std::function<void()> onLoaded = {});
};
