#pragma once

#include <string>

namespace talvenor {

// What the command line asks for: go on to the window, or print and exit.
struct CommandLineAnswer {
    bool run = true;
    int exitStatus = 0;
    std::string toStdout;
    std::string toStderr;
    std::string platform; // the value of Qt's -platform option, if given
};

// Reads the arguments as given to main. Needs no application object, and nothing here
// creates, reads or changes Prime.txt.
CommandLineAnswer readCommandLine(int argc, const char* const* argv);

} // namespace talvenor
