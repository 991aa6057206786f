// Starting programs as child processes: the stand-in for CreateProcess.
//
// A command line is split into arguments by the Windows rules and the program
// is started from that argument vector, never through a shell. The child gets
// only the standard descriptors 0, 1 and 2 (everything else is closed in it,
// close-on-exec or not), an empty signal mask and default signal actions.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// Splits a command line as the Windows C runtime does:
//   - arguments are separated by blanks and tabs outside double quotes;
//   - the program name (first argument) ends at a blank outside quotes; its
//     quotes are dropped and its backslashes taken as they stand;
//   - in later arguments, 2n backslashes before a quote give n backslashes and
//     the quote opens or closes a quoted part; 2n+1 backslashes before a quote
//     give n backslashes and a literal quote; backslashes before anything else
//     stand for themselves;
//   - inside a quoted part, two quotes give one literal quote;
//   - "" gives an empty argument; an unclosed quote runs to the end.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Starts args[0] (looked up on PATH when it holds no '/') with args as its
// argument vector, in directory (relative program paths are taken from
// there), with this process's environment. Returns the child's process id, or
// -1 with *error set to the errno value when the program could not be started
// (no such program or directory, not executable, empty args).
pid_t StartProcess(const std::vector<std::string>& args, const std::filesystem::path& directory, int* error);

// Collects a child that has ended, so that it does not stay a zombie. False
// while it still runs (or when pid is not a child of this process).
bool ReapProcess(pid_t pid, int* status = nullptr);

// The system's text for an errno value.
std::string SystemErrorText(int error);
