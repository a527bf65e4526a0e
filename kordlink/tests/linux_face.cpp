/*
 * Runs kordlink on Linux for a recorded session. LinuxFace::start copies the environment and adds
 * a KORDLINK_COMn variable naming the clock's link. LinuxRun then launches the built binary with
 * its own pseudo-terminal console and a Process, and passes on the case's closed standard streams
 * and file-size limit. Waits, Escape presses, Ctrl-C and the console text all go through that
 * console and process.
 */
#include "linux_face.hpp"

#include <csignal>
#include <thread>

namespace kord::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::Console;
using testkit::Exit;
using testkit::Process;

namespace {

class LinuxRun : public RunningKordlink {
public:
    LinuxRun(const GoldenCase& c, const std::vector<std::string>& words, const fs::path& run,
             std::vector<std::string> environment)
    {
        std::vector<std::string> argv{testkit::binary("kordlink")};
        argv.insert(argv.end(), words.begin(), words.end());
        testkit::Launch launch{argv, std::move(environment), &console_, {}, {}, {}, run.string()};
        launch.closedStreams = c.closedStreams;
        // A limit of zero means none, so the launch's own default is left in place.
        if (c.fileSizeLimit != 0)
            launch.fileSizeLimit = static_cast<long>(c.fileSizeLimit);
        process_ = std::make_unique<Process>(launch);
    }
    Exit wait(std::chrono::milliseconds limit, const std::function<void()>& tick) override
    {
        return process_->wait(limit, tick);
    }
    void pressEscape(int times) override
    {
        // The first press is sent at once; only the later ones wait.
        for (int i = 0; i < times; ++i) {
            if (i > 0)
                std::this_thread::sleep_for(60ms); // inside one read of the line
            console_.press(27);
        }
    }
    // SIGINT is what the terminal would send for Ctrl-C.
    void interrupt() override { process_->signal(SIGINT); }
    std::string shown() override { return console_.shown(); }

private:
    // Declared before `process_`, so it is destroyed after it. The child is therefore ended while
    // its console is still open.
    Console console_;
    std::unique_ptr<Process> process_;
};

} // namespace

std::unique_ptr<RunningKordlink> LinuxFace::start(const GoldenCase& c, const std::vector<std::string>& words,
                                                  const fs::path& run, const fs::path&, char port,
                                                  const fs::path& link, bool,
                                                  const std::vector<std::string>& environment)
{
    // Example: port '2' with link /w/com2 adds "KORDLINK_COM2=/w/com2". The work folder and the
    // watches-console flag are not used here.
    std::vector<std::string> env = environment;
    env.push_back(std::string("KORDLINK_COM") + port + "=" + link.string());
    return std::make_unique<LinuxRun>(c, words, run, env);
}

} // namespace kord::test
