#include "qt_line.hpp"

#include "core/start_argument.hpp"
#include "port_names.hpp"
#include "tr.hpp"

#include <algorithm>
#include <climits>

QtLine::QtLine(QObject* parent) : QObject(parent)
{
    // Each watch ends with its first news: bytes left waiting until the
    // program takes them must not wake every later wait.
    connect(&arrivals, &QSocketNotifier::activated, this, [this] {
        arrivals.setEnabled(false);
        emit arrived();
    });
    connect(&room, &QSocketNotifier::activated, this, &QtLine::onRoom);
}

QtLine::~QtLine() { close(); }

std::string QtLine::deviceFor(std::int16_t number) const
{
    return serial::devicePath(orv::kPortVariablePrefix, number);
}

bool QtLine::refuse(std::string why)
{
    lastError_ = std::move(why);
    return false;
}

bool QtLine::requireOpen()
{
    return isOpen() || refuse(dropReason.empty() ? i18n::tr("port not open") : dropReason);
}

void QtLine::fail()
{
    dropReason = i18n::tr("line lost: %s", port.trouble().text());
    lastError_ = dropReason;
    arrivals.setEnabled(false);
    room.setEnabled(false);
    outgoing.clear();
    port.close();
}

bool QtLine::open(std::int16_t number, const serial::LineSettings& lineSettings, serial::Handshake handshake)
{
    close();
    dropReason.clear();
    if (number < 1 || number > 255)
        return refuse(i18n::tr("invalid port number"));
    settings = lineSettings;

    serial::OpenRequest request;
    request.settings = settings;
    request.handshake = handshake;
    request.modemLines = serial::ModemLines::On;
    request.background = true;
    switch (port.open(deviceFor(number), request)) {
    case serial::Opened::Configured: break;
    case serial::Opened::Failed: return refuse(port.trouble().text());
    case serial::Opened::Unsettled: {
        const serial::Trouble why = port.trouble();
        port.close();
        return refuse(why.fault == serial::Fault::Unsettled
                          ? i18n::tr("not a serial line: %s", why.text())
                          : i18n::tr("the line does not take these settings: %s", why.text()));
    }
    }
    // What came before the line was opened is no answer.
    if (!port.discardPending()) {
        fail();
        return false;
    }
    const auto descriptor = static_cast<qintptr>(port.nativeHandle());
    arrivals.setSocket(descriptor);
    room.setSocket(descriptor);
    return true;
}

void QtLine::close()
{
    if (!isOpen())
        return;
    arrivals.setEnabled(false);
    room.setEnabled(false);
    // What was handed over reaches the wire before the port is let go;
    // bytes held back by handshaking are dropped, or the close would wait
    // for them as long as the system lets it.
    if (outgoing.empty() && port.bytesQueued() == 0)
        static_cast<void>(port.drain());
    else
        static_cast<void>(port.discardPending());
    outgoing.clear();
    port.close();
}

bool QtLine::push()
{
    while (!outgoing.empty()) {
        const std::optional<std::size_t> taken = port.writeNow(outgoing.data(), outgoing.size());
        if (!taken) {
            fail();
            return false;
        }
        if (*taken == 0)
            break; // the rest goes once the system has room
        outgoing.erase(0, *taken);
    }
    room.setEnabled(!outgoing.empty());
    return true;
}

void QtLine::onRoom()
{
    if (!push() || outgoing.empty())
        emit sent();
}

void QtLine::watchArrivals(bool on) { arrivals.setEnabled(on && isOpen()); }

bool QtLine::write(const orv::Bytes& bytes)
{
    if (!requireOpen())
        return false;
    outgoing += bytes;
    return push();
}

std::optional<int> QtLine::bytesToSend()
{
    if (!requireOpen() || !push())
        return std::nullopt;
    const std::optional<int> queued = port.bytesQueued();
    if (!queued) {
        fail();
        return std::nullopt;
    }
    return static_cast<int>(
        std::min<std::size_t>(outgoing.size() + static_cast<std::size_t>(*queued), INT_MAX));
}

bool QtLine::drain()
{
    if (!requireOpen())
        return false;
    if (port.drain())
        return true;
    fail();
    return false;
}

std::optional<int> QtLine::bytesWaiting()
{
    if (!requireOpen())
        return std::nullopt;
    const std::optional<int> waiting = port.bytesWaiting();
    if (!waiting)
        fail();
    return waiting;
}

std::optional<orv::Bytes> QtLine::takeAll()
{
    if (!requireOpen())
        return std::nullopt;
    orv::Bytes all;
    char chunk[1024];
    for (;;) {
        const std::optional<std::size_t> got = port.readWaiting(chunk, sizeof chunk);
        if (!got) {
            // Bytes that came before the line went are still the clock's:
            // they are taken, and the next look at the line finds it lost.
            if (!all.empty())
                return all;
            fail();
            return std::nullopt;
        }
        if (*got == 0)
            return all;
        all.append(chunk, *got);
    }
}
