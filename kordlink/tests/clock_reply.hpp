// Builds what a ready clock sends for one command frame: 'O' to the status
// query, 'O' to the command, the data and the checksum byte.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kord::test {

class ClockReply {
public:
    explicit ClockReply(std::uint8_t answer = 'O') : bytes_{'O', answer}, sum_(answer) {}

    // Data bytes the checksum covers.
    ClockReply& data(const std::vector<std::uint8_t>& bytes)
    {
        for (auto b : bytes) {
            bytes_.push_back(b);
            sum_ = static_cast<std::uint8_t>(sum_ + b);
        }
        return *this;
    }
    ClockReply& text(std::string_view s) { return data({s.begin(), s.end()}); }
    // Bytes the host leaves out of its sum (fillers between records, the
    // antenna marker and the bytes it skips).
    ClockReply& unsummed(const std::vector<std::uint8_t>& bytes)
    {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    ClockReply& restartSumAt(std::uint8_t value)
    {
        sum_ = value;
        return *this;
    }

    std::uint8_t checksum() const { return sum_; }
    std::vector<std::uint8_t> bytes(int checksumError = 0) const
    {
        auto out = bytes_;
        out.push_back(static_cast<std::uint8_t>(sum_ + checksumError));
        return out;
    }
    // Without the checksum byte, for a clock that stops before it.
    const std::vector<std::uint8_t>& unfinished() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint8_t sum_;
};

inline std::vector<std::uint8_t> record(std::size_t size, std::uint8_t first, std::uint8_t fill)
{
    std::vector<std::uint8_t> r(size, fill);
    r[0] = first;
    return r;
}

} // namespace kord::test
