#include "fileaccess.h"

#include "systemerror.h"

namespace offsplit {

SplitFailure fileFailure(const std::string& name, int code) {
    return SplitFailure(name + ": " + systemErrorText(code));
}

}  // namespace offsplit
