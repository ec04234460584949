#pragma once
// Ctrl+C (SIGINT) for velmora-calc. The handler only sets a flag: the calculation, the fit and
// the save poll it, so the run stops within a moment, removes its temporary file and then ends
// by the signal itself (the shell sees an interrupted program). A stage that cannot stop at
// once (the sum of one group of lines is not polled) is cut short: half a second after the
// signal the process ends by it whatever it is doing; outside the save there is nothing to
// tidy. A second SIGINT ends the process at once.

#include <atomic>
#include <streambuf>

namespace velmora {

// Set by SIGINT once catchInterrupts() has run.
const std::atomic<bool>& interruptFlag();

// Installs the handler and the watch that ends a run that has not stopped in time, unless SIGINT
// is ignored (a job started in the background keeps ignoring it).
void catchInterrupts();

// Ends the process by SIGINT with its default action.
[[noreturn]] void endByInterrupt();

// Standard input read directly from its descriptor: a read that waits (a terminal, a pipe)
// ends as at the end of the input once the interrupt flag is set, where a stream of the
// standard library would wait on.
class InterruptibleInput : public std::streambuf {
public:
    explicit InterruptibleInput(int fd) : fd_(fd) {}

protected:
    int_type underflow() override;

private:
    int fd_;
    char buffer_[65536];
};

}  // namespace velmora
