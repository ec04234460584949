#pragma once
// Runs a piece of a test as an ordinary user. Root may write into any directory, so checks of
// refused writes would pass for the wrong reason; as root the action runs in a child process
// that has dropped to the user "nobody", and its answer comes back through a pipe. The child
// shares nothing with the test afterwards: only the answer and the files it left count.

#include <functional>
#include <optional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace velmora::testing {

// The action's answer; an empty text comes back as none.
inline std::optional<std::string> asOrdinaryUser(const std::function<std::optional<std::string>()>& action)
{
    if (::geteuid() != 0)
        return action();
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string answer = "dropping privileges failed";
        if (::setgid(65534) == 0 && ::setuid(65534) == 0)
            answer = action().value_or("");
        (void)!::write(fds[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    if (answer.empty())
        return std::nullopt;
    return answer;
}

}  // namespace velmora::testing
