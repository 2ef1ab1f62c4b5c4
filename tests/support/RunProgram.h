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

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     double timeoutSeconds = 60);

} // namespace testsupport
