#pragma once

#include "testsupport/prime_sieve.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace talvenor::testing {

// Each test runs in a fresh working directory of its own.
class InTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "talvenor-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::filesystem::path dir_;

private:
    std::filesystem::path previous_;
};

inline std::string readFile(const std::string& path = "Prime.txt") {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& bytes, const std::string& path = "Prime.txt") {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Lines without their CR LF; fails the test on a last line that lacks one.
inline std::vector<std::string> crlfLines(const std::string& bytes) {
    std::size_t partial = std::string::npos;
    std::vector<std::string> lines = splitCrlf(bytes, &partial);
    if (partial != std::string::npos) {
        ADD_FAILURE() << "partial last line: '" << bytes.substr(partial) << "'";
    }
    return lines;
}

// Writes beyond this many bytes fail with EFBIG, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

// What is written to standard error while it lives (up to a pipe's worth), kept rather than
// shown. A pipe, so that a file-size limit a test sets does not cut it.
class StderrCapture {
public:
    StderrCapture() : saved_(::dup(STDERR_FILENO)) {
        if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
            ADD_FAILURE() << "no pipe for standard error";
            return;
        }
        ::dup2(pipe_[1], STDERR_FILENO);
    }
    ~StderrCapture() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // What came so far; each call takes it out of the pipe.
    std::string text() const {
        std::string all;
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(pipe_[0], chunk, sizeof chunk)) > 0) {
            all.append(chunk, static_cast<std::size_t>(n));
        }
        return all;
    }

private:
    int saved_;
    int pipe_[2] = {-1, -1};
};

} // namespace talvenor::testing
