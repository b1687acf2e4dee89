#pragma once
// Runs a command line through the shell and keeps what it said: its exit status, its standard
// output, and its standard error by way of `errFile` (one per test, so parallel runs never mix).
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

struct ProgramRun {
    int status = -1;   // the exit status; -1 when it did not exit normally
    std::string out, err;
};

inline ProgramRun RunProgram(const std::string& commandLine, const std::filesystem::path& errFile) {
    const std::string command = commandLine + " 2>'" + errFile.string() + "'";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(errFile);
    run.err.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

}  // namespace test_support
