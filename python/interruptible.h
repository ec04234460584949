#pragma once
// Engine work called from Python that Ctrl+C stops. The work runs on a worker thread; the
// calling thread waits without the interpreter lock and every 50 ms lets Python run its signal
// handlers (PyErr_CheckSignals). When one raises (KeyboardInterrupt), the work's cancel flag is
// set and the exception is raised as soon as the work has stopped. Work that has not stopped
// within half a second (a stage that does not poll the flag) is left to end on its own, so the
// exception is not held back; such threads are joined when the interpreter exits.

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace velmora::python {

// Keeps a worker that was interrupted but has not stopped yet.
void leaveBehind(std::thread worker);
// Joins every worker left behind; registered with atexit when the module is imported.
void joinLeftBehind();

// Runs `work` (which must own everything it reads) with its cancel flag, as above.
template <class Result>
Result runInterruptibly(std::function<Result(const std::atomic<bool>& cancel)> work)
{
    struct Shared {
        std::atomic<bool> cancel{false};
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::optional<Result> result;
        std::exception_ptr failure;
    };
    auto shared = std::make_shared<Shared>();
    std::thread worker([shared, work = std::move(work)] {
        try {
            shared->result = work(shared->cancel);
        } catch (...) {
            shared->failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->done = true;
        shared->finished.notify_all();
    });
    const auto waitFor = [&](std::chrono::milliseconds time) {
        pybind11::gil_scoped_release unlocked;
        std::unique_lock<std::mutex> lock(shared->mutex);
        return shared->finished.wait_for(lock, time, [&] { return shared->done; });
    };
    while (!waitFor(std::chrono::milliseconds(50))) {
        if (PyErr_CheckSignals() == 0)
            continue;
        pybind11::error_already_set raised;
        shared->cancel = true;
        if (waitFor(std::chrono::milliseconds(500)))
            worker.join();
        else
            leaveBehind(std::move(worker));
        throw raised;
    }
    worker.join();
    if (shared->failure)
        std::rethrow_exception(shared->failure);
    return std::move(*shared->result);
}

}  // namespace velmora::python
