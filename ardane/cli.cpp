#include "cli.h"

#include <cstdio>
#include <new>
#include <string>

#include "commands.h"
#include "host/console.h"
#include "failure.h"

namespace ardane {

void printError(const std::string& message) { std::fprintf(stderr, "ardane: error: %s\n", message.c_str()); }

namespace {

// A command line without a subcommand, or whose first word is neither an
// option nor a subcommand, is told so in words that point to the list.
void refuseUnknownSubcommand(CLI::App& app, int argc, char** argv) {
    if (argc < 2 || argv[1] == nullptr) throw UsageError("A subcommand is required (ardane --help lists them)");
    if (argv[1][0] == '-') return;
    const std::string word = argv[1];
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
        if (sub->check_name(word)) return;
    throw UsageError("Unknown subcommand '" + word + "' (ardane --help lists them)");
}

}  // namespace

int run(int argc, char** argv) {
    host::prepareConsole();
    CLI::App app{"ardane packs files, builds music archives from their pieces and writes edited files back "
                 "into disk images: the way back for what the kit's seven programs take apart.",
                 "ardane"};
    app.set_version_flag("--version", "ardane " ARDANE_VERSION);
    app.require_subcommand(1);
    addPackCommands(app);
    addJoinCommands(app);
    addDiskCommands(app);
    try {
        refuseUnknownSubcommand(app, argc, argv);
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        return app.exit(done);  // --help and --version, on standard output
    } catch (const CLI::ParseError& error) {
        printError(error.what());
        return 2;
    } catch (const UsageError& error) {
        printError(error.what());
        return 2;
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

}  // namespace ardane
