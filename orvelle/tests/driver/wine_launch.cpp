/*
 * Builds the command line that runs a program under Wine behind timeout, so a hung run is stopped,
 * with Wine's error messages kept and the run in a process group of its own.
 */
#include "wine_launch.hpp"

#include "x_display.hpp"

namespace orv_tests {

testkit::Launch wineLaunch(const testkit::Wine& wine, const std::string& program,
                           const std::vector<std::string>& arguments, int timeoutSeconds,
                           std::vector<std::string> environment, const std::string& outputFile,
                           const std::string& errorFile, const std::string& folder)
{
    // timeout comes first, so the Wine command's words after its seconds are the command it runs
    // and stops.
    std::vector<std::string> argv{testkit::onPath("timeout"), std::to_string(timeoutSeconds)};
    for (const std::string& word : wine.command(program, arguments))
        argv.push_back(word);
    environment.push_back("WINEDEBUG=-all,err+all");
    testkit::Launch launch{argv, std::move(environment), nullptr, {}, outputFile, errorFile, folder};
    launch.ownGroup = true;
    return launch;
}

} // namespace orv_tests
