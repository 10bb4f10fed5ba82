// Naming what getopt_long refused, the same way in every program's parser.
#pragma once
#include <getopt.h>

#include <string>

struct RefusedOption {
    std::string option;     // "-x", "--name", or the argument as written
    bool valueNotTaken;     // a long option was given a value (--mute=yes) it takes none of
};

// Call right after getopt_long returned '?' (with opterr = 0), with the same short and long
// options. Works from getopt's optopt rather than the argument text: inside a group of short
// options (-mx) optind has not moved on yet, so argv[optind - 1] is not the one refused.
RefusedOption refusedOption(char* const* argv, const char* shortOptions, const option* longOptions);
