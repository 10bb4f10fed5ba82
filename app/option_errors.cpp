#include "app/option_errors.h"

#include <cctype>
#include <cstring>

RefusedOption refusedOption(char* const* argv, const char* shortOptions, const option* longOptions) {
    if (optopt == 0) return RefusedOption{argv[optind - 1], false};  // an unknown or ambiguous long option
    // A known option's value: only a long one given a value it takes none of comes back as '?'.
    const bool knownShort = optopt < 256 && std::isalnum(optopt) && std::strchr(shortOptions, optopt);
    if (optopt >= 256 || knownShort) {
        for (const option* o = longOptions; o->name; ++o) {
            if (o->val == optopt) return RefusedOption{std::string("--") + o->name, true};
        }
    }
    return RefusedOption{std::string("-") + char(optopt), false};
}
