// What the patch core's operations return: a value, or the one line that
// says why there is none. Nothing is thrown across the core's functions.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace patch {

template <class T>
struct Result {
    std::optional<T> value;
    std::string error;  // empty when there is a value

    static Result success(T v) { return Result{std::optional<T>(std::move(v)), {}}; }
    static Result failure(std::string why) { return Result{std::nullopt, std::move(why)}; }
    bool ok() const { return value.has_value(); }
};

}  // namespace patch
