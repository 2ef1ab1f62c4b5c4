// Runs a program with an argument list (no shell) and collects its exit code
// and standard error.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
    int exitCode = -1; // -1 when it could not be started or was killed
    std::string standardError;
};

// Reads a file a child wrote its standard error to, from the start, and
// closes it.
std::string readCapturedAndClose(int fd);

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     double timeoutSeconds = 60);

} // namespace testsupport
