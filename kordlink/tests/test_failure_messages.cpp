// The real kordlink against talvix-sim: each kind of failure gives its one
// line on standard error, in the user's language, and standard output and the
// output file hold no more than they always did.
#include "pty_harness.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <optional>

#include <grp.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kord::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct FailureCase {
    const char* name;
    const char* scenario; // talvix-sim's, or nullptr for a port that is not there
    std::vector<std::string> words;
    int code;
    std::optional<std::string> file; // the output file afterwards, nullopt: none
    std::string errors;              // "$PORT" for "COM1 (<device>)", "$DIR" for the folder
};

std::string expand(std::string text, const std::string& port, const std::string& dir)
{
    for (const auto& [key, value] : {std::pair{std::string("$PORT"), port}, {"$DIR", dir}})
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    return text;
}

// The user's language as the environment gives it: English whatever the
// environment the tests run in, unless a case names another.
const std::vector<std::string> kEnglish{"LANGUAGE", "LC_MESSAGES", "LC_ALL=C"};
const std::vector<std::string> kPortuguese{"LANGUAGE", "LC_MESSAGES", "LC_ALL", "LANG=pt_PT.UTF-8"};

// kordlink with no keyboard and a time limit (long enough for a simulator on
// a loaded machine, short of the hint at 2 s), its standard output and error
// each in a file; asNobody: run by an unprivileged user (root only).
void runCase(const FailureCase& c, const std::string& device = {}, bool asNobody = false,
             const std::vector<std::string>& language = kEnglish)
{
    TempDir dir;
    const std::string folder = dir.path().string();
    if (asNobody)
        fs::permissions(folder, fs::perms::all);
    std::optional<Simulator> sim;
    std::string port = device.empty() ? dir.file("no-such-port") : device;
    if (c.scenario != nullptr) {
        writeFile(dir.file("case.scn"), c.scenario);
        sim.emplace(folder, dir.file("case.scn"));
        port = sim->link();
    }
    const std::string start = asNobody ? "exec setpriv --reuid=65534 --regid=65534 --clear-groups " : "exec ";
    std::vector<std::string> argv{"/bin/sh", "-c", start + "\"$0\" \"$@\" >\"$OUT_FILE\" 2>\"$ERR_FILE\"",
                                  binary("kordlink")};
    for (const auto& w : c.words)
        argv.push_back(expand(w, port, folder));
    std::vector<std::string> environment{"KORDLINK_COM1=" + port, "KORDLINK_TIMEOUT=1.9",
                                         "OUT_FILE=" + dir.file("stdout"), "ERR_FILE=" + dir.file("stderr")};
    environment.insert(environment.end(), language.begin(), language.end());
    Process kordlink(argv, environment, nullptr);
    const Exit exit = kordlink.wait(30s);
    ASSERT_FALSE(exit.timedOut) << c.name;
    EXPECT_EQ(exit.code, c.code) << c.name;
    EXPECT_EQ(readFile(dir.file("stderr")), expand(c.errors, "COM1 (" + port + ")", folder)) << c.name;
    EXPECT_EQ(readFile(dir.file("stdout")), "") << c.name;
    const std::string out = dir.file("out.txt");
    EXPECT_EQ(fs::exists(out), c.file.has_value()) << c.name;
    if (c.file && fs::exists(out)) {
        EXPECT_EQ(readFile(out), *c.file) << c.name;
    }
}

