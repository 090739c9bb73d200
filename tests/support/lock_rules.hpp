#pragma once
// The environment of a child process whose flock follows another file
// system's rule (tests/preload/lock_rules.cpp): "nfs", an NFS client's (an
// exclusive lock needs a descriptor open for writing, else EBADF), or
// "refuse", no lock service (every lock fails with ENOLCK).
#include <string>
#include <vector>

namespace zn::test {

inline std::vector<std::string> lock_rule_env(const std::string& rule) {
    return {std::string("LD_PRELOAD=") + ZNTK_LOCK_RULES, "ZNTK_TEST_LOCK_RULE=" + rule};
}

}  // namespace zn::test
