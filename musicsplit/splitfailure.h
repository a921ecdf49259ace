// The one failure type of offsplit: every failure inside the work on one
// archive (a bounds check, a file operation) is raised as a SplitFailure
// carrying the text shown after "catch ", and caught once per archive.
#pragma once

#include <string>
#include <utility>

namespace offsplit {

class SplitFailure {
public:
    explicit SplitFailure(std::string message) : text(std::move(message)) {}
    const std::string& message() const { return text; }

private:
    std::string text;
};

// "ArrayBoundsError <where>(<number>)": a numbered check of `where` failed.
inline SplitFailure boundsFailure(const std::string& where, unsigned number) {
    return SplitFailure("ArrayBoundsError " + where + "(" + std::to_string(number) + ")");
}

// Raises the bounds failure of check `number` of offsplit unless `passes`.
inline void check(bool passes, unsigned number) {
    if (!passes) throw boundsFailure("offsplit", number);
}

}  // namespace offsplit
