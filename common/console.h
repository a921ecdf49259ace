// Console set-up shared by every program: standard output and standard
// error carry bytes exactly as written (no line-ending translation).
#pragma once

namespace kit {

void prepareConsole();

}  // namespace kit
