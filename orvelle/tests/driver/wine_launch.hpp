// orvelle.exe, or a program of ours that starts it, under Wine as the Wine
// cases and the Wine bench start it.
#pragma once

#include "process.hpp"
#include "wine.hpp"

#include <string>
#include <vector>

namespace orv_tests {

// program with its arguments under Wine, in folder, its streams to the
// files named: stopped after timeoutSeconds should it hang, Wine's own errors
// with its standard error, and in a process group of its own, so that a
// signal reaches the 32-bit program in its child of Wine's loader too.
// environment: "NAME=VALUE" more, as testkit::Launch takes it.
testkit::Launch wineLaunch(const testkit::Wine& wine, const std::string& program,
                           const std::vector<std::string>& arguments, int timeoutSeconds,
                           std::vector<std::string> environment, const std::string& outputFile,
                           const std::string& errorFile, const std::string& folder);

} // namespace orv_tests
