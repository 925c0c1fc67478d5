/*
 * Lowers resource limits of the running process and puts them back, and runs a function in a
 * forked child without root's rights. Only the soft limits change, so even an unprivileged process
 * may raise them again.
 */
#include "support/processlimits.h"

#include <cstdio>
#include <fstream>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Bytes this process maps now, from the first field of /proc/self/statm.
qint64 mappedBytes()
{
    std::ifstream statm("/proc/self/statm");
    qint64 pages = 0;
    statm >> pages;
    // statm counts pages: 1000 pages of 4096 bytes are 4096000 bytes.
    return pages * sysconf(_SC_PAGESIZE);
}

} // namespace

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    if (getrlimit(RLIMIT_FSIZE, &m_old) != 0)
        return;
    // Ignored before the limit drops, so no write meets the limit with the signal still deadly.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = m_old;
    limited.rlim_cur = rlim_t(bytes);
    m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_active)
        setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}

AddressSpaceLimit::AddressSpaceLimit(qint64 headroom)
{
    if (getrlimit(RLIMIT_AS, &m_old) != 0)
        return;
    rlimit limited = m_old;
    limited.rlim_cur = rlim_t(mappedBytes() + headroom);
    m_active = setrlimit(RLIMIT_AS, &limited) == 0;
}

AddressSpaceLimit::~AddressSpaceLimit()
{
    if (m_active)
        setrlimit(RLIMIT_AS, &m_old);
}

int runUnprivileged(const std::function<int()> &body)
{
    // Output still buffered at the fork would be printed by both processes.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The user goes last, since giving up root first would forbid the two group changes.
        if (geteuid() == 0
            && (setgroups(0, nullptr) != 0 || setgid(UnprivilegedId) != 0
                || setuid(UnprivilegedId) != 0))
            _exit(125);
        // Stays the exit code when body throws.
        int result = 126;
        try {
            result = body();
        } catch (...) {
        }
        std::fflush(nullptr);
        _exit(result);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    // Only the low 8 bits survive an exit, so body should return 0 to 255; 256 would arrive as 0.
    return WEXITSTATUS(status);
}
