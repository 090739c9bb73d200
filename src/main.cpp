#include <cstdio>

#include "process/child.hpp"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    zn::process::ignore_sigpipe();
    std::puts("zentrik " ZNTK_VERSION);
    return 0;
}