TEST(FailureMessages, EachKindIsOneLineOnStandardError)
{
    const std::string noAnswer =
        "kordlink: no answer from the clock on $PORT within KORDLINK_TIMEOUT (1.9 s)\n";
    const FailureCase cases[] = {
        {"success", "frame\nstatus O\n", {"1", "GS", "$DIR/out.txt"}, 0, "OK", ""},
        {"missing port",
         nullptr,
         {"1", "GS", "$DIR/out.txt"},
         6,
         "Error",
         "kordlink: cannot open $PORT: No such file or directory\n"},
        {"clock not ready",
         "frame\nstatus B\n",
         {"1", "GS", "$DIR/out.txt"},
         6,
         "Error",
         "kordlink: the clock on $PORT is not ready: it answered 0x42 to the status query\n"},
        {"refused command",
         "frame\nanswer C\n",
         {"1", "GF", "$DIR/out.txt"},
         10,
         "",
         "kordlink: the clock on $PORT refused the command: it answered 0x43 instead of 0x4F\n"},
        {"bad checksum",
         "frame\ncount 00 00\nchecksum wrong\n",
         {"1", "GR", "$DIR/out.txt"},
         6,
         "Error",
         "kordlink: checksum mismatch from the clock on $PORT: expected 0x4F, received 0x50\n"},
        {"over-large count",
         "frame\ncount FF FF\nchecksum none\n",
         {"1", "GR", "$DIR/out.txt"},
         6,
         "Error",
         "kordlink: the clock on $PORT announced 65535 rings, more than the 2600 the table holds\n"},
        {"line lost",
         "frame\nhangup-after 0\n",
         {"1", "GF", "$DIR/out.txt"},
         6,
         "Error",
         "kordlink: lost the line to $PORT: hung up\n" + noAnswer},
        {"output file cannot be created",
         "frame\nstatus O\n",
         {"1", "GS", "$DIR/no/out.txt"},
         4,
         std::nullopt,
         "kordlink: cannot create the output file $DIR/no/out.txt: No such file or directory\n"},
        {"input file missing",
         "frame\nstatus O\n",
         {"1", "SR", "$DIR/out.txt", "$DIR/rings.txt"},
         4,
         std::nullopt,
         "kordlink: cannot read the input file $DIR/rings.txt: No such file or directory\n"},
    };
    for (const auto& c : cases)
        runCase(c);

    // A plain file as the port is refused as a missing port is: said once,
    // and its bytes never written or read as the clock's.
    TempDir holder;
    const std::string plainFile = holder.file("not-a-tty");
    writeFile(plainFile, "precious data");
    runCase({"not a line",
             nullptr,
             {"1", "GS", "$DIR/out.txt"},
             6,
             "Error",
             "kordlink: cannot open $PORT: a regular file, not a serial line\n"},
            plainFile);
    EXPECT_EQ(readFile(plainFile), "precious data");

    // A character device that takes no line settings still carries the run.
    runCase({"not a terminal",
             nullptr,
             {"1", "GS", "$DIR/out.txt"},
             6,
             "Error",
             "kordlink: $PORT is not a serial line: Inappropriate ioctl for device\n" + noAnswer},
            "/dev/null");
}

