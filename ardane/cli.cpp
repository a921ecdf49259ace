#include "cli.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "host/console.h"
#include "host/process.h"
#include "host/syserror.h"
#include "failure.h"

namespace ardane {

void printError(const std::string& message) { std::fprintf(stderr, "ardane: error: %s\n", message.c_str()); }

namespace {

constexpr const char* kProgramUsage = "ardane SUBCOMMAND [OPTIONS] [ARGUMENTS]";

// Each subcommand's usage line, as README and the manual give it.
struct Usage {
    std::string_view command;
    std::string_view line;
};
constexpr Usage kUsages[] = {
    {"pack", "ardane pack FILE [-o OUT] [--fast] [--force]"},
    {"unpack", "ardane unpack FILE [-o OUT] [--force]"},
    {"check", "ardane check FILE..."},
    {"pack-music", "ardane pack-music -o ARCHIVE [--fast] PIECE..."},
    {"join-offsets", "ardane join-offsets -o ARCHIVE SEGMENT..."},
    {"join-music", "ardane join-music [DIR] [-o OUT]"},
    {"join-mdt", "ardane join-mdt [DIR] [-o OUT]"},
    {"info", "ardane info IMAGE [--sectors] [--json]"},
    {"list", "ardane list IMAGE [--hashes] [--json] [--layout data|program]"},
    {"extract", "ardane extract IMAGE DIR [--layout data|program]"},
    {"rebuild", "ardane rebuild DIR -o NEW [--relocate] [--image PATH]"},
    {"patch", "ardane patch make|apply|info ..."},
    {"patch make", "ardane patch make ORIGINAL EDITED|DIR -o PATCH [--relocate] [--image PATH] [--title T] [--notes N] [--bps]"},
    {"patch apply", "ardane patch apply PATCH IMAGE -o NEW [--check] [--bps]"},
    {"patch info", "ardane patch info PATCH [--json]"},
};

// A command's name, after the command it belongs to where it is one of a
// command's own (patch make).
std::string fullName(const CLI::App& command) {
    const CLI::App* parent = command.get_parent();
    return parent && parent->get_parent() ? parent->get_name() + " " + command.get_name() : command.get_name();
}

std::string usageOf(const CLI::App* command) {
    if (command == nullptr) return kProgramUsage;
    const std::string name = fullName(*command);
    for (const Usage& usage : kUsages)
        if (usage.command == name) return std::string(usage.line);
    return "ardane " + command->get_name() + " [OPTIONS] [ARGUMENTS]";
}

// Where the command line's first word that is no option stands (ardane's
// own options take no value), or argc.
int firstWord(int argc, char** argv) {
    int k = 1;
    while (k < argc && argv[k][0] == '-' && argv[k][1] != '\0') ++k;
    return k;
}

// The subcommand that the command line's first word names, if any.
CLI::App* subcommandNamed(CLI::App& app, int argc, char** argv) {
    const int word = firstWord(argc, argv);
    if (word == argc) return nullptr;
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
        if (sub->check_name(argv[word])) return sub;
    return nullptr;
}

// The number of single-letter edits (a letter put in, left out, changed,
// or two neighbours swapped) that make `from` into `to`.
std::size_t editDistance(std::string_view from, std::string_view to) {
    std::vector<std::vector<std::size_t>> d(from.size() + 1, std::vector<std::size_t>(to.size() + 1));
    for (std::size_t i = 0; i <= from.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= to.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= from.size(); ++i) {
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const std::size_t change = from[i - 1] == to[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[from.size()][to.size()];
}

// A command line without a subcommand, or whose first word is neither an
// option nor a subcommand, is told so in words that point to the list, or
// to the subcommand the word was likely meant to be.
void refuseUnknownSubcommand(CLI::App& app, int argc, char** argv) {
    if (argc < 2) throw UsageError("a subcommand is required (ardane --help lists them)");
    if (firstWord(argc, argv) == argc || subcommandNamed(app, argc, argv)) return;  // --help, --version
    const std::string word = argv[firstWord(argc, argv)];
    std::string nearest;
    std::size_t best = 3;  // at most two edits away, and fewer than half the word
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        const std::size_t distance = editDistance(word, sub->get_name());
        if (distance < best && 2 * distance < word.size()) {
            best = distance;
            nearest = sub->get_name();
        }
    }
    if (!nearest.empty()) throw UsageError("unknown subcommand '" + word + "'; did you mean '" + nearest + "'?");
    throw UsageError("unknown subcommand '" + word + "' (ardane --help lists them)");
}

// An option the subcommand does not have is named before anything else is
// looked at (a missing argument would otherwise be told first). Every
// argument that is neither "-x" nor "--xx" is a path, "-" too; all after
// "--" are.
void refuseUnknownOptions(const CLI::App& command, int from, int to, char** argv) {
    const std::string lister = command.get_parent() ? "ardane " + fullName(command) : std::string("ardane");
    const auto unknown = [&lister](const std::string& option) {
        return UsageError("unknown option '" + option + "' (" + lister + " --help lists them)");
    };
    const auto isOption = [](const std::string& word) { return word.size() >= 2 && word[0] == '-'; };
    // The value of an option that stands apart: the next word, a path.
    const auto takeValue = [&](int& k, const std::string& name) {
        if (k + 1 == to || std::string_view(argv[k + 1]) == "--") throw UsageError(name + " is given no value");
        if (isOption(argv[k + 1]))
            throw UsageError(name + " is given no value: " + argv[k + 1] + " is an option, not a path");
        ++k;
    };
    for (int k = from; k < to; ++k) {
        const std::string word = argv[k];
        if (word == "--") return;
        if (!isOption(word)) continue;
        if (word[1] == '-') {
            const std::string name = word.substr(0, word.find('='));
            const CLI::Option* option = command.get_option_no_throw(name);
            if (option == nullptr) throw unknown(name);
            if (option->get_items_expected_min() > 0 && name.size() == word.size()) takeValue(k, name);
            continue;
        }
        // One or more letters: flags, the last of which may take a value,
        // or one letter and its value ("-oOUT").
        for (std::size_t at = 1; at < word.size(); ++at) {
            const std::string name = std::string("-") + word[at];
            const CLI::Option* option = command.get_option_no_throw(name);
            if (option == nullptr) throw unknown(name);
            if (option->get_items_expected_min() > 0) {  // a flag expects none
                if (at + 1 == word.size()) takeValue(k, name);
                break;
            }
        }
    }
}

// CLI11's texts begin with a capital ("The following argument was not
// expected"), ardane's own in lower case: one style for all. A word in
// capitals (IMAGE) stays as it is.
std::string inOurStyle(std::string message) {
    if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0])) &&
        (std::islower(static_cast<unsigned char>(message[1])) || message[1] == ' '))
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    return message;
}

