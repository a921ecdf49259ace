// What the host's platform-neutral files.cpp asks of the platform's own
// file: not for use outside host/.
#pragma once

namespace host::internal {

// This process's id.
unsigned long processId();

// Whether `code` says that a name was taken already (create-new failed).
bool isNameTaken(int code);

// Removes `path` unless it is a folder: a link itself, not its target.
// True when nothing has that name afterwards; false for a folder of that
// name (with its error code) and when the removal fails.
bool removeUnlessFolder(const char* path);

}  // namespace host::internal
