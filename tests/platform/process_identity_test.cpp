/*
 * Checks currentProcessId and isProcessAlive against what the system reports: the id seen inside a
 * forked child, ids that no process can have, and, on POSIX, a child that has exited but not yet
 * been waited for, and the same child once it has been.
 */
#include "velmor/platform/process_identity.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace velmor::platform;

// A forked child carries its parent's memory: the id is asked afresh.
#ifndef _WIN32
TEST (ProcessIdentity, IsAskedAfreshAfterAFork)
{
    EXPECT_EQ (currentProcessId(), static_cast<ProcessId> (::getpid()));

    // The pipe carries the child's answer back as raw bytes, since after fork the two processes no
    // longer share memory.
    int channel[2];
    ASSERT_EQ (::pipe (channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        const ProcessId seen = currentProcessId();
        [[maybe_unused]] auto written = ::write (channel[1], &seen, sizeof (seen));
        ::_exit (0);
    }

    ProcessId reported = 0;
    ASSERT_EQ (::read (channel[0], &reported, sizeof (reported)), (ssize_t) sizeof (reported));
    int status;
    ::waitpid (child, &status, 0);
    ::close (channel[0]);
    ::close (channel[1]);

    // The parent gets the child's pid from fork, so a child that reported its parent's id would
    // fail here.
    EXPECT_EQ (reported, static_cast<ProcessId> (child));
}

#endif

TEST (ProcessIdentity, ImpossibleIdsAreDeadWithoutAskingTheSystem)
{
    // kill() would read these as process groups or as "every process";
    // Windows has no process of these ids.
    for (ProcessId id : { 0u, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu })
        EXPECT_FALSE (isProcessAlive (id)) << id;

    // The calling process serves as a control: a live id must still read as alive.
    EXPECT_TRUE (isProcessAlive (currentProcessId()));
}

#ifndef _WIN32
TEST (ProcessIdentity, ZombieAndReapedChildrenAreDead)
{
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
        ::_exit (0);

    // Exited, not yet collected.
    bool zombieSeenDead = false;

    // Exit is asynchronous, so the check polls up to 20000 times with a 1 ms sleep, about 20
    // seconds in all, before giving up.
    for (int i = 0; i < 20000 && ! zombieSeenDead; ++i)
    {
        zombieSeenDead = ! isProcessAlive (static_cast<ProcessId> (child));
        if (! zombieSeenDead)
            ::usleep (1000);
    }

    EXPECT_TRUE (zombieSeenDead);

    int status;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_FALSE (isProcessAlive (static_cast<ProcessId> (child)));
}
#endif
