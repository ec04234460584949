#include "cli/calccli.h"
#include "export/safefile.h"

#include <iostream>

int main(int argc, char** argv)
{
    // A file-size limit makes a write fail with an error instead of ending the program.
    velmora::ignoreFileSizeSignal();
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    return velmora::runCalc(args, std::cin, std::cout, std::cerr);
}
