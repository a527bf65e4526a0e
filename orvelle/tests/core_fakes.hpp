// The core's surroundings in memory: a line with a scripted Fenmar clock on
// it, a virtual clock that only moves when the program waits, files under a
// "C:" that exists nowhere, and a window that records what it is shown.
// Nothing here sleeps. The line and the files write one journal, so that a
// test can read the order of what the program did.
#pragma once

#include "core/display.hpp"
#include "core/files.hpp"
#include "core/line.hpp"
#include "core/program.hpp"
#include "core/waits.hpp"
#include "race_read_command.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace orv {
inline void PrintTo(ExitStatus status, std::ostream* os)
{
    *os << "exit status " << static_cast<int>(status);
}
} // namespace orv

namespace orv::test {

inline std::string hex(const Bytes& bytes)
{
    std::string out;
    for (char c : bytes) {
        out += out.empty() ? "" : " ";
        static constexpr char digits[] = "0123456789ABCDEF";
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

struct Journal {
    std::int64_t now = 0; // virtual milliseconds
    std::vector<std::string> entries;
    void add(const std::string& what) { entries.push_back(what); }
};

const Bytes raceReadCommand(orv_tests::raceReadCommand);
const Bytes ack("\x06");

// The clock's side: its answers to the race-read command in turn (the last
// one repeats; none is silence), then one record after each ACK, then the
// end mark.
struct ClockScript {
    std::vector<std::optional<Bytes>> answers{Bytes("\x06")};
    std::vector<Bytes> records;
    bool endMark = true;
    std::int64_t latencyMs = 10;
};

class FakeLine : public Line {
public:
    explicit FakeLine(Journal& journal) : journal(journal) {}

    ClockScript clock;
    bool refuseOpen = false;
    bool neverDrains = false;   // held back, as by XOFF
    std::int64_t lostAt = -1;   // from this virtual time on the line has failed
    std::int64_t msPerByte = 0; // how long a written byte waits in the buffer
    Bytes fromHost;             // every byte written, in order
    std::vector<std::int64_t> writeTimes;
    int commandsSeen = 0;
    int acksSeen = 0;

    // Bytes that arrive at a virtual time, with nothing written first.
    void arrives(std::int64_t at, Bytes bytes) { inbox.push_back({at, std::move(bytes)}); }
    // Another clock: it takes every write instead of the script.
    std::function<void(const Bytes&)> peer;

    bool open(std::int16_t port, const serial::LineSettings& settings, serial::Handshake handshake) override
    {
        journal.add("open " + std::to_string(port) + " " + serial::settingsText(settings) + " " +
                    std::to_string(static_cast<int>(handshake)));
        open_ = !refuseOpen;
        error = refuseOpen ? "No such file or directory" : "";
        return open_;
    }
    bool isOpen() const override { return open_ && !lost(); }
    void close() override
    {
        journal.add("close");
        open_ = false;
        inbox.clear();
    }
    bool write(const Bytes& bytes) override
    {
        if (!isOpen())
            return false;
        if (bytes.empty())
            return true;
        journal.add("write " + hex(bytes));
        fromHost += bytes;
        writeTimes.push_back(journal.now);
        sendingUntil = journal.now + msPerByte * static_cast<std::int64_t>(bytes.size());
        if (peer)
            peer(bytes);
        else
            answer(bytes);
        return true;
    }
    std::optional<int> bytesToSend() override
    {
        if (!isOpen())
            return std::nullopt;
        return neverDrains || journal.now < sendingUntil ? 1 : 0;
    }
    bool drain() override
    {
        journal.add("drain");
        return isOpen();
    }
    std::optional<int> bytesWaiting() override
    {
        if (!isOpen())
            return std::nullopt;
        return static_cast<int>(due().size());
    }
    std::optional<Bytes> takeAll() override
    {
        if (!isOpen())
            return std::nullopt;
        Bytes taken = due();
        std::erase_if(inbox, [this](const auto& a) { return a.first <= journal.now; });
        return taken;
    }
    double bytesPerSecond() const override { return 960; }
    std::string deviceFor(std::int16_t port) const override { return "/dev/fake" + std::to_string(port); }
    std::string lastError() const override { return isOpen() || !open_ ? error : "line lost"; }
    std::string error; // the system's reason for a refused open

    bool bytesWaitingNow() const { return isOpen() && !due().empty(); }
    // When the bytes handed over will have left.
    std::int64_t sentAt() const
    {
        return neverDrains ? std::numeric_limits<std::int64_t>::max() : sendingUntil;
    }
    // When bytes next arrive after now, as a window's line wakes a wait.
    std::optional<std::int64_t> nextArrival() const
    {
        std::optional<std::int64_t> next;
        for (const auto& entry : inbox)
            if (entry.first > journal.now && (!next || entry.first < *next))
                next = entry.first;
        return next;
    }

private:
    bool lost() const { return lostAt >= 0 && journal.now >= lostAt; }
    Bytes due() const
    {
        Bytes out;
        for (const auto& [at, bytes] : inbox)
            if (at <= journal.now)
                out += bytes;
        return out;
    }
    void answer(const Bytes& written)
    {
        const std::int64_t at = journal.now + clock.latencyMs;
        if (written == raceReadCommand) {
            const std::size_t i =
                std::min<std::size_t>(static_cast<std::size_t>(commandsSeen), clock.answers.size() - 1);
            ++commandsSeen;
            if (clock.answers[i])
                arrives(at, *clock.answers[i]);
        } else if (written == ack) {
            const auto record = static_cast<std::size_t>(acksSeen++);
            if (record < clock.records.size())
                arrives(at, clock.records[record]);
            else if (record == clock.records.size() && clock.endMark)
                arrives(at, "\x04");
        }
    }

    Journal& journal;
    bool open_ = false;
    std::int64_t sendingUntil = 0;
    std::vector<std::pair<std::int64_t, Bytes>> inbox;
};

// Virtual time, and a window's loop on it: the loop sleeps until what the
// program's wake says (its time, or the line's arrivals or bytes leaving
// when it names them) or the next window event, whichever comes first, runs
// the events that fall due, and resumes the program. Nothing else moves the
// clock, so that a wait of the wrong kind shows in the times.
class FakeLoop : public Clock {
public:
    FakeLoop(Journal& journal, const FakeLine& line) : journal(journal), line(line) {}

    // A window event (a button press) at a virtual time.
    void at(std::int64_t when, std::function<void()> event) { events.push_back({when, std::move(event)}); }
    long resumes = 0; // times the loop resumed the program
    // A loop that does not watch the line: bytes wake nothing, the wait
    // runs to its time.
    bool wakesOnBytes = true;
    // run() gives up after this many resumes: a wait without end.
    long resumeLimit = std::numeric_limits<long>::max();

    std::int64_t nowMs() override { return journal.now; }

    // Runs until nothing waits and no event is left, or until done.
    void run(
        const std::function<std::optional<Wake>()>& wake, const std::function<void()>& resume,
        const std::function<bool()>& done = [] { return false; })
    {
        runDue();
        while (!done() && resumes < resumeLimit) {
            const std::optional<Wake> w = wake();
            std::optional<std::int64_t> next;
            if (w && w->at != Wake::never)
                next = std::max(w->at, journal.now);
            const auto sooner = [&next](std::int64_t at) { next = next ? std::min(*next, at) : at; };
            if (w && w->onBytes && wakesOnBytes) {
                if (line.bytesWaitingNow())
                    sooner(journal.now);
                else if (const auto arrival = line.nextArrival())
                    sooner(*arrival);
            }
            if (w && w->onSent && line.sentAt() != std::numeric_limits<std::int64_t>::max())
                sooner(std::max(line.sentAt(), journal.now));
            for (const auto& e : events)
                next = std::min(next.value_or(e.first), std::max(e.first, journal.now));
            if (!next)
                return;
            journal.now = *next;
            runDue();
            if (wake()) {
                ++resumes;
                resume();
            }
        }
    }
    // The loop of program's window, and of every other run alsoRun names.
    void run(Program& program)
    {
        std::vector<Program*> programs = others;
        programs.push_back(&program);
        const auto wake = [&programs] {
            std::optional<Wake> first;
            for (Program* p : programs)
                if (const std::optional<Wake> w = p->wake())
                    first = first ? Wake{std::min(first->at, w->at), first->onBytes || w->onBytes,
                                         first->onSent || w->onSent}
                                  : *w;
            return first;
        };
        const auto resume = [&programs] {
            for (Program* p : programs)
                if (p->wake())
                    p->resume();
        };
        run(wake, resume);
    }
    // A second run of the program beside the one run() is given.
    void alsoRun(Program& program) { others.push_back(&program); }

private:
    void runDue()
    {
        for (std::size_t i = 0; i < events.size();) {
            if (events[i].first <= journal.now) {
                auto event = std::move(events[i].second);
                events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
                event();
            } else {
                ++i;
            }
        }
    }

    Journal& journal;
    const FakeLine& line;
    std::vector<Program*> others;
    std::vector<std::pair<std::int64_t, std::function<void()>>> events;
};

// Paths are "C:" and names joined with backslashes, as on the original
// system; folders exist only once made. A link is a name that leads
// elsewhere; nothing here follows one. The race file a read creates keeps
// its bytes whatever happens to its name, as an open file does.
class FakeFiles : public Files {
public:
    explicit FakeFiles(Journal& journal) : journal(journal) {}

    std::set<std::string> folders;
    std::map<std::string, Bytes> files;
    std::map<std::string, std::string> links; // name: where it leads
    std::set<std::string> undeletable;
    int room = -1; // records that still fit; -1 for no end
    bool syncFails = false;
    std::int64_t appendMs = 0; // how long each record takes to reach the disk
    // Runs once a file has been kept aside, with its new name.
    std::function<void(const std::string&)> onKept;

    std::string driveC() override { return "C:"; }
    std::string join(const std::string& folder, const std::string& name) override
    {
        return folder + "\\" + name;
    }
    bool exists(const std::string& path) override
    {
        return files.count(path) || folders.count(path) || links.count(path);
    }
    bool isFolder(const std::string& path) override { return folders.count(path) > 0; }
    std::vector<std::string> names(const std::string& folder) override
    {
        std::vector<std::string> out;
        const auto add = [&](const std::string& path) {
            if (path.size() > folder.size() + 1 && path.rfind(folder + "\\", 0) == 0 &&
                path.find('\\', folder.size() + 1) == std::string::npos)
                out.push_back(path.substr(folder.size() + 1));
        };
        for (const std::string& f : folders)
            add(f);
        for (const auto& [path, bytes] : files)
            add(path);
        for (const auto& [path, target] : links)
            add(path);
        return out;
    }
    // When each file was last written, in virtual ms; 0 unless appended to.
    std::map<std::string, std::int64_t> writtenAt;
    std::set<std::string> unmovable;
    // Virtual time 0 is 2026-05-09 18:42:07 on the system's clock.
    static LocalTime localTime(std::int64_t ms)
    {
        const std::int64_t s = 18 * 3600 + 42 * 60 + 7 + ms / 1000;
        return {2026,
                5,
                9 + static_cast<int>(s / 86400),
                static_cast<int>(s / 3600 % 24),
                static_cast<int>(s / 60 % 60),
                static_cast<int>(s % 60)};
    }
    std::optional<FileFacts> facts(const std::string& path) override
    {
        if (folders.count(path) || links.count(path))
            return FileFacts{false, 0, localTime(0)};
        const auto f = files.find(path);
        if (f == files.end())
            return std::nullopt;
        const auto at = writtenAt.find(path);
        return FileFacts{true, f->second.size(), localTime(at == writtenAt.end() ? 0 : at->second)};
    }
    Moved moveAside(const std::string& from, const std::string& to) override
    {
        journal.add("move " + from + " to " + to);
        if (unmovable.count(from))
            return Moved::No;
        if (exists(to))
            return Moved::NameTaken;
        if (const auto link = links.extract(from)) {
            links[to] = link.mapped();
            return Moved::Yes;
        }
        files[to] = files[from];
        files.erase(from);
        if (const auto at = writtenAt.extract(from))
            writtenAt[to] = at.mapped();
        if (race.path == from)
            race.path = to;
        if (onKept)
            onKept(to);
        return Moved::Yes;
    }
    bool remove(const std::string& path) override
    {
        journal.add("remove " + path);
        if (undeletable.count(path))
            return false;
        unname(path);
        links.erase(path);
        return true;
    }
    // Another program puts a link where a file was, as ln -sf does.
    void plantLink(const std::string& path, const std::string& target)
    {
        unname(path);
        links[path] = target;
    }

    // The race folders held, each by the number of the process holding it.
    std::map<std::string, int> held;
    Hold holdFolderFor(int process, const std::string& folder, std::string& holder)
    {
        journal.add("hold " + folder);
        const auto h = held.find(folder);
        if (h != held.end() && h->second != process) {
            holder = "pid 4242 (orvelle)";
            return Hold::ByAnother;
        }
        held[folder] = process;
        return Hold::Yes;
    }
    void releaseFor(int process)
    {
        std::erase_if(held, [&](const auto& h) { return h.second == process; });
    }
    Hold holdFolder(const std::string& folder, std::string& holder) override
    {
        return holdFolderFor(1, folder, holder);
    }
    void releaseFolder() override { releaseFor(1); }

    Created createRaceFile(const std::string& path) override
    {
        journal.add("create " + path);
        if (exists(path))
            return Created::NameTaken;
        if (!folders.count(path.substr(0, path.rfind('\\'))))
            return Created::No;
        files[path];
        race = {path, {}};
        return Created::Yes;
    }
    bool appendToRaceFile(const Bytes& line) override
    {
        journal.add("append " + race.path.value_or("(nameless)"));
        if (room == 0)
            return false;
        if (room > 0)
            --room;
        raceBytes() += line;
        journal.now += appendMs;
        race.writtenAt = journal.now;
        if (race.path)
            writtenAt[*race.path] = journal.now;
        return true;
    }
    RaceFilePlace placeOfRaceFile(const std::string& path) override
    {
        RaceFilePlace place;
        place.modified = localTime(race.writtenAt);
        if (race.path != path)
            place.kind = race.path ? RaceFilePlace::Elsewhere : RaceFilePlace::Nameless;
        place.path = race.path.value_or("");
        return place;
    }
    Created copyRaceFile(const std::string& path) override
    {
        journal.add("copy to " + path);
        if (exists(path))
            return Created::NameTaken;
        files[path] = raceBytes();
        return Created::Yes;
    }
    void discardEmptyRaceFile(const std::string& path) override
    {
        if (race.path == path && files[path].empty())
            files.erase(path);
        closeRaceFile();
    }
    void closeRaceFile() override { race = {}; }

    bool syncFolderOf(const std::string& path) override
    {
        journal.add("sync folder of " + path);
        return !syncFails;
    }
    std::string error = "No space left on device"; // the system's reason for any failure
    std::string lastError() const override { return error; }

private:
    struct RaceFile {
        std::optional<std::string> path; // its name now; none once deleted
        Bytes nameless;                  // its bytes once it has no name
        std::int64_t writtenAt = 0;
    };
    Bytes& raceBytes() { return race.path ? files[*race.path] : race.nameless; }
    // The name goes; the race file's bytes stay with the read that has it open.
    void unname(const std::string& path)
    {
        if (race.path == path) {
            race.nameless = files[path];
            race.path.reset();
        }
        files.erase(path);
    }

    Journal& journal;
    RaceFile race;
};

// The same disk as seen by a second run of the program: its own holds.
class SecondRunFiles : public Files {
public:
    explicit SecondRunFiles(FakeFiles& disk) : disk(disk) {}
    std::string driveC() override { return disk.driveC(); }
    std::string join(const std::string& f, const std::string& n) override { return disk.join(f, n); }
    bool exists(const std::string& p) override { return disk.exists(p); }
    bool isFolder(const std::string& p) override { return disk.isFolder(p); }
    std::vector<std::string> names(const std::string& f) override { return disk.names(f); }
    bool remove(const std::string& p) override { return disk.remove(p); }
    std::optional<FileFacts> facts(const std::string& p) override { return disk.facts(p); }
    Moved moveAside(const std::string& f, const std::string& t) override { return disk.moveAside(f, t); }
    Hold holdFolder(const std::string& f, std::string& holder) override
    {
        return disk.holdFolderFor(2, f, holder);
    }
    void releaseFolder() override { disk.releaseFor(2); }
    // A second run that gets this far has failed its case: it never writes.
    Created createRaceFile(const std::string&) override { return Created::No; }
    bool appendToRaceFile(const Bytes&) override { return false; }
    RaceFilePlace placeOfRaceFile(const std::string&) override { return {}; }
    Created copyRaceFile(const std::string&) override { return Created::No; }
    void discardEmptyRaceFile(const std::string&) override {}
    void closeRaceFile() override {}
    bool syncFolderOf(const std::string& p) override { return disk.syncFolderOf(p); }
    std::string lastError() const override { return disk.lastError(); }

private:
    FakeFiles& disk;
};

class FakeWindow : public Display, public Dialogs, public Report {
public:
    std::string status = ".";
    std::string received = ".";
    std::string lastByteHex = ".";
    Bytes transmit = ".";
    std::vector<std::string> messageBoxes;
    std::optional<std::string> typed; // empty: Cancel

    void showStatus(std::string_view text) override { status = text; }
    void showReceived(const Bytes& bytes) override { received = bytes; }
    void showReceivedMessage(std::string_view text) override { received = text; }
    void showLastByteHex(std::string_view text) override { lastByteHex = text; }
    void showTransmit(const Bytes& bytes) override { transmit = bytes; }
    void messageBox(std::string_view text, std::function<void()> closed) override
    {
        messageBoxes.emplace_back(text);
        closed();
    }
    void askText(std::string_view, std::function<void(std::string)> answered) override
    {
        answered(typed.value_or(""));
    }
    std::vector<std::string> reported; // each failure told, in order
    void failure(std::string_view text) override { reported.emplace_back(text); }
    std::vector<std::string> noticed; // each notice told, in order
    void notice(std::string_view text) override { noticed.emplace_back(text); }
};

// The program among the fakes, with a drive C holding the folder RACE1.
struct Bench {
    Journal journal;
    FakeLine line{journal};
    FakeLoop loop{journal, line};
    FakeFiles files{journal};
    FakeWindow window;
    Program program{line, loop, files, window, window, window};
    std::vector<ExitStatus> ends; // each end of the program, in order
    std::int64_t endedAt = -1;

    explicit Bench(std::string startArgument = "P1100RACE1")
    {
        program.startArgument = std::move(startArgument);
        program.onEnd = [this](ExitStatus how) {
            ends.push_back(how);
            endedAt = journal.now;
        };
        files.folders.insert("C:\\RACE1");
    }
    // A press, then the window's loop until the program has nothing left to
    // wait for.
    void readRace()
    {
        program.readRacePressed();
        loop.run(program);
    }
    void hexSend()
    {
        program.hexSendPressed();
        loop.run(program);
    }
    void exit()
    {
        program.exitPressed();
        loop.run(program);
    }
    // Result files of an earlier read.
    void oldFiles()
    {
        files.files["C:\\RACE1\\FEN4X.TXT"] = "old\r\n";
        files.files["C:\\RACE1\\FENLOG.TXT"] = "old\r\n";
    }
    std::optional<Bytes> file(const char* name) const
    {
        const auto f = files.files.find(std::string("C:\\RACE1\\") + name);
        return f == files.files.end() ? std::nullopt : std::optional<Bytes>(f->second);
    }
    std::optional<Bytes> output() const { return file("FEN4X.TXT"); }
    // The files an earlier read's records were kept in, by name.
    std::map<std::string, Bytes> kept() const
    {
        std::map<std::string, Bytes> out;
        for (const auto& [path, bytes] : files.files)
            if (path.rfind("C:\\RACE1\\FEN4X-", 0) == 0)
                out[path.substr(9)] = bytes;
        return out;
    }
};

} // namespace orv::test

namespace orv::test {

// The line's conversation by itself, on the fakes, with SAIR as a flag.
struct SessionBench {
    Journal journal;
    FakeLine line{journal};
    FakeLoop loop{journal, line};
    Waits waits{loop};
    FakeWindow window;
    bool ending = false;
    LineSession session{line, waits, window, ending};

    // Runs one step of the conversation to its end on the loop.
    template <typename T>
    T run(Op<T> op)
    {
        op.start();
        loop.run([this] { return waits.wake(); }, [this] { waits.resume(); }, [&op] { return op.done(); });
        return op.result();
    }
    void run(Op<void> op)
    {
        op.start();
        loop.run([this] { return waits.wake(); }, [this] { waits.resume(); }, [&op] { return op.done(); });
    }
};

} // namespace orv::test
