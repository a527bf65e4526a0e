#include "port_variables.hpp"

namespace serial {

std::string portVariable(std::string_view programPrefix, int port)
{
    return std::string(programPrefix) + "_COM" + std::to_string(port);
}

std::string deviceFor(const char* named, int port, const SystemPorts& system)
{
    if (named != nullptr && *named != '\0')
        return system.named(named);
    return system.device(port);
}

std::string windowsDeviceName(std::string_view name)
{
    // COM10 and above open only through the device namespace; COM1 to COM9
    // open either way, so every COMn takes that form.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (name.size() > 3 && upper(name[0]) == 'C' && upper(name[1]) == 'O' && upper(name[2]) == 'M') {
        const std::string_view digits = name.substr(3);
        bool allDigits = digits.front() != '0';
        for (char c : digits)
            allDigits = allDigits && c >= '0' && c <= '9';
        if (allDigits && digits.size() <= 3)
            return "\\\\.\\COM" + std::string(digits);
    }
    return std::string(name);
}

} // namespace serial
