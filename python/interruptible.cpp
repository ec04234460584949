#include "python/interruptible.h"

#include <vector>

namespace velmora::python {

namespace {

std::mutex leftMutex;
// Never destroyed: a worker may still be listed while the process ends.
std::vector<std::thread>& leftBehind()
{
    static auto* threads = new std::vector<std::thread>;
    return *threads;
}

}  // namespace

void leaveBehind(std::thread worker)
{
    std::lock_guard<std::mutex> lock(leftMutex);
    leftBehind().push_back(std::move(worker));
}

void joinLeftBehind()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(leftMutex);
        threads.swap(leftBehind());
    }
    pybind11::gil_scoped_release unlocked;
    for (std::thread& t : threads)
        t.join();
}

}  // namespace velmora::python
