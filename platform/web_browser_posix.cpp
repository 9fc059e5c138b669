#include "velmor/platform/web_browser.h"

#include "web_address.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor::platform
{
bool openInBrowser (const std::string& address) noexcept
{
    if (! isPlainWebAddress (address))
        return false;

    // Everything the child needs is prepared before fork: a plug-in's host
    // process has many threads, so the child only calls async-signal-safe
    // functions. The intermediate child exits at once, so the opener is
    // re-parented and never left as a zombie of the host.
    char program[] = "xdg-open";
    std::string argument = address;
    char* const argv[] = { program, argument.data(), nullptr };

    const pid_t child = ::fork();
    if (child < 0)
        return false;

    if (child == 0)
    {
        ::setsid();
        const pid_t opener = ::fork();
        if (opener == 0)
        {
            ::execvp (program, argv);
            ::_exit (127);
        }
        ::_exit (opener < 0 ? 1 : 0);
    }

    // A host that ignores SIGCHLD has its children reaped for it (ECHILD).
    int status = 0;
    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return true;
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace velmor::platform
