#pragma once

#include <QString>
#include <QTemporaryDir>

// The desktop folders of one test process, made once by the test main before
// the application object exists. XDG_CONFIG_HOME, XDG_DATA_HOME and
// XDG_CACHE_HOME, and XDG_RUNTIME_DIR when it is unset, then name folders
// inside a temporary folder of the process's own (mode 0700, as the runtime
// folder must be), so that nothing a test starts touches the user's settings:
// every start of Tunvale writes its file association, and the refresh tools
// write mimeapps.list and the mime and desktop caches. Programs the tests
// start inherit the variables. The folder goes with the object.
class TestDesktop
{
public:
    TestDesktop();
    ~TestDesktop();
    TestDesktop(const TestDesktop &) = delete;
    TestDesktop &operator=(const TestDesktop &) = delete;

    // False when the folders could not be made; the variables are then as
    // they were, and the caller must not run tests.
    bool isValid() const { return m_valid; }
    // The temporary folder that the variables point into.
    QString root() const { return m_root.path(); }
    // The user's own configuration and data folders as they were before:
    // $XDG_CONFIG_HOME and $XDG_DATA_HOME when they named absolute folders,
    // otherwise ~/.config and ~/.local/share.
    QString userConfigHome() const { return m_userConfigHome; }
    QString userDataHome() const { return m_userDataHome; }
    // Whether XDG_RUNTIME_DIR was unset and now names root()/runtime.
    bool madeRuntimeFolder() const { return m_madeRuntime; }

    // The process's test desktop while it lives, else null.
    static const TestDesktop *current();

private:
    QTemporaryDir m_root;
    QString m_userConfigHome;
    QString m_userDataHome;
    bool m_valid = false;
    bool m_madeRuntime = false;
};
