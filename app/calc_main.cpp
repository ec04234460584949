#include "app/calccli.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    return velmora::runCalc(args, std::cin, std::cout, std::cerr);
}
