#include "race_read.hpp"

#include "comm_control.hpp"
#include "drive_c.hpp"
#include "form1.hpp"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>

namespace {

const QByteArray raceReadCommand("\x02\x81\x57\xD8\x80\x03", 6);
const QByteArray ack(1, '\x06');
constexpr char endMark = '\x04';

bool isDigits(const QString& s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The folder goes straight under the drive: no separators, no "..", no drive.
bool isPlainFolderName(const QString& name)
{
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    return !name.contains(QLatin1String("..")) && !name.trimmed().isEmpty();
}

// lastByteHex read as a decimal number; empty when it is not one.
std::optional<int> decimalValue(const QString& text)
{
    if (text.isEmpty() || !isDigits(text))
        return std::nullopt;
    return text.toInt();
}

} // namespace

std::optional<StartArgument> parseStartArgument(const QString& text)
{
    if (text.size() != 10 || text[0] != QLatin1Char('P'))
        return std::nullopt;
    if (!isDigits(text.mid(1, 4)) || !isPlainFolderName(text.mid(5, 5)))
        return std::nullopt;
    StartArgument arg;
    arg.port = static_cast<std::int16_t>(text.mid(1, 1).toInt());
    arg.readDelay = static_cast<std::int16_t>(text.mid(2, 3).toInt());
    arg.folder = text.mid(5, 5);
    return arg;
}

void Form1::lerrelogio_Click()
{
    // One race read at a time: a second press during a read is ignored.
    if (busy || ending_)
        return;
    busy = true;
    // SAIR or the window's close mid-read makes it return at once.
    runRaceRead();
    busy = false;
}

void Form1::runRaceRead()
{
    const std::optional<StartArgument> arg = parseStartArgument(startArgument_);
    if (!arg) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Orvelle"),
                        QStringLiteral("Erro no sistema.Solicite Assistência técnica."), QMessageBox::Ok,
                        this);
        box.exec();
        endProgram();
        return;
    }

    Globals& g = globals;
    const QString folder = driveCFolder() + QLatin1Char('/') + arg->folder;
    g.outputPath = folder + QStringLiteral("/FEN4X.TXT");
    if (QFile::exists(g.outputPath) && !QFile::remove(g.outputPath)) {
        raceReadFailure(QStringLiteral("Não foi possível apagar o ficheiro FEN4X.TXT."));
        return;
    }
    g.logPath = folder + QStringLiteral("/FENLOG.TXT");
    if (QFile::exists(g.logPath) && !QFile::remove(g.logPath)) {
        raceReadFailure(QStringLiteral("Não foi possível apagar o ficheiro FENLOG.TXT."));
        return;
    }

    g.readDelay = arg->readDelay;
    g.portNumber = arg->port;
    Text1->setBytes(raceReadCommand);

    switch (raceReadSteps(*arg)) {
    case Step::LineFailed: raceReadFailure(QStringLiteral("Erro na Porta Série ou na Comunicação.")); break;
    case Step::RecordNotStored:
        raceReadFailure(QStringLiteral("Erro: não foi possível gravar o ficheiro FEN4X.TXT."));
        break;
    default:
        // Ok has already ended the program; Ending leaves nothing else to run.
        break;
    }
}

Step Form1::raceReadSteps(const StartArgument& arg)
{
    Globals& g = globals;
    if (const Step s = g.OpenLine(); s != Step::Ok)
        return s;
    if (const Step s = g.WaitMilliseconds(raceTiming.settleMs); s != Step::Ok)
        return s;

    if (F_Comm1.portOpen()) {
        if (const Step s = g.SendText(Text1->bytes()); s != Step::Ok)
            return s;
        g.readDelay = static_cast<std::int16_t>(raceTiming.handshakeDelayMs);
        // The last byte of the answer decides: NAK (hex 15) asks for the
        // command again, a last byte written with digits only lets the
        // records come, anything else is no answer.
        int resends = 0;
        for (;;) {
            // Nothing received leaves the byte seen last to decide.
            const Step received = g.ReceiveText();
            if (received != Step::Ok && received != Step::NothingReceived)
                return received;
            const std::optional<int> last = decimalValue(g.lastByteHex);
            if (!last)
                return Step::LineFailed; // no usable answer to the command
            if (*last != 15)
                break;
            if (++resends > raceTiming.maxResends)
                return Step::LineFailed; // the clock keeps refusing the command
            if (const Step s = g.SendText(Text1->bytes()); s != Step::Ok)
                return s;
        }
        if (const Step s = g.SendText(ack); s != Step::Ok)
            return s;
        g.readDelay = arg.readDelay;
    }

    CLaser->clear();
    if (const Step s = g.ReadRecords(); s != Step::Ok)
        return s;
    g.CloseLine();
    Text5->setText(QStringLiteral("Ligação Terminada"));
    if (const Step s = g.WaitMilliseconds(raceTiming.endPauseMs); s != Step::Ok)
        return s;
    endProgram();
    return Step::Ok;
}

void Form1::raceReadFailure(const QString& message)
{
    Text5->setText(message);
    if (globals.WaitMilliseconds(raceTiming.failurePauseMs) == Step::Ending)
        return;
    globals.CloseLine();
    endProgram();
}

Step Globals::ReadRecords()
{
    const RaceReadTiming& timing = form.raceTiming;
    // Takes the next transmission. A wait that ends with nothing received is
    // waited again, so that no transmission is taken twice; a clock silent
    // past the limit has failed.
    auto takeNext = [&]() -> Step {
        QElapsedTimer silence;
        silence.start();
        for (;;) {
            const Step received = ReceiveText();
            if (received != Step::NothingReceived)
                return received;
            if (silence.elapsed() >= timing.silenceLimitMs)
                return Step::LineFailed;
            if (const Step s = WaitMilliseconds(timing.retryPauseMs); s != Step::Ok)
                return s;
        }
    };

    if (const Step s = takeNext(); s != Step::Ok)
        return s;
    if (receivedText.isEmpty() || receivedText.at(0) == endMark)
        return Step::Ok;
    for (int count = 0; count <= 1000; ++count) {
        if (receivedText.at(0) == endMark)
            return Step::Ok;
        // A record is acknowledged only once it is on disk.
        if (const Step s = AppendRecord(); s != Step::Ok)
            return s;
        if (const Step s = SendText(ack); s != Step::Ok)
            return s;
        if (const Step s = takeNext(); s != Step::Ok)
            return s;
    }
    return Step::Ok;
}