TEST(FailureMessages, APortWithoutPermissionSaysWhatLetsTheUserIn)
{
    // root opens any device whatever its mode: it runs kordlink as nobody.
    const bool root = geteuid() == 0;
    if (root && !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "run as root without setpriv to run kordlink as another user";
    TempDir holder;
    fs::permissions(holder.path(), fs::perms::all);
    const std::string device = holder.file("ttyLocked");
    writeFile(device, "");
    struct stat st {};
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    const group* owner = ::getgrgid(st.st_gid);
    const std::string groupName = owner != nullptr ? owner->gr_name : std::to_string(st.st_gid);

    // Its group may read and write: joining it is the way in (for a user
    // other than its owner).
    fs::permissions(device, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write);
    if (root && groupName != "root")
        runCase({"no permission, the group may",
                 nullptr,
                 {"1", "GS", "$DIR/out.txt"},
                 6,
                 "Error",
                 "kordlink: cannot open $PORT: Permission denied; the user must be in the group owning the "
                 "device: " +
                     groupName + " (add the user: sudo usermod -aG " + groupName +
                     " \"$USER\"; a shell opened before that still lacks the group: newgrp " + groupName +
                     ", or log in again)\n"},
                device, root);

    // Only its owner may (no one, when the owner runs the test): joining its
    // group would not help.
    fs::permissions(device, root ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
    const passwd* user = ::getpwuid(st.st_uid);
    const std::string ownerName = user != nullptr ? user->pw_name : "user " + std::to_string(st.st_uid);
    runCase({"no permission, only the owner may",
             nullptr,
             {"1", "GS", "$DIR/out.txt"},
             6,
             "Error",
             "kordlink: cannot open $PORT: Permission denied; only " + ownerName +
                 " may open the device; a udev rule giving it to a group with read and write "
                 "(GROUP=\"dialout\", MODE=\"0660\") and the user in that group let the user open it\n"},
            device, root);
}

// The system's own words for an error in the locale's language, as kordlink
// gets them from strerror; nothing when the locale is not generated here.
std::optional<std::string> systemWords(int error, const char* localeName)
{
    const locale_t locale = ::newlocale(LC_MESSAGES_MASK, localeName, static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return std::nullopt;
    std::string words = ::strerror_l(error, locale);
    ::freelocale(locale);
    return words;
}

// The key messages, each in both languages, with the same code and file:
// only the words on standard error follow the language.
TEST(FailureMessages, FollowTheUsersLanguage)
{
    const auto missingPt = systemWords(ENOENT, "pt_PT.UTF-8");
    ASSERT_TRUE(missingPt) << "the pt_PT.UTF-8 locale is not generated: run scripts/install-deps.sh";
    const std::string missingEn = std::strerror(ENOENT);
    struct Said {
        FailureCase english;
        std::string portuguese;
    };
    const Said cases[] = {
        {{"missing port",
          nullptr,
          {"1", "GS", "$DIR/out.txt"},
          6,
          "Error",
          "kordlink: cannot open $PORT: " + missingEn + "\n"},
         "kordlink: não foi possível abrir $PORT: " + *missingPt + "\n"},
        {{"clock silent",
          "frame\nstatus silent\n",
          {"1", "GS", "$DIR/out.txt"},
          6,
          "Error",
          "kordlink: no answer from the clock on $PORT within KORDLINK_TIMEOUT (1.9 s)\n"},
         "kordlink: sem resposta do relógio em $PORT dentro de KORDLINK_TIMEOUT (1.9 s)\n"},
        {{"upload refused",
          "frame\nstatus O\n",
          {"1", "SR", "$DIR/out.txt", "$DIR"},
          4,
          std::nullopt,
          "kordlink: the input file $DIR is not a regular file\n"},
         "kordlink: o ficheiro de entrada $DIR não é um ficheiro normal\n"},
    };
    for (const Said& c : cases) {
        runCase(c.english);
        FailureCase portuguese = c.english;
        portuguese.errors = c.portuguese;
        runCase(portuguese, {}, false, kPortuguese);
    }

    // As gettext reads the environment: LC_ALL before LANG, LANGUAGE only
    // beside a locale other than C; a locale the system has not generated is
    // English, and said nowhere.
    const FailureCase missing = cases[0].english;
    FailureCase missingInPortuguese = missing;
    missingInPortuguese.errors = cases[0].portuguese;
    runCase(missingInPortuguese, {}, false, {"LANGUAGE", "LC_MESSAGES", "LC_ALL=pt_PT.UTF-8", "LANG=C"});
    runCase(missing, {}, false, {"LANGUAGE=pt", "LC_MESSAGES", "LC_ALL", "LANG=C"});
    runCase(missing, {}, false, {"LANGUAGE", "LC_MESSAGES", "LC_ALL", "LANG=xx_YY.UTF-8"});
}

TEST(FailureMessages, PermissionAdviceFollowsTheUsersLanguage)
{
    // A device of the dialout group that its group may use, refused to a user
    // outside it: only root can run kordlink as such a user.
    const group* dialout = ::getgrnam("dialout");
    if (geteuid() != 0 || !fs::exists("/usr/bin/setpriv") || dialout == nullptr)
        GTEST_SKIP() << "needs root, setpriv and a dialout group to run kordlink as a user outside it";
    const auto deniedPt = systemWords(EACCES, "pt_PT.UTF-8");
    ASSERT_TRUE(deniedPt) << "the pt_PT.UTF-8 locale is not generated: run scripts/install-deps.sh";
    TempDir holder;
    fs::permissions(holder.path(), fs::perms::all);
    const std::string device = holder.file("ttyLocked");
    writeFile(device, "");
    ASSERT_EQ(::chown(device.c_str(), 0, dialout->gr_gid), 0);
    fs::permissions(device, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write);
    FailureCase refused{
        "no permission",
        nullptr,
        {"1", "GS", "$DIR/out.txt"},
        6,
        "Error",
        "kordlink: cannot open $PORT: " + std::string(std::strerror(EACCES)) +
            "; the user must be in the group owning the device: dialout (add the user: sudo "
            "usermod -aG dialout \"$USER\"; a shell opened before that still lacks the group: "
            "newgrp dialout, or log in again)\n"};
    runCase(refused, device, true);
    refused.errors =
        "kordlink: não foi possível abrir $PORT: " + *deniedPt +
        "; o utilizador tem de pertencer ao grupo dono do dispositivo: dialout (acrescente o "
        "utilizador: sudo usermod -aG dialout \"$USER\"; uma shell aberta antes disso ainda não tem o "
        "grupo: newgrp dialout, ou volte a iniciar sessão)\n";
    runCase(refused, device, true, kPortuguese);
}

} // namespace
} // namespace kord::test
