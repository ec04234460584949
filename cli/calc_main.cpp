#include "cli/calcrun.h"
#include "cli/interrupt.h"
#include "export/safefile.h"

#include <iostream>
#include <istream>

#include <unistd.h>

int main(int argc, char** argv)
{
    // A file-size limit makes a write fail with an error instead of ending the program.
    velmora::ignoreFileSizeSignal();
    velmora::catchInterrupts();
    std::ios::sync_with_stdio(false);
    velmora::InterruptibleInput stdinBuffer(STDIN_FILENO);
    std::istream in(&stdinBuffer);
    std::vector<std::string> args(argv + 1, argv + argc);
    const int status = velmora::runCalc(args, in, std::cout, std::cerr, &velmora::interruptFlag());
    if (status == velmora::kInterrupted) {
        std::cout.flush();
        velmora::endByInterrupt();
    }
    return status;
}
