// Windows side of the harness: CreateProcessA with the standard streams
// redirected to files, in the chosen working folder.
#include "process.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdexcept>

#include "files.h"
#include "scratch.h"

namespace fixtures {

namespace {

// Program paths reach the tests as the build's own paths, which are Unix
// paths when the tests run under wine. Wine names the Unix file system as a
// drive (Z: by default) and can say which; on Windows itself the path is
// already a Windows path and stays as it is.
std::string hostPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    using DosName = WCHAR* (*)(const char*);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    FARPROC found = kernel ? GetProcAddress(kernel, "wine_get_dos_file_name") : nullptr;
    auto toDos = reinterpret_cast<DosName>(reinterpret_cast<void*>(found));
    if (toDos) {
        if (WCHAR* wide = toDos(path.c_str())) {
            int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
            std::string dos(n > 0 ? n - 1 : 0, '\0');
            if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide, -1, dos.data(), n, nullptr, nullptr);
            HeapFree(GetProcessHeap(), 0, wide);
            if (!dos.empty()) return dos;
        }
    }
    std::string dos = "Z:" + path;
    for (char& c : dos) {
        if (c == '/') c = '\\';
    }
    return dos;
}

// One argument as the C runtime's command-line parser reads it back:
// quotes around it when needed, backslashes doubled only before a quote.
void appendArgument(std::string& line, const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += arg;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

// argv[0] is read up to the next quote or blank, with no escapes at all.
void appendProgramName(std::string& line, const std::string& name) {
    if (name.find_first_of(" \t") == std::string::npos && name.find('"') == std::string::npos && !name.empty()) {
        line += name;
    } else {
        line += '"' + name + '"';
    }
}

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE && h_ != nullptr) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

private:
    HANDLE h_;
};

HANDLE inheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    return CreateFileA(path.string().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// Windows hands a parent the whole 32-bit exit code: -1 stays -1.
int exitCodeOf(int returnValue) { return returnValue; }

// Windows has no limit on the size of the files a process writes.
FileSizeLimitHere::FileSizeLimitHere(long long) {
    throw std::runtime_error("this host cannot limit the size of the files a process writes");
}

FileSizeLimitHere::~FileSizeLimitHere() = default;

void makeFifo(const std::filesystem::path&) {
    throw std::logic_error("no named pipes among the files of a Windows folder");
}

HeldFifo::HeldFifo(const std::filesystem::path& path) { makeFifo(path); }

HeldFifo::~HeldFifo() = default;

// Another opener asks for the access alone and shares everything, so that
// only the sharing of the file's present openers can refuse it.
bool othersMayOpen(const std::filesystem::path& path, OpenFor access) {
    const HANDLE h = CreateFileA(path.string().c_str(), access == OpenFor::reading ? GENERIC_READ : GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return true;
    }
    if (GetLastError() == ERROR_SHARING_VIOLATION) return false;
    throw std::runtime_error("cannot open " + path.string() + ": error " + std::to_string(GetLastError()));
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir, const RunOptions& options) {
    if (options.fileSizeLimit) {
        // A test that needs the limit skips on Windows (kFileSizeLimitSupported);
        // running without it would test something else.
        throw std::logic_error("runProgram: no file size limit on Windows");
    }
    if (options.unprivileged) {
        // Likewise kUnprivilegedSupported: Windows has no root whose power
        // over permission bits a child could drop.
        throw std::logic_error("runProgram: no unprivileged runs on Windows");
    }
    ScratchDir captures("io");
    const auto outPath = captures / "stdout";
    const auto errPath = captures / "stderr";
    const auto inPath = captures / "stdin";
    writeFile(inPath, options.input);

    const std::string exe = hostPath(program);
    std::string commandLine;
    appendProgramName(commandLine, options.argv0.value_or(exe));
    for (const auto& arg : args) {
        commandLine += ' ';
        appendArgument(commandLine, arg);
    }

    RunResult result;
    {
        Handle in(inheritable(inPath, GENERIC_READ, OPEN_EXISTING));
        Handle out(inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS));
        Handle err(inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS));
        if (!in.valid() || !out.valid() || !err.valid()) throw std::runtime_error("cannot open the capture files");

        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.get();
        startup.hStdOutput = out.get();
        startup.hStdError = err.get();
        PROCESS_INFORMATION info{};
        const std::string folder = workDir.string();
        // Wine, loaded with many tests at once, now and then fails to start a
        // process with ERROR_INTERNAL_ERROR and starts it on the next try.
        for (int attempt = 1;; ++attempt) {
            if (CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                               folder.c_str(), &startup, &info))
                break;
            const DWORD error = GetLastError();
            if (error != ERROR_INTERNAL_ERROR || attempt == 5)
                throw std::runtime_error("CreateProcessA failed for " + exe + " (error " + std::to_string(error) + ")");
            Sleep(200);
        }
        Handle process(info.hProcess);
        Handle thread(info.hThread);

        const DWORD waitMs = static_cast<DWORD>(options.timeoutSeconds) * 1000;
        if (WaitForSingleObject(process.get(), waitMs) == WAIT_TIMEOUT) {
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), INFINITE);
            result.timedOut = true;
        }
        DWORD code = 0;
        GetExitCodeProcess(process.get(), &code);
        result.exitCode = static_cast<int>(code);
    }
    result.out = toString(readFile(outPath));
    result.err = toString(readFile(errPath));
    return result;
}

}  // namespace fixtures
