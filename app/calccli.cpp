/*
 * Answers every call with a message on err and status 2.
 */
#include "calccli.h"
#include <ostream>
namespace velmora {
int runCalc(const std::vector<std::string>&, std::istream&, std::ostream&, std::ostream& err) {
    err << "not yet\n";
    return 2;
}
}
