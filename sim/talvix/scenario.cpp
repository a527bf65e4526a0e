/*
 * Parses a scenario text line by line into Frames. Each line is split into tokens and the first
 * one names the directive: "frame" opens a frame and closes any open one, "end" closes it, and
 * every other directive needs an open frame and edits it. Data directives append DataPieces built
 * by the clock_data generators, and a running total caps all data in the file. The first error
 * stops parsing and keeps its line and message, and a frame still open at the end of the text is
 * kept.
 */
#include "scenario.hpp"

#include "tr.hpp"

#include <charconv>

namespace talvix {
namespace {

// '\r' counts as blank so that files with CRLF line ends parse like LF files.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// '#' starts a comment only where a token would begin, so "data 01 # x" gives "data" and "01",
// while "a#b" stays one token.
std::vector<std::string_view> tokens(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size() || line[i] == '#')
            break;
        std::size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The token must be all decimal digits within max, so "", "+5" and "-1" are refused.
std::optional<unsigned> parseUnsigned(std::string_view s, unsigned max)
{
    unsigned value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
    if (ec != std::errc{} || end != s.data() + s.size() || value > max)
        return std::nullopt;
    return value;
}

// "4F" or "0x4F".
std::optional<std::uint8_t> parseHexByte(std::string_view s)
{
    // The 0x form is accepted only with exactly two digits after it, and the bare form must be
    // exactly two hex digits, so "F" and "0x4" are refused.
    if (s.size() == 4 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s.remove_prefix(2);
    if (s.size() != 2)
        return std::nullopt;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + 2, value, 16);
    if (ec != std::errc{} || end != s.data() + 2)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

class Parser {
public:
    ParseResult run(std::string_view text)
    {
        std::size_t pos = 0;
        int lineNo = 0;
        // The test is <= rather than <, so a last line without '\n' is still read; a trailing '\n'
        // yields one empty line, which has no tokens.
        while (pos <= text.size() && result_.ok) {
            std::size_t nl = text.find('\n', pos);
            if (nl == std::string_view::npos)
                nl = text.size();
            ++lineNo;
            line_ = lineNo;
            directive(text.substr(pos, nl - pos));
            pos = nl + 1;
        }
        // After a failure the open frame is not added, so a failed result holds only the frames
        // closed before the error.
        if (result_.ok)
            closeFrame();
        return result_;
    }

private:
    // Only the first error is kept, so a later fail cannot overwrite its line or message.
    void fail(std::string message)
    {
        if (!result_.ok)
            return;
        result_.ok = false;
        result_.line = line_;
        result_.message = std::move(message);
    }

    void closeFrame()
    {
        if (inFrame_)
            result_.scenario.frames.push_back(std::move(frame_));
        inFrame_ = false;
    }

    Frame* needFrame(std::string_view name)
    {
        if (!inFrame_)
            fail(i18n::tr("%s outside a frame", name));
        return inFrame_ ? &frame_ : nullptr;
    }

    // A single character is taken literally ("O" is 0x4F). Hex needs the four-character 0xNN form
    // here, so "4F" fails even though parseHexByte would accept it.
    void replyByte(std::string_view tok, ReplyByte& out)
    {
        if (tok == "silent") {
            out.reset();
        } else if (tok.size() == 1) {
            out = static_cast<std::uint8_t>(tok[0]);
        } else if (auto b = tok.size() == 4 ? parseHexByte(tok) : std::nullopt) {
            out = *b;
        } else {
            fail(i18n::tr("expected a letter, 0xNN or silent, got '%s'", tok));
        }
    }

    // An empty range gives an empty vector, not a failure.
    std::optional<std::vector<std::uint8_t>> hexBytes(const std::vector<std::string_view>& toks,
                                                      std::size_t from)
    {
        std::vector<std::uint8_t> out;
        for (std::size_t i = from; i < toks.size(); ++i) {
            auto b = parseHexByte(toks[i]);
            if (!b) {
                fail(i18n::tr("bad hex byte '%s'", toks[i]));
                return std::nullopt;
            }
            out.push_back(*b);
        }
        return out;
    }

    std::optional<unsigned> number(std::string_view tok, unsigned max)
    {
        auto v = parseUnsigned(tok, max);
        if (!v)
            fail(i18n::tr("expected a number up to %s, got '%s'", std::to_string(max), tok));
        return v;
    }

    bool arity(const std::vector<std::string_view>& toks, std::size_t min, std::size_t max)
    {
        // The directive name itself does not count as an argument.
        const std::size_t args = toks.size() - 1;
        if (args < min || args > max) {
            fail(i18n::tr("%s: wrong number of arguments", toks[0]));
            return false;
        }
        return true;
    }

    // The data a scenario may ask for in all, so that a file cannot make the
    // simulator take more memory than a test machine has.
    static constexpr std::uint64_t kMaxDataBytes = 16u << 20;

    // False, with the line refused, when bytes more would pass the limit.
    bool fits(std::uint64_t bytes)
    {
        // The limit is tested by subtraction so that a huge request cannot overflow the sum.
        // dataBytes_ never passes kMaxDataBytes, so the subtraction cannot wrap.
        if (bytes <= kMaxDataBytes - dataBytes_)
            return true;
        fail(i18n::tr("the scenario's data would pass %s bytes", std::to_string(kMaxDataBytes)));
        return false;
    }

    // A piece with no bytes, such as default, always fits, but it still sets hasData and so
    // replaces the engine's built-in data choice.
    void addData(Frame& f, DataPiece piece)
    {
        if (!fits(piece.bytes.size()))
            return;
        dataBytes_ += piece.bytes.size();
        f.hasData = true;
        f.data.push_back(std::move(piece));
    }

    void directive(std::string_view line)
    {
        const auto toks = tokens(line);
        if (toks.empty())
            return;
        const std::string_view name = toks[0];

        // "frame" needs no "end" before it: a new frame closes the open one, and the new frame
        // records the line where it starts.
        if (name == "frame") {
            if (!arity(toks, 0, 0))
                return;
            closeFrame();
            frame_ = Frame{};
            frame_.line = line_;
            inFrame_ = true;
            return;
        }
        if (name == "end") {
            if (!arity(toks, 0, 0) || !needFrame(name))
                return;
            closeFrame();
            return;
        }
        // text is handled before the known-directive check because it reads the raw line, not the
        // tokens.
        if (name == "text") {
            if (Frame* f = needFrame(name))
                textDirective(*f, line);
            return;
        }
        if (!known(name)) {
            fail(i18n::tr("unknown directive '%s'", name));
            return;
        }
        if (Frame* f = needFrame(name))
            frameDirective(f, name, toks);
    }

    // The rest of the line verbatim, '#' included.
    void textDirective(Frame& f, std::string_view line)
    {
        // The first "text" in the line is the directive name, since only blanks can come before
        // the first token.
        std::size_t start = line.find("text") + 4;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        std::string_view rest = line.substr(start);
        while (!rest.empty() && rest.back() == '\r')
            rest.remove_suffix(1);
        std::vector<std::uint8_t> bytes(rest.begin(), rest.end());
        // "text AB # c" gives the counted bytes "AB # c". A bare "text" adds an empty piece that
        // still marks the frame as having data.
        addData(f, {false, counted(bytes)});
    }

    // The directives of a frame but for text, end and frame itself.
    static bool known(std::string_view name)
    {
        static constexpr std::string_view kKnown[] = {
            "status",          "answer",       "data",        "nosum",   "rings",    "count",
            "records",         "fancier",      "serial",      "default", "checksum", "byte-delay-ms",
            "answer-delay-ms", "silent-after", "hangup-after"};
        for (auto k : kKnown)
            if (k == name)
                return true;
        return false;
    }

    void recordsDirective(Frame* f, const std::vector<std::string_view>& toks)
    {
        // The arity of 2 to 100 leaves room for up to 98 filler bytes after size and count.
        auto size = number(toks[1], 65535);
        if (!size)
            return;
        if (*size == 0)
            return fail(i18n::tr("records: size must be at least 1"));
        auto count = number(toks[2], 65535);
        if (!count)
            return;
        auto fillers = hexBytes(toks, 3);
        // The total is estimated as count*(size+fillers)+size and checked before records() builds
        // anything, so a huge count is refused without allocating. Size 10, count 3 and filler FF
        // give 3*11+10 = 43.
        if (fillers && fits(std::uint64_t{*count} * (*size + fillers->size()) + *size))
            addData(*f, {false, records(*size, *count, *fillers)});
    }

    void checksumDirective(Frame* f, std::string_view mode)
    {
        // hasChecksum is set before the mode is checked, but a bad mode fails the parse anyway.
        f->hasChecksum = true;
        if (mode == "auto") {
            f->checksum = ChecksumMode::Auto;
        } else if (mode == "wrong") {
            f->checksum = ChecksumMode::Wrong;
        } else if (mode == "none") {
            f->checksum = ChecksumMode::None;
        } else if (auto b = parseHexByte(mode)) {
            f->checksum = ChecksumMode::Fixed;
            f->fixedChecksum = *b;
        } else {
            fail(i18n::tr("checksum: expected auto, wrong, none or 0xNN, got '%s'", mode));
        }
    }

    void frameDirective(Frame* f, std::string_view name, const std::vector<std::string_view>& toks)
    {
        constexpr unsigned kMaxMs = 600000;
        constexpr unsigned kMaxCount = 1000000;
        if (name == "status" || name == "answer") {
            if (!arity(toks, 1, 1))
                return;
            replyByte(toks[1], name == "status" ? f->status : f->answer);
        } else if (name == "data" || name == "nosum") {
            // One data or nosum line takes up to 100000 bytes; nosum bytes are sent but left out
            // of the automatic checksum.
            if (!arity(toks, 1, 100000))
                return;
            if (auto bytes = hexBytes(toks, 1))
                addData(*f, {false, name == "data" ? counted(*bytes) : uncounted(*bytes)});
        } else if (name == "rings") {
            if (!arity(toks, 1, 1))
                return;
            // The size, 2 count bytes plus 20 per ring, is checked before rings() allocates
            // anything.
            if (auto n = number(toks[1], 65535); n && fits(2 + std::uint64_t{kRingSize} * *n))
                addData(*f, {false, rings(*n)});
        } else if (name == "count") {
            // count takes exactly two hex bytes, counted like data, so a ring count can be given
            // without rings after it.
            if (!arity(toks, 2, 2))
                return;
            if (auto bytes = hexBytes(toks, 1))
                addData(*f, {false, counted(*bytes)});
        } else if (name == "records") {
            if (arity(toks, 2, 100))
                recordsDirective(f, toks);
        } else if (name == "fancier") {
            if (arity(toks, 0, 0))
                addData(*f, {false, fancierRecord()});
        } else if (name == "serial") {
            if (arity(toks, 0, 0))
                addData(*f, {false, serialBlock()});
        } else if (name == "default") {
            if (arity(toks, 0, 0))
                addData(*f, {true, {}});
        } else if (name == "checksum") {
            if (arity(toks, 1, 1))
                checksumDirective(f, toks[1]);
        } else if (name == "byte-delay-ms" || name == "answer-delay-ms") {
            if (!arity(toks, 1, 1))
                return;
            if (auto n = number(toks[1], kMaxMs))
                (name == "byte-delay-ms" ? f->byteDelayMs : f->answerDelayMs) = *n;
        } else if (name == "silent-after" || name == "hangup-after") {
            if (!arity(toks, 1, 1))
                return;
            if (auto n = number(toks[1], kMaxCount))
                (name == "silent-after" ? f->silentAfter : f->hangupAfter) = *n;
        }
    }

    ParseResult result_;
    std::uint64_t dataBytes_ = 0;
    Frame frame_;
    bool inFrame_ = false;
    int line_ = 0;
};

} // namespace

// A default Frame answers status and command with 'O', has no data directive, so an accepted
// command gets built-in data, and uses an automatic checksum with no delays or cut-offs.
Frame builtinFrame() { return Frame{}; }

ParseResult parseScenario(std::string_view text) { return Parser{}.run(text); }

} // namespace talvix
