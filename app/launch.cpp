// `pennik`: a request of a later start (`pennik --open`, run by a compositor's binding at
// every Alt+Tab) is sent from here, in about a millisecond; every other start becomes the
// program itself, pennik-app beside this file, in the same process. The program links the
// toolkit, whose libraries alone take longer to load than a switch may.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/RequestStart.h"

int main(int argc, char** argv) {
    if (const auto status = pennik::RequestStart::run(argc, argv)) return *status;
    std::array<char, 4096> self{};
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    // Only ever the program beside this file: never one found in the working folder.
    const std::string path = n > 0 ? std::string(self.data(), static_cast<std::size_t>(n)) : "";
    if (path.empty() || path.front() != '/') {
        std::fprintf(stderr, "pennik: cannot tell where this program lives (/proc/self/exe)\n");
        return 1;
    }
    const std::string program = path.substr(0, path.rfind('/') + 1) + "pennik-app";
    execv(program.c_str(), argv);
    std::fprintf(stderr, "pennik: %s cannot be started: %s\n", program.c_str(),
                 std::strerror(errno));
    return 1;
}
