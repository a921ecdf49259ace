#include "fileaccess.h"

#include "host/syserror.h"

namespace offsplit {

SplitFailure fileFailure(const std::string& name, int code) {
    return SplitFailure(name + ": " + host::systemErrorText(code));
}

}  // namespace offsplit
