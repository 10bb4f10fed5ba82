#include "tools/json_lines.h"

#include <nlohmann/json.hpp>

namespace {

struct Scanner {
    explicit Scanner(const std::string& source) : text(source) {}
    const std::string& text;
    size_t at = 0;
    int line = 1;
    JsonLines lines;

    char peek() const { return at < text.size() ? text[at] : '\0'; }

    void skipSpace() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) {
            if (text[at] == '\n') ++line;
            ++at;
        }
    }

    // Returns the quoted string starting at `at` (escapes decoded) and moves past it.
    std::string readString() {
        const size_t start = at;
        ++at;
        while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
        ++at;
        try {
            return nlohmann::json::parse(text.substr(start, at - start)).get<std::string>();
        } catch (const nlohmann::json::exception&) {
            return std::string();
        }
    }

    void value(const std::string& path) {
        skipSpace();
        lines.emplace(path, line);
        const char c = peek();
        if (c == '{') {
            ++at;
            skipSpace();
            while (at < text.size() && peek() != '}') {
                const std::string key = readString();
                skipSpace();
                ++at;  // ':'
                value(childPath(path, key));
                skipSpace();
                if (peek() == ',') ++at;
                skipSpace();
            }
            ++at;
        } else if (c == '[') {
            ++at;
            skipSpace();
            size_t index = 0;
            while (at < text.size() && peek() != ']') {
                value(indexPath(path, index++));
                skipSpace();
                if (peek() == ',') ++at;
                skipSpace();
            }
            ++at;
        } else if (c == '"') {
            readString();
        } else {
            while (at < text.size() && std::string(",]} \t\r\n").find(text[at]) == std::string::npos) ++at;
        }
    }
};

}  // namespace

JsonLines findJsonLines(const std::string& text) {
    Scanner scanner(text);
    scanner.value("");
    return scanner.lines;
}

int lineOf(const JsonLines& lines, const std::string& path) {
    std::string p = path;
    for (;;) {
        const auto found = lines.find(p);
        if (found != lines.end()) return found->second;
        if (p.empty()) return 1;
        const size_t cut = p.find_last_of(".[");
        p = cut == std::string::npos ? std::string() : p.substr(0, cut);
    }
}

std::string childPath(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
}

std::string indexPath(const std::string& parent, size_t index) { return parent + "[" + std::to_string(index) + "]"; }
