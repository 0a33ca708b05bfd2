/*
 * Builds one line from the program's name and the text, then hands it to the descriptor with no
 * stdio buffer in between.
 */
#include "search/stderr_line.h"

#include "search/program_identity.h"

#include <cerrno>
#include <string>

#include <unistd.h>

namespace talvenor {

void printStderrLine(std::string_view text) {
    std::string line(programName);
    line += ": ";
    line += text;
    line += '\n';
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // nowhere to say it
        }
        // After a short write the next turn sends only what is left.
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace talvenor
