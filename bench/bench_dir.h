#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <sys/wait.h>
#include <unistd.h>

namespace talvenor::bench {

namespace detail {
inline volatile pid_t worker = 0;

// An interrupt or a termination sent to the benchmark goes on to the worker, so that the
// benchmark itself lives to remove its directory.
inline void passOn(int signal) {
    if (worker > 0) {
        ::kill(worker, signal);
    }
}
} // namespace detail

// Runs body in a child process inside a fresh directory under the system's temporary
// directory, and removes the directory when the child has ended, however it ended. Returns
// the child's exit status; one that a signal ended ends this process with the same signal.
inline int runInTemporaryDirectory(std::string_view name, const std::function<int()>& body) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    constexpr int passedOn[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction forward = {};
    forward.sa_handler = detail::passOn;
    sigemptyset(&forward.sa_mask);
    for (int signal : passedOn) {
        ::sigaction(signal, &forward, nullptr);
    }
    // Held until the worker is known, so that none is lost in between.
    sigset_t held;
    sigset_t before;
    sigemptyset(&held);
    for (int signal : passedOn) {
        sigaddset(&held, signal);
    }
    ::sigprocmask(SIG_BLOCK, &held, &before);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        struct sigaction plain = {};
        plain.sa_handler = SIG_DFL;
        for (int signal : passedOn) {
            ::sigaction(signal, &plain, nullptr);
        }
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        std::filesystem::current_path(dir);
        const int status = body();
        std::fflush(nullptr);
        ::_exit(status);
    }
    detail::worker = child;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

// The value of a whole-number argument, or -1 when it is not one.
inline long argumentValue(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && errno == 0 && value > 0 ? value : -1;
}

// A benchmark's command line: --help, or up to two whole numbers, the first at least
// firstLeast, both at most most, each taking its default's place. Done (with the status to
// exit with) after the usage or a refusal; otherwise the two values.
struct Arguments {
    bool done = false;
    int status = 0;
    int first = 0;
    int second = 0;
};

inline Arguments readArguments(int argc, char** argv, const char* name, const char* usage,
                               long firstLeast, long most, int firstDefault, int secondDefault) {
    Arguments read{false, 0, firstDefault, secondDefault};
    int given = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return {true, 0, 0, 0};
        }
        const long value = argumentValue(argv[i]);
        if (value < 0 || given == 2 || (given == 0 && value < firstLeast) || value > most) {
            std::fprintf(stderr, "%s: unexpected argument '%s'\n%s", name, argv[i], usage);
            return {true, 2, 0, 0};
        }
        (given++ == 0 ? read.first : read.second) = static_cast<int>(value);
    }
    return read;
}

} // namespace talvenor::bench
