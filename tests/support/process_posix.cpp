/*
 * Runs a program in a forked child whose standard streams are files, waits for it, then reads the
 * files back into a RunResult. Files rather than pipes mean that neither side can block on a full
 * buffer. The child's setup order matters: it opens the capture files, enters the working folder,
 * opens the program, and only then gives up its privileges. The other functions supply the fifo,
 * file size limit and exit code helpers for this host.
 */
#include "process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "files.h"
#include "scratch.h"

extern char** environ;

namespace fixtures {

int exitCodeOf(int returnValue) { return returnValue & 0xFF; }

void makeFifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

HeldFifo::HeldFifo(const std::filesystem::path& path) {
    makeFifo(path);
    // On Linux, opening a fifo for both reading and writing returns at once instead of waiting for
    // the other end.
    fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) throw std::runtime_error("cannot open the fifo");
}

HeldFifo::~HeldFifo() { ::close(fd); }

bool othersMayOpen(const std::filesystem::path& path, OpenFor access) {
    const int f = ::open(path.c_str(), access == OpenFor::reading ? O_RDONLY : O_WRONLY);
    if (f < 0) throw std::runtime_error("cannot open " + path.string());
    ::close(f);
    return true;
}

FileSizeLimitHere::FileSizeLimitHere(long long bytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("getrlimit failed");
    previousLimit = limit.rlim_cur;
    // Ignored before the limit drops, so that no write can meet the limit while the signal still
    // kills.
    previousHandler = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes; the hard one stays, so the destructor can raise it again.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimitHere::~FileSizeLimitHere() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(previousLimit);
    setrlimit(RLIMIT_FSIZE, &limit);
    // Put back after the limit, in the reverse of the constructor's order.
    signal(SIGXFSZ, previousHandler);
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir, const RunOptions& options) {
    ScratchDir captures("io");
    const auto outPath = captures / "stdout";
    const auto errPath = captures / "stderr";
    const auto inPath = captures / "stdin";
    writeFile(inPath, options.input);

    std::vector<std::string> argvStrings;
    argvStrings.push_back(options.argv0.value_or(program));
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken once argvStrings is complete, since growing it could move the
    // strings.
    for (auto& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Opened before chdir, so a relative capture path still resolves, and before the change of
        // user, who could not open these 0600 files.
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips the exit handlers and stdio buffers copied from the parent. The codes tell
        // the failed step: 124 dropping privileges, 125 capture files, 126 working folder, 127
        // program.
        if (in < 0 || out < 0 || err < 0) _exit(125);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(workDir.c_str()) != 0) _exit(126);
        // Opened while the path may still be out of the reach of nobody.
        int exe = open(program.c_str(), O_RDONLY | O_CLOEXEC);
        if (exe < 0) _exit(127);
        if (options.fileSizeLimit) {
            // An ignored signal stays ignored across exec.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(*options.fileSizeLimit);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.unprivileged && geteuid() == 0) {
            // Groups go first and the user last: after setuid the child may no longer change its
            // groups.
            if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0)
                _exit(124);
        }
        // The alarm survives exec, and SIGALRM ends a program that does not handle it. A timeout
        // of 0 sets no alarm.
        alarm(static_cast<unsigned>(options.timeoutSeconds));
        fexecve(exe, argv.data(), environ);
        execv(program.c_str(), argv.data());  // a script cannot run from a close-on-exec descriptor
        _exit(127);
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal handled in the parent can interrupt the wait; the child still has to be
        // collected.
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    RunResult result;
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        // Any death by SIGALRM counts as a timeout, and exitCode stays -1 after a signal.
        result.timedOut = result.signal == SIGALRM;
    }
    result.out = toString(readFile(outPath));
    result.err = toString(readFile(errPath));
    return result;
}

}  // namespace fixtures
