/*
 * Builds the report text. variablesLine states which driver variables are set, and
 * withVariablesPorts appends every port those variables name that the list lacks. driversReaching
 * says how kordlink and orvelle reach a port. describe puts a port's lines together from its
 * facts, those driver lines and accessTo. With ask set and the port free, describe also opens the
 * port with the Talvix line settings, sends kordlink's status query through askTalvix and records
 * in the Tally whether anything answered. All three loops read kDrivers, so a row added there
 * reaches each of them.
 */
#include "port_report.hpp"

#include "core/start_argument.hpp"
#include "hex_text.hpp"
#include "port_names.hpp"
#include "serial_port.hpp"
#include "talvix_line.hpp"
#include "tr.hpp"

#include <cstdlib>

namespace ports {

namespace {

// The status query, the answer of a ready clock and the pause after every
// byte are kordlink's own (talvix_line.hpp).
constexpr unsigned kReadSliceMs = 50;
// Each slice is one readByte bounded by kReadSliceMs, so 10 × 50 ms gives the 500 ms.
constexpr int kAnswerSlices = 10; // half a second for the answer

std::optional<std::string> variableValue(const std::string& variable)
{
    const char* value = std::getenv(variable.c_str());
    // Unset and empty both count as not set.
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return value;
}

struct Driver {
    const char* name;
    const char* prefix; // of its variables: KORDLINK_COM1
    // Inclusive bounds of the port numbers looped over. kordlink's limits are characters, turned
    // into numbers by subtracting '0' in kDrivers; orvelle's are used as they are.
    int first, last;
    const char* way;    // what names a port on its command line
    bool startArgument; // orvelle's: the digit shown in its place
};

const Driver kDrivers[] = {
    {"kordlink", kord::kPortVariablePrefix, kord::kFirstPort - '0', kord::kLastPort - '0', "COMPORT", false},
    {"orvelle", orv::kPortVariablePrefix, orv::kFirstPort, orv::kLastPort,
     i18n::marked("start argument port digit"), true},
};

// "COMPORT 1", "start argument port digit 3 (P3...)"
std::string wayTo(const Driver& driver, int port)
{
    const std::string n = std::to_string(port);
    const std::string way = i18n::tr(driver.way);
    return driver.startArgument ? i18n::tr("%s %s (P%s...)", way, n, n) : way + " " + n;
}

// The line as kordlink opens it for a Talvix clock.
serial::OpenRequest talvixLine()
{
    serial::OpenRequest request;
    request.settings = kord::kTalvixLine;
    request.modemLines = serial::ModemLines::Off;
    // This is the read timeout of each readByte, the slice that askTalvix counts in.
    request.readTimeoutMs = kReadSliceMs;
    return request;
}

// What a Talvix clock on the port says to the status query; answered is set
// when any byte came back.
std::string askTalvix(const std::string& device, bool& answered, bool& busy)
{
    serial::Port port;
    const serial::Opened opened = port.open(device, talvixLine());
    if (opened == serial::Opened::Failed) {
        // busy lets describe print the port as in use instead of the not-asked text.
        busy = port.trouble().fault == serial::Fault::Busy;
        return i18n::tr("not asked: %s", port.trouble().text());
    }
    // The port opened but took no line settings, so nothing is sent.
    if (opened == serial::Opened::Unsettled)
        return i18n::tr("not asked: the device takes no serial settings: %s", port.trouble().text());
    // Whatever the line held from before is no answer.
    std::uint8_t byte = 0;
    // Drains stale input before the query. It stops at the first read that yields no byte, and
    // after at most 1000 bytes so a line that keeps sending cannot hold it.
    for (int left = 1000; left > 0 && port.readByte(byte) == serial::Read::Byte; --left) {}
    for (std::uint8_t query : kord::kStatusQuery) {
        if (!port.writeByte(query))
            return i18n::tr("not asked: the query could not be written");
        // Each query byte is followed by kordlink's own pause.
        pauseMs(kord::kBytePauseMs);
    }
    // The first byte to arrive decides the result. Slices without a byte just count down, and a
    // failed read ends the wait at once.
    for (int slice = 0; slice < kAnswerSlices; ++slice) {
        const serial::Read got = port.readByte(byte);
        if (got == serial::Read::Failed)
            return i18n::tr("the line went away: %s", port.trouble().text());
        if (got != serial::Read::Byte)
            continue;
        answered = true;
        if (byte == kord::kReady)
            return i18n::tr("a Talvix clock answered \"O\": ready");
        return i18n::tr("something answered %s, not \"O\": a Talvix clock not ready, or another device",
                        hex_text::byte(byte));
    }
    return i18n::tr("no answer to the Talvix status query");
}

} // namespace

std::string variablesLine()
{
    std::string set;
    for (const Driver& driver : kDrivers)
        for (int port = driver.first; port <= driver.last; ++port) {
            // Variables are checked in kDrivers order, each driver from first to last, and the
            // line lists them in that order.
            const std::string variable = serial::portVariable(driver.prefix, port);
            if (const auto value = variableValue(variable))
                set += " " + variable + "=" + *value;
        }
    if (set.empty())
        return i18n::tr("no KORDLINK_COMn or ORVELLE_COMn is set\n");
    return i18n::tr("set:%s\n", set);
}

std::vector<Port> withVariablesPorts(std::vector<Port> listed)
{
    // Ports at or past this index were added for earlier variables in this same loop.
    const std::size_t listedBySystem = listed.size();
    for (const Driver& driver : kDrivers)
        for (int port = driver.first; port <= driver.last; ++port) {
            const std::string variable = serial::portVariable(driver.prefix, port);
            const auto value = variableValue(variable);
            if (!value)
                continue;
            // The device the driver opens, in this system's form.
            const std::string device = serial::devicePath(driver.prefix, port);
            bool known = false;
            for (std::size_t i = 0; i < listed.size() && !known; ++i) {
                known = samePort(listed[i].device, device);
                // A port the system listed gets no namedBy entry. Only ports added for a variable
                // collect later variables that lead to the same device; two variables naming one
                // unlisted port give a single entry marked by both.
                if (known && i >= listedBySystem)
                    listed[i].namedBy.push_back(variable);
            }
            if (!known) {
                // Built from the variable's own value, so the name is shown as the technician
                // wrote it.
                Port named = portNamed(*value);
                named.namedBy.push_back(variable);
                listed.push_back(std::move(named));
            }
        }
    return listed;
}

std::vector<std::string> driversReaching(const Port& port)
{
    std::vector<std::string> lines;
    for (const Driver& driver : kDrivers) {
        std::string ways;
        for (int n = driver.first; n <= driver.last; ++n) {
            if (!samePort(serial::devicePath(driver.prefix, n), port.device))
                continue;
            const std::string variable = serial::portVariable(driver.prefix, n);
            ways += (ways.empty() ? "" : ", ") + (variableValue(variable)
                                                      ? i18n::tr("%s, through %s", wayTo(driver, n), variable)
                                                      : wayTo(driver, n));
        }
        // When none of the driver's port numbers leads here, the line says how to fix that: set
        // the driver's first variable to the port's toName.
        if (ways.empty())
            ways = i18n::tr("no %s reaches it; %s=%s makes %s reach it", i18n::tr(driver.way),
                            serial::portVariable(driver.prefix, driver.first), port.toName,
                            wayTo(driver, driver.first));
        lines.push_back(std::string(driver.name) + ": " + ways);
    }
    return lines;
}

std::string describe(const Port& port, bool ask, Tally& tally)
{
    // Set for every port described, so the caller can tell that something was shown.
    tally.listed = true;
    std::string text = port.name;
    for (std::size_t i = 0; i < port.namedBy.size(); ++i)
        text += (i == 0 ? "  (" : ", ") + port.namedBy[i] + (i + 1 == port.namedBy.size() ? ")" : "");
    text += "\n";
    for (const std::string& fact : port.facts)
        text += "  " + fact + "\n";
    for (const std::string& line : driversReaching(port))
        text += "  " + line + "\n";
    const Access access = accessTo(port);
    // Busy does not bar the port here: it means another program holds it, which the held line
    // below reports.
    if (access.trouble.fault != serial::Fault::None && access.trouble.fault != serial::Fault::Busy)
        return text + i18n::tr("  you may open it: no: %s\n", access.trouble.text());
    text += i18n::tr("  you may open it: yes\n");
    const bool held = access.holder || access.trouble.fault == serial::Fault::Busy;
    if (access.holder)
        text += i18n::tr("  held by another program: yes, %s\n", *access.holder);
    else if (held)
        text += i18n::tr("  held by another program: yes: %s\n", access.trouble.text());
    else
        text += i18n::tr("  held by another program: no\n");
    if (!ask)
        return text;
    // A port held by another program is never queried, so the report writes nothing into that
    // program's line.
    if (held)
        return text + i18n::tr("  clock: not asked, the port is in use\n");
    bool answered = false, busy = false;
    const std::string said = askTalvix(port.device, answered, busy);
    // Once any port has answered, the tally stays true.
    tally.clockAnswered = tally.clockAnswered || answered;
    // busy can still be set here when askTalvix's open finds the port taken after accessTo saw it
    // free.
    return text +
           (busy ? i18n::tr("  clock: not asked, the port is in use\n") : i18n::tr("  clock: %s\n", said));
}

} // namespace ports