// A mistake in the command line: the error, then the usage line of the
// subcommand it was made in (or of ardane).
int refuseCommandLine(const std::string& message, const CLI::App* command) {
    printError(inOurStyle(message));
    std::fprintf(stderr, "usage: %s\n", usageOf(command).c_str());
    return 2;
}

// Standard output delivered whole, checked when the run ends: a failed
// write is one error line and exit code 1; a pipe that its reader closed
// (as head does) ends the run quietly, with exit code 1 as the work was
// not all delivered. On POSIX such a pipe ends the program by SIGPIPE
// before, as it ends the system's own tools.
int checkOutput(int code) {
    // A write that failed before, as the stream's buffer filled, left its
    // reason in errno: printing is a command's last step.
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    std::cout.flush();  // writes through stdout, flushed already
    if (flushed && !std::ferror(stdout) && std::cout.good()) return code;
    if (error == EPIPE) return code == 0 ? 1 : code;
    if (code == 0) {
        printError(error == 0 ? std::string("cannot write standard output")
                              : "cannot write standard output: " + host::systemErrorText(error));
    }
    return code == 0 ? 1 : code;
}

int runCommand(CLI::App& app, int argc, char** argv) {
    const CLI::App* command = nullptr;
    try {
        refuseUnknownOptions(app, 1, firstWord(argc, argv), argv);
        refuseUnknownSubcommand(app, argc, argv);
        CLI::App* named = subcommandNamed(app, argc, argv);
        command = named;
        // A command of a command (patch make): its options from the word after it.
        int first = firstWord(argc, argv) + 1;
        if (named && first < argc && argv[first] != nullptr)
            for (CLI::App* sub : named->get_subcommands([](CLI::App*) { return true; }))
                if (sub->check_name(argv[first])) {
                    command = sub;
                    ++first;
                    break;
                }
        if (named && command == named && first < argc && argv[first] != nullptr && argv[first][0] != '-' &&
            !named->get_subcommands([](CLI::App*) { return true; }).empty()) {
            // A word that names none of the command's own commands.
            const std::string word = argv[first];
            for (const CLI::App* sub : named->get_subcommands([](CLI::App*) { return true; }))
                if (editDistance(word, sub->get_name()) * 2 < word.size() && editDistance(word, sub->get_name()) < 3)
                    throw UsageError("unknown subcommand '" + named->get_name() + " " + word + "'; did you mean '" +
                                     named->get_name() + " " + sub->get_name() + "'?");
            throw UsageError("unknown subcommand '" + named->get_name() + " " + word + "' (ardane " + named->get_name() +
                             " --help lists them)");
        }
        if (command) refuseUnknownOptions(*command, first, argc, argv);
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        return app.exit(done);  // --help and --version, on standard output
    } catch (const CLI::ParseError& error) {
        return refuseCommandLine(error.what(), command);
    } catch (const UsageError& error) {
        return refuseCommandLine(error.what(), command);
    } catch (const CommandFailure& error) {
        printError(error.what());
        return 1;
    } catch (const ReportedFailure&) {
        return 1;
    } catch (const BoundReached&) {
        return 2;
    } catch (const std::bad_alloc&) {
        printError("not enough memory");
        return 1;
    }
    return 0;
}

}  // namespace

int run(int argc, char** argv) {
    host::prepareConsole();
    host::failWritesPastSizeLimit();
    CLI::App app{"ardane packs files, builds music archives from their pieces and writes edited files back "
                 "into disk images: the way back for what the kit's seven programs take apart.",
                 "ardane"};
    // Every word that is not "-x" or "--xx" is a path on every host: a
    // leading "/" is no Windows option ("/folder/image.d88").
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "ardane " ARDANE_VERSION);
    app.require_subcommand(1);
    addPackCommands(app);
    addJoinCommands(app);
    addDiskCommands(app);
    addPatchCommands(app);
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) sub->allow_windows_style_options(false);
    app.footer("The way back for a translation, from the image to a new one:\n"
               "  ardane extract IMAGE DIR\n"
               "  ardane check DIR/disk00/FILE   (or ardane pack DIR/disk00/FILE, once edited)\n"
               "  ardane rebuild DIR -o NEW --relocate");
    return checkOutput(runCommand(app, argc, argv));
}

}  // namespace ardane
