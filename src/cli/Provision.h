#pragma once

#include <QString>

#include <functional>

class CliArguments;

// `dtuctl provision` and `dtuctl records`. `out` and `err` print a line
// (and log it); the result is dtuctl's exit status.
struct Lines
{
    std::function<void(const QString &)> out, err;
};
int provisionCommand(const CliArguments &args, const Lines &print);
int recordsCommand(const CliArguments &args, const Lines &print);
