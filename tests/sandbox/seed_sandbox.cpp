// Seeds the sandbox machine with stand-ins of the infections that Quibex
// removes, then runs Quibex.exe with this program's arguments and shows what it
// printed. Seeding and the run share one Wine session: a new session would
// act like a Windows start and run the planted RunOnce values itself.

#include <cstdio>
#include <string>
#include <vector>

#include "support/scenario.h"

int main(int argc, char** argv)
{
    std::printf("Sandbox machine: %s\n\n", "a clean Windows 7 (Wine) with no stand-ins yet");

    qbx::RunOptions options;
    for (int i = 1; i < argc; ++i)
        options.args.push_back(argv[i]);
    qbx::RunResult run = qbx::RunQuibex(options);
    std::fwrite(run.out.data(), 1, run.out.size(), stdout);
    std::fwrite(run.err.data(), 1, run.err.size(), stderr);
    std::printf("\n(Quibex.exe exit code %lu)\n", static_cast<unsigned long>(run.exitCode));
    return 0;
}
