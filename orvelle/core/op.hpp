// An operation of the program as a coroutine: it runs until it has to wait,
// then hands control back to the loop of the window it runs in, which
// resumes it when what it waits for has come. Operations await each other;
// the outermost one is started and looked after by the program.
#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace orv {

namespace detail {

struct OpPromiseBase {
    std::coroutine_handle<> continuation; // the operation awaiting this one

    struct Finished {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) noexcept
        {
            const std::coroutine_handle<> next = done.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    std::suspend_always initial_suspend() noexcept { return {}; }
    Finished final_suspend() noexcept { return {}; }
    // Failures are values here; anything thrown is a fault of the program.
    void unhandled_exception() noexcept { std::terminate(); }
};

template <typename Promise>
class OpHandle {
public:
    explicit OpHandle(std::coroutine_handle<Promise> h) : h(h) {}
    OpHandle(OpHandle&& other) noexcept : h(std::exchange(other.h, {})) {}
    OpHandle& operator=(OpHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            h = std::exchange(other.h, {});
        }
        return *this;
    }
    ~OpHandle() { reset(); }

    // Awaited by another operation, which goes on once this one has ended.
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        h.promise().continuation = awaiting;
        return h;
    }

    // The outermost operation: run until its first wait.
    void start() { h.resume(); }
    bool done() const { return !h || h.done(); }

protected:
    void reset()
    {
        if (h)
            h.destroy();
        h = {};
    }
    std::coroutine_handle<Promise> h;
};

} // namespace detail

template <typename T>
struct OpPromise;

template <typename T = void>
class [[nodiscard]] Op : public detail::OpHandle<OpPromise<T>> {
public:
    using promise_type = OpPromise<T>;
    using detail::OpHandle<OpPromise<T>>::OpHandle;
    T await_resume() { return std::move(*this->h.promise().value); }
    // The outermost operation's result, once done.
    T result() { return std::move(*this->h.promise().value); }
};

template <typename T>
struct OpPromise : detail::OpPromiseBase {
    std::optional<T> value;
    Op<T> get_return_object() { return Op<T>(std::coroutine_handle<OpPromise>::from_promise(*this)); }
    void return_value(T v) { value = std::move(v); }
};

template <>
class [[nodiscard]] Op<void> : public detail::OpHandle<OpPromise<void>> {
public:
    using promise_type = OpPromise<void>;
    using detail::OpHandle<OpPromise<void>>::OpHandle;
    void await_resume() {}
};

template <>
struct OpPromise<void> : detail::OpPromiseBase {
    Op<void> get_return_object() { return Op<void>(std::coroutine_handle<OpPromise>::from_promise(*this)); }
    void return_void() {}
};

} // namespace orv
