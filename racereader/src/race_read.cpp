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

bool isDigits(const QString &s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The folder goes straight under the drive: no separators, no "..", no drive.
bool isPlainFolderName(const QString &name)
{
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    return !name.contains(QLatin1String("..")) && !name.trimmed().isEmpty();
}

// lastByteHex read as a decimal number; empty when it is not one.
std::optional<int> decimalValue(const QString &text)
{
    if (text.isEmpty() || !isDigits(text))
        return std::nullopt;
    return text.toInt();
}

} // namespace

std::optional<StartArgument> parseStartArgument(const QString &text)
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
    try {
        runRaceRead();
    } catch (const ProgramEnded &) {
        // SAIR or the window's close ended the program mid-read.
    }
    busy = false;
}

void Form1::runRaceRead()
{
    const std::optional<StartArgument> arg = parseStartArgument(startArgument_);
    if (!arg) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Orvelle"),
                        QStringLiteral("Erro no sistema.Solicite Assistência técnica."),
                        QMessageBox::Ok, this);
        box.exec();
        endProgram();
        return;
    }

    Globals &g = globals;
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

    try {
        g.OpenLine();
        g.WaitMilliseconds(raceTiming.settleMs);

        if (F_Comm1.portOpen()) {
            g.SendText(Text1->bytes());
            g.readDelay = static_cast<std::int16_t>(raceTiming.handshakeDelayMs);
            // The last byte of the answer decides: NAK (hex 15) asks for the
            // command again, a last byte written with digits only lets the
            // records come, anything else is no answer.
            int resends = 0;
            for (;;) {
                g.ReceiveText();
                const std::optional<int> last = decimalValue(g.lastByteHex);
                if (!last)
                    throw CommError("no usable answer to the race-read command");
                if (*last != 15)
                    break;
                if (++resends > raceTiming.maxResends)
                    throw CommError("the clock keeps refusing the race-read command");
                g.SendText(Text1->bytes());
            }
            g.SendText(ack);
            g.readDelay = arg->readDelay;
        }

        CLaser->clear();
        g.ReadRecords();
        g.CloseLine();
        Text5->setText(QStringLiteral("Ligação Terminada"));
        g.WaitMilliseconds(raceTiming.endPauseMs);
        endProgram();
    } catch (const CommError &) {
        raceReadFailure(QStringLiteral("Erro na Porta Série ou na Comunicação."));
    } catch (const RecordNotStored &) {
        raceReadFailure(QStringLiteral("Erro: não foi possível gravar o ficheiro FEN4X.TXT."));
    }
}

void Form1::raceReadFailure(const QString &message)
{
    Text5->setText(message);
    globals.WaitMilliseconds(raceTiming.failurePauseMs);
    globals.CloseLine();
    endProgram();
}

void Globals::ReadRecords()
{
    const RaceReadTiming &timing = form.raceTiming;
    // Takes the next transmission. A wait that ends with nothing received is
    // waited again, so that no transmission is taken twice; a clock silent
    // past the limit has failed.
    auto takeNext = [&] {
        QElapsedTimer silence;
        silence.start();
        while (!ReceiveText()) {
            if (silence.elapsed() >= timing.silenceLimitMs)
                throw CommError("the clock went silent");
            WaitMilliseconds(timing.retryPauseMs);
        }
    };

    takeNext();
    if (receivedText.isEmpty() || receivedText.at(0) == endMark)
        return;
    for (int count = 0; count <= 1000; ++count) {
        if (receivedText.at(0) == endMark)
            return;
        // A record is acknowledged only once it is on disk.
        if (!AppendRecord())
            throw RecordNotStored{};
        SendText(ack);
        takeNext();
    }
}
