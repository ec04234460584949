#include "cli/interrupt.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <semaphore.h>
#include <time.h>

#include <unistd.h>

namespace velmora {

namespace {

// How long a run may take to stop once interrupted.
constexpr long kStopWithinNanoseconds = 500'000'000;

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler sets the flag");
// Posted by the handler (sem_post is safe in a handler), awaited by the watch.
sem_t interruptPosted;

extern "C" void onInterrupt(int)
{
    if (interrupted.exchange(true)) {
        // The second one: the run did not stop in time, or the user insists.
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
        return;
    }
    ::sem_post(&interruptPosted);
}

// Waits for the interrupt, then gives the run its time to stop.
void watch()
{
    while (::sem_wait(&interruptPosted) != 0) {
    }
    timespec left{0, kStopWithinNanoseconds};
    while (::nanosleep(&left, &left) != 0) {
    }
    endByInterrupt();
}

}  // namespace

const std::atomic<bool>& interruptFlag()
{
    return interrupted;
}

void catchInterrupts()
{
    struct sigaction action {};
    if (::sigaction(SIGINT, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
        return;
    if (::sem_init(&interruptPosted, 0, 0) != 0)
        return;
    std::thread(watch).detach();
    action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting read returns, and InterruptibleInput stops
    ::sigaction(SIGINT, &action, nullptr);
}

void endByInterrupt()
{
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    std::_Exit(128 + SIGINT);
}

InterruptibleInput::int_type InterruptibleInput::underflow()
{
    for (;;) {
        if (interrupted.load())
            return traits_type::eof();
        const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
        if (n > 0) {
            setg(buffer_, buffer_, buffer_ + n);
            return traits_type::to_int_type(buffer_[0]);
        }
        if (n == 0 || errno != EINTR)
            return traits_type::eof();
    }
}

}  // namespace velmora
