// Whether a name read from a disk directory may be used as it stands as the
// name of a file in the current folder: a name that the platform would
// read as a path (or as a device) is refused.
#pragma once

bool isPlainFileName(const char* name);
