// Preloaded into a test's child processes (LD_PRELOAD) to give flock the rule
// of another file system, chosen by ZNTK_TEST_LOCK_RULE:
//   "nfs"    an NFS client's: flock is a byte-range lock there, and an
//            exclusive one on a descriptor not open for writing fails (EBADF);
//   "refuse" no lock service: every lock fails (ENOLCK).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int flock(int fd, int operation) {
    using Flock = int (*)(int, int);
    static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    const char* rule = std::getenv("ZNTK_TEST_LOCK_RULE");
    if (rule && std::strcmp(rule, "refuse") == 0) {
        errno = ENOLCK;
        return -1;
    }
    if (rule && std::strcmp(rule, "nfs") == 0 && (operation & LOCK_EX)) {
        const int mode = ::fcntl(fd, F_GETFL);
        if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
    }
    return real(fd, operation);
}
