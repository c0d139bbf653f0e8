// The C library's file-changing functions, taken over in this test program: each call is
// counted and handed on to the real function, except the one the switch is armed for.
// No system header that declares them is included here, so that the definitions below are
// the program's own.
#include "kill_switch.h"

#include <dlfcn.h>

extern "C" void _exit(int);

namespace killswitch {
namespace {
int armedAt = 0;
int calls = 0;

template <typename F>
F Real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// True when this call is the one to stop at.
bool Count()
{
    if (armedAt <= 0) return false;
    return ++calls == armedAt;
}
}  // namespace

void Arm(int n)
{
    armedAt = n;
    calls = 0;
}

int Calls()
{
    return calls;
}

}  // namespace killswitch

using killswitch::Count;
using killswitch::kKilledStatus;
using killswitch::Real;

extern "C" {

long write(int fd, const void* data, unsigned long size)
{
    static auto real = Real<long (*)(int, const void*, unsigned long)>("write");
    if (Count()) {
        if (size > 1) real(fd, data, size / 2);
        _exit(kKilledStatus);
    }
    return real(fd, data, size);
}

long pwrite(int fd, const void* data, unsigned long size, long at)
{
    static auto real = Real<long (*)(int, const void*, unsigned long, long)>("pwrite");
    if (Count()) {
        if (size > 1) real(fd, data, size / 2, at);
        _exit(kKilledStatus);
    }
    return real(fd, data, size, at);
}

long pwrite64(int fd, const void* data, unsigned long size, long at)
{
    return pwrite(fd, data, size, at);
}

#define TXT_KILL_BEFORE(ret, name, params, args)       \
    ret name params                                    \
    {                                                  \
        static auto real = Real<ret(*) params>(#name); \
        if (Count()) _exit(kKilledStatus);             \
        return real args;                              \
    }

TXT_KILL_BEFORE(int, ftruncate, (int fd, long length), (fd, length))
TXT_KILL_BEFORE(int, ftruncate64, (int fd, long length), (fd, length))
TXT_KILL_BEFORE(int, fsync, (int fd), (fd))
TXT_KILL_BEFORE(int, fdatasync, (int fd), (fd))
TXT_KILL_BEFORE(int, rename, (const char* from, const char* to), (from, to))
TXT_KILL_BEFORE(int, renameat, (int fromDir, const char* from, int toDir, const char* to), (fromDir, from, toDir, to))
TXT_KILL_BEFORE(int, unlink, (const char* path), (path))
TXT_KILL_BEFORE(int, unlinkat, (int dir, const char* path, int flags), (dir, path, flags))
TXT_KILL_BEFORE(int, linkat, (int fromDir, const char* from, int toDir, const char* to, int flags),
                (fromDir, from, toDir, to, flags))
TXT_KILL_BEFORE(int, posix_fallocate, (int fd, long at, long length), (fd, at, length))
TXT_KILL_BEFORE(int, posix_fallocate64, (int fd, long at, long length), (fd, at, length))
TXT_KILL_BEFORE(int, fchmod, (int fd, unsigned mode), (fd, mode))
TXT_KILL_BEFORE(int, fchown, (int fd, unsigned owner, unsigned group), (fd, owner, group))
}
