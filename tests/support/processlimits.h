#pragma once

#include <QtGlobal>

#include <csignal>
#include <functional>
#include <sys/resource.h>

// Limits of this process that tests use to make real failures happen: a file
// that may not grow, memory that runs out. Each limit holds for the life of its
// object and the old one comes back when it goes. ctest runs every test in a
// process of its own, so a limit never reaches another test.

// No file this process writes may grow past `bytes` (RLIMIT_FSIZE). SIGXFSZ is
// ignored meanwhile, so a write past the limit fails with EFBIG, as on a full
// disk, instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // False when the limit could not be set (the test should then fail).
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_active = false;
};

// The address space of this process may grow by `headroom` bytes past what it
// maps now (RLIMIT_AS): a larger allocation fails with std::bad_alloc.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(qint64 headroom);
    ~AddressSpaceLimit();
    AddressSpaceLimit(const AddressSpaceLimit &) = delete;
    AddressSpaceLimit &operator=(const AddressSpaceLimit &) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_old{};
    bool m_active = false;
};

// For a test that needs an allocation to fail: under the sanitizers a `new`
// that cannot be met ends the process rather than throwing std::bad_alloc
// (malloc's failure is still a null), so such a test is skipped there.
#ifdef TUNVALE_SANITIZE
#define SKIP_WHERE_NEW_CANNOT_FAIL()                                                           \
    GTEST_SKIP() << "under the sanitizers a failed new ends the process instead of throwing"
#else
#define SKIP_WHERE_NEW_CANNOT_FAIL() static_cast<void>(0)
#endif

// Runs body in a forked child and returns what it returns, or -1 when the child
// could not run or died. When this process is root the child first becomes the
// unprivileged user and group 65534 (with no other groups), so that permission
// bits bind it as they bind a user. The child ends with _exit(), so no handler
// or destructor of the test runs twice.
int runUnprivileged(const std::function<int()> &body);
// The user and group runUnprivileged() runs as when started by root.
constexpr unsigned UnprivilegedId = 65534;
