// Preloaded into the program: the X11 connection crashes the process as it is being made, the
// way a fault in a library under Qt would, after saying so on standard error.
#include <csignal>
#include <unistd.h>

extern "C" void* xcb_connect(const char* /*display*/, int* /*screen*/) {
    constexpr char said[] = "a crash planted in xcb_connect\n";
    [[maybe_unused]] const ssize_t put = ::write(STDERR_FILENO, said, sizeof said - 1);
    ::raise(SIGSEGV);
    return nullptr;
}
