/*
 * Turns typed hexadecimal into bytes and sends them on the port picked by the radio buttons;
 * Command11_Click uses busy so the line serves one operation at a time, and runHexSend opens the
 * line, sends, reports a failure in Text5, then closes it.
 */
#include "hex_send.hpp"

#include "comm_control.hpp"
#include "form1.hpp"

#include <QInputDialog>
#include <QRadioButton>

namespace {
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
} // namespace

QByteArray hexLineToBytes(const QString& typed)
{
    QString digits;
    for (QChar c : typed)
        if (!c.isSpace())
            digits += c;
    QByteArray bytes;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        int value = 0;
        // A piece stops at its first non-digit: "4G" gives 0x04, "G4" gives 0x00.
        for (qsizetype j = i; j < i + 2 && j < digits.size(); ++j) {
            const int d = hexDigit(digits[j]);
            if (d < 0)
                break;
            value = value * 16 + d;
        }
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

void Form1::Command11_Click()
{
    // The line serves one operation at a time.
    if (busy || ending_)
        return;
    busy = true;
    runHexSend();
    busy = false;
}

void Form1::runHexSend()
{
    // The last checked button wins; with none checked, portNumber keeps its earlier value.
    for (int i = 0; i < 4; ++i)
        if (portan[i]->isChecked())
            globals.portNumber = static_cast<std::int16_t>(i + 1);

    // Cancel gives an empty line.
    const QString typed =
        QInputDialog::getText(this, QStringLiteral("Orvelle"),
                              QStringLiteral("Texto para ser convertido e enviado(Digitar em hex)"));
    // An end during the dialog leaves nothing more to run.
    if (ending_)
        return;
    Text1->setBytes(hexLineToBytes(typed));

    Step step = globals.OpenLine();
    if (step == Step::Ok)
        step = globals.SendText(Text1->bytes());
    if (step == Step::Ok)
        step = globals.SendText(Text1->bytes());
    // SAIR or the window's close has released the line already.
    if (step == Step::Ending)
        return;
    if (step != Step::Ok)
        Text5->setText(QStringLiteral("Erro na Porta Série ou na Comunicação."));
    // Whatever the clock sent back goes with the closing.
    globals.CloseLine();
}
