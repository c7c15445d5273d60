/*
 * Runs a built program in a forked child, with standard input from /dev/null and standard output
 * and error sent to two files in the scratch folder. It waits for the child, reads both files into
 * a CliRun and removes them. runRender is runProgram with the command's built path.
 */
#include "support/CliRun.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::string slurp (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

CliRun runProgram (const std::string& program, const std::vector<std::string>& args, const std::string& scratchDir)
{
    const std::string outPath = scratchDir + "/.run-stdout", errPath = scratchDir + "/.run-stderr";
    CliRun run;
    // A failed fork returns run unchanged: exit status -1 and empty outputs.
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0)
    {
        const int in = open ("/dev/null", O_RDONLY);
        const int out = open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child uses _exit so that its copy of the test process runs no exit handlers; status
        // 127 marks a child that could not open its files or start the program.
        if (in < 0 || out < 0 || err < 0)
            _exit (127);
        dup2 (in, 0);
        dup2 (out, 1);
        dup2 (err, 2);
        std::vector<char*> argv { const_cast<char*> (program.c_str()) };
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        execv (program.c_str(), argv.data());
        _exit (127);
    }
    int status = 0;
    if (waitpid (pid, &status, 0) < 0)
        return run;
    // A child that was ended by a signal reports -1.
    run.exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.out = slurp (outPath);
    run.err = slurp (errPath);
    std::filesystem::remove (outPath);
    std::filesystem::remove (errPath);
    return run;
}

CliRun runRender (const std::vector<std::string>& args, const std::string& scratchDir)
{
    return runProgram (ORVALINTH_RENDER, args, scratchDir);
}

std::vector<std::string> listFolder (const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form gives an empty list for a missing folder instead of throwing, and the
    // names are sorted because directory order is unspecified.
    for (const auto& entry : std::filesystem::directory_iterator (dir, ec))
        names.push_back (entry.path().filename().string());
    std::sort (names.begin(), names.end());
    return names;
}
