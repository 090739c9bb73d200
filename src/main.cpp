#include <string>
#include <vector>

#include "app/startup.hpp"
#include "process/child.hpp"

int main(int argc, char** argv) {
    zn::process::ignore_sigpipe();
    std::vector<std::string> args(argv, argv + argc);
    return zn::app::run(args);
}
