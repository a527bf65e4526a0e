#include "asking.hpp"

#include <memory>

namespace orv {

// The answer lives apart from the operation: a window that answers after
// the operation has ended writes where nothing reads any more.
Op<void> Asking::messageBox(std::string text)
{
    const auto closed = std::make_shared<bool>(false);
    dialogs.messageBox(text, [closed, resume = resume] {
        *closed = true;
        resume();
    });
    while (!*closed && !ending)
        co_await waits.until({Wake::never});
}

Op<std::optional<std::string>> Asking::askText(std::string prompt)
{
    const auto typed = std::make_shared<std::optional<std::string>>();
    dialogs.askText(prompt, [typed, resume = resume](std::string text) {
        *typed = std::move(text);
        resume();
    });
    while (!*typed && !ending)
        co_await waits.until({Wake::never});
    if (ending)
        co_return std::nullopt;
    co_return std::move(*typed);
}

} // namespace orv
