#pragma once
// Runs a piece of a test in a forked child under resource limits, so that a size limit that
// fails shows as a failed test instead of taking the machine's memory or disk.

#include <cstdint>
#include <exception>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::testing {

inline constexpr int kChildThrew = 97;      // the child ended with an exception (bad_alloc...)
inline constexpr int kChildNotExited = -1;  // the child was killed by a signal

// The child sets `resource` to `limit` (soft and hard), runs `body` and exits with its result.
inline int runLimited(int resource, std::uint64_t limit, const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit capped{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (::setrlimit(resource, &capped) != 0)
            ::_exit(98);
        int result = kChildThrew;
        try {
            result = body();
        } catch (...) {
        }
        ::_exit(result);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return kChildNotExited;
    return WIFEXITED(status) ? WEXITSTATUS(status) : kChildNotExited;
}

// The same with the address space capped at `bytes`. AddressSanitizer's shadow memory needs
// more address space than any sensible cap, so there the body runs in the child uncapped (no
// core files is the one limit set); the release build keeps the cap.
inline int runWithMemoryCap(std::uint64_t bytes, const std::function<int()>& body)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)bytes;
    return runLimited(RLIMIT_CORE, 0, body);
#else
    return runLimited(RLIMIT_AS, bytes, body);
#endif
}

}  // namespace velmora::testing
