#include "MinisignTool.h"

#include <cstdlib>

namespace {
// The words of a command line, each quoted for the shell (test folders hold no quotes).
std::string Quoted(const std::string& word) {
    return "'" + word + "'";
}

bool Run(const std::string& arguments) {
    return std::system(("minisign " + arguments + " >/dev/null 2>&1 </dev/null").c_str()) == 0;
}
}  // namespace

namespace MinisignTool {

bool MakeKeyPair(const std::string& folder, const std::string& name) {
    const std::string base = folder + "/" + name;
    return Run("-G -W -f -p " + Quoted(base + ".pub") + " -s " + Quoted(base + ".key"));
}

bool Sign(const std::string& file, const std::string& secretKey, bool legacy) {
    return Run(std::string("-S") + (legacy ? " -l" : "") + " -s " + Quoted(secretKey) + " -m " +
               Quoted(file) + " -t " + Quoted("signed for the tests"));
}

}  // namespace MinisignTool
