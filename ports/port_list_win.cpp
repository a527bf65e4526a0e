// The ports on Windows: the COM ports of the device set-up information (the
// Ports class, with the names Device Manager shows, those not plugged in
// now included) and of the registry's serial map
// (HARDWARE\DEVICEMAP\SERIALCOMM: every port whose driver runs, the only
// list under Wine).
// Whether a port may be opened is told only by opening it.
#include "lock_holder.hpp"
#include "port_list.hpp"
#include "port_names.hpp"
#include "serial_port.hpp"
#include "tr.hpp"
#include "win_text.hpp"

#include <windows.h>

#include <initguid.h>

#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ports {

const char* const kPortWord = "PORT";
const char* const kWhatIsListed =
    i18n::marked("Lists the COM ports of this computer, present ones first (and those\n"
                 "KORDLINK_COMn and ORVELLE_COMn name), or the PORTs given (COM5, \\\\.\\COM12):\n"
                 "the name Windows shows, which driver reaches each as the variables stand,\n"
                 "whether it can be opened now and why not, and whether another program holds it.\n");
const char* const kNoPortFound =
    i18n::marked("no COM port found (a USB serial adapter shows as one once plugged in, with its driver)\n");

namespace {

// A COM port the system lists.
struct Listed {
    std::string name;    // COM5
    std::string shownAs; // the name the system shows for it
    bool present;
    bool inDeviceSetup; // else in the registry's serial map alone
};

// 5 for "COM5" in any case; 0 for any other name.
int comNumber(const std::string& name)
{
    const std::string device = serial::windowsDeviceName(name);
    const std::string prefix = "\\\\.\\COM";
    if (device.rfind(prefix, 0) != 0)
        return 0;
    return std::atoi(device.c_str() + prefix.size());
}

// "\\.\COM12" for every way of naming COM12; any other name in capitals.
std::string deviceKey(const std::string& device)
{
    std::string key = serial::windowsDeviceName(device);
    for (char& c : key)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return key;
}

// A registry text value as it was stored, without its terminating zeros.
std::string textOf(const wchar_t* data, DWORD bytes)
{
    std::wstring text(data, bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return serial::utf8FromWide(text);
}

Listed* find(std::vector<Listed>& found, const std::string& name)
{
    for (Listed& port : found)
        if (deviceKey(port.name) == deviceKey(name))
            return &port;
    return nullptr;
}

// The Ports class: present devices first, then every one the system remembers.
void addFromDeviceSetup(std::vector<Listed>& found)
{
    for (const bool presentOnly : {true, false}) {
        const HDEVINFO set =
            SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, presentOnly ? DIGCF_PRESENT : 0);
        if (set == INVALID_HANDLE_VALUE)
            continue;
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
            const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
            if (key == INVALID_HANDLE_VALUE)
                continue;
            wchar_t value[64] = {};
            DWORD type = 0, bytes = sizeof value - sizeof(wchar_t);
            const LONG read =
                RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
            RegCloseKey(key);
            if (read != ERROR_SUCCESS || type != REG_SZ)
                continue;
            const std::string name = textOf(value, bytes);
            // The class holds the printer ports too.
            if (comNumber(name) == 0 || find(found, name) != nullptr)
                continue;
            wchar_t shown[256] = {};
            const bool named = SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                                 reinterpret_cast<BYTE*>(shown),
                                                                 sizeof shown - sizeof(wchar_t), nullptr) ||
                               SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_DEVICEDESC, nullptr,
                                                                 reinterpret_cast<BYTE*>(shown),
                                                                 sizeof shown - sizeof(wchar_t), nullptr);
            found.push_back({"COM" + std::to_string(comNumber(name)),
                             named ? serial::utf8FromWide(shown) : std::string(), presentOnly, true});
        }
        SetupDiDestroyDeviceInfoList(set);
    }
}

// The serial map: "\Device\Serial0" = "COM1" for every port whose driver
// runs now.
void addFromSerialMap(std::vector<Listed>& found)
{
    HKEY map = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) !=
        ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t device[256] = {}, value[64] = {};
        DWORD deviceLength = 255, type = 0, bytes = sizeof value - sizeof(wchar_t);
        const LONG read = RegEnumValueW(map, i, device, &deviceLength, nullptr, &type,
                                        reinterpret_cast<BYTE*>(value), &bytes);
        if (read == ERROR_NO_MORE_ITEMS)
            break;
        if (read != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const std::string name = textOf(value, bytes);
        if (comNumber(name) == 0)
            continue;
        if (Listed* known = find(found, name)) {
            known->present = true;
            continue;
        }
        found.push_back({"COM" + std::to_string(comNumber(name)), serial::utf8FromWide(device), true, false});
    }
    RegCloseKey(map);
}

std::vector<Listed> systemPorts()
{
    std::vector<Listed> found;
    addFromDeviceSetup(found);
    addFromSerialMap(found);
    std::stable_sort(found.begin(), found.end(), [](const Listed& a, const Listed& b) {
        if (a.present != b.present)
            return a.present;
        return comNumber(a.name) < comNumber(b.name);
    });
    return found;
}

Port portOf(const Listed& listed)
{
    Port port{listed.name, serial::windowsDeviceName(listed.name), listed.name, {}, {}};
    const std::string shownAs = listed.shownAs.empty() ? i18n::tr("(no name)") : listed.shownAs;
    port.facts.push_back(listed.inDeviceSetup
                             ? i18n::tr("shown as: %s", shownAs)
                             : i18n::tr("shown as: %s (in the registry's serial map)", shownAs));
    port.facts.push_back(listed.present ? i18n::tr("present: yes")
                                        : i18n::tr("present: no, the system remembers it (its adapter is "
                                                   "unplugged, or in another USB socket)"));
    return port;
}

} // namespace

std::vector<Port> machinePorts()
{
    std::vector<Port> ports;
    for (const Listed& listed : systemPorts())
        ports.push_back(portOf(listed));
    return ports;
}

Port portNamed(const std::string& named)
{
    std::vector<Listed> listed = systemPorts();
    if (const Listed* known = find(listed, named))
        return portOf(*known);
    const int number = comNumber(named);
    const std::string name = number != 0 ? "COM" + std::to_string(number) : named;
    return {name,
            serial::windowsDeviceName(named),
            name,
            {},
            {i18n::tr("shown as: not among the system's ports")}};
}

bool samePort(const std::string& device, const std::string& other)
{
    return deviceKey(device) == deviceKey(other);
}

Access accessTo(const Port& port)
{
    if (auto holder = serial::lockHolder(port.device))
        return {{}, holder};
    serial::Port line;
    serial::OpenRequest handleAlone;
    handleAlone.background = true; // taken and let go, its settings as they were
    if (line.open(port.device, handleAlone) != serial::Opened::Failed)
        return {};
    return {line.trouble(), std::nullopt};
}

void pauseMs(unsigned ms) { Sleep(ms); }

std::vector<std::string> commandWords(int argc, char** argv)
{
    std::vector<std::string> words = serial::commandLineWords();
    if (words.empty()) // no command line the system could split
        words.assign(argv, argv + argc);
    return words;
}

void writeOut(std::string_view text) { serial::writeStandard(stdout, text); }

void writeError(std::string_view text) { serial::writeStandard(stderr, text); }

} // namespace ports
