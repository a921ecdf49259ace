// A result or the one message that says why there is none: what ardane's
// units give back where a caller must tell the user what went wrong.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace ardane {

struct Failure {
    std::string message;
};

template <class T>
class Expected {
public:
    Expected(T value) : state(std::move(value)) {}
    Expected(Failure failure) : state(std::move(failure)) {}

    bool ok() const { return state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<0>(state); }
    const T& value() const { return std::get<0>(state); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Empty when there is a value.
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(state).message;
    }

private:
    std::variant<T, Failure> state;
};

}  // namespace ardane
