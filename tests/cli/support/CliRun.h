#pragma once

#include <string>
#include <vector>

/** What a run of the command left: exit status (-1 when it did not exit normally) and its two output streams. */
struct CliRun
{
    int exitStatus = -1;
    std::string out;
    std::string err;
};

/** Runs the built orvalinth-render with args, standard input closed, outputs captured through files in
    scratchDir; waits for it. */
CliRun runRender (const std::vector<std::string>& args, const std::string& scratchDir);

/** Runs program with args the same way. */
CliRun runProgram (const std::string& program, const std::vector<std::string>& args, const std::string& scratchDir);

/** Names of the entries of a folder, sorted. */
std::vector<std::string> listFolder (const std::string& dir);
