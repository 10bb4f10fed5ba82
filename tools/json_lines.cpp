/*
 * Finds the line each JSON value starts on, in one forward pass that relies on the text being
 * valid JSON and checks none of its syntax. Scanner keeps a stack of Level entries in place of
 * recursion: value() notes a value's line and either opens a list or object by pushing a Level or
 * skips over a scalar, and scan() then reads the innermost open level's next key or element until
 * every level is closed. Lines are counted only while whitespace between tokens is skipped. lineOf
 * climbs a path to its nearest recorded ancestor, and lineBeyondDepth counts brackets on its own.
 */
#include "tools/json_lines.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// A number, true, false or null ends at the first of these characters.
bool endsScalar(char c) { return c == ',' || c == ']' || c == '}' || isSpace(c); }

// One open list or object: its path (kept only while its values are recorded) and, for a
// list, the index of its next value.
struct Level {
    bool array;
    bool recorded;
    size_t index;
    std::string path;
};

struct Scanner {
    explicit Scanner(const std::string& source) : text(source) {}
    // Held by reference: the scanned text must outlive the Scanner.
    const std::string& text;
    size_t at = 0;
    int line = 1;
    JsonLines lines;
    std::vector<Level> levels;

    char peek() const { return at < text.size() ? text[at] : '\0'; }

    void skipSpace() {
        while (at < text.size() && isSpace(text[at])) {
            if (text[at] == '\n') ++line;
            ++at;
        }
    }

    // Moves past the quoted string starting at `at`; returns it with its escapes decoded when
    // `decode` is set.
    std::string readString(bool decode) {
        const size_t start = at;
        ++at;
        while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
        ++at;
        // An unterminated string leaves `at` past the end and gives an empty key.
        if (!decode || at > text.size()) return std::string();
        try {
            return nlohmann::json::parse(text.substr(start, at - start)).get<std::string>();
        } catch (const nlohmann::json::exception&) {
            return std::string();
        }
    }

    // Reads one value at `path`; a list or an object is opened, and its values are read by
    // scan(), recorded when `recordInside` is set.
    void value(const std::string& path, bool record, bool recordInside) {
        skipSpace();
        // Recorded after skipSpace, so the line is the one the value itself starts on.
        if (record) lines.emplace(path, line);
        const char c = peek();
        if (c == '{' || c == '[') {
            ++at;
            levels.push_back({c == '[', recordInside, 0, recordInside ? path : std::string()});
        } else if (c == '"') {
            readString(false);
        } else {
            while (at < text.size() && !endsScalar(text[at])) ++at;
        }
    }

    void scan() {
        value("", true, true);
        while (!levels.empty()) {
            skipSpace();
            if (peek() == ',') {
                ++at;
                skipSpace();
            }
            const char c = peek();
            // The end of the text also closes a level, so the loop ends even on cut-off input.
            if (at >= text.size() || c == ']' || c == '}') {
                ++at;
                levels.pop_back();
                continue;
            }
            Level& level = levels.back();
            // The root is level 1: with the limit 8, a keyframe's fields at
            // objects[i].keyframes[k] are read at level 5 and recorded.
            const bool deepEnough = levels.size() <= size_t(JSON_LINES_DEPTH);
            if (level.array) {
                const size_t index = level.index++;
                const bool record = level.recorded && deepEnough;
                value(record ? indexPath(level.path, index) : std::string(), record, record);
            } else {
                const size_t before = at;
                const std::string key = c == '"' ? readString(level.recorded && deepEnough) : std::string();
                // A key not starting with a quote isn't read; stepping one character keeps the
                // scan moving.
                if (at == before) ++at;  // not a key: step over it
                skipSpace();
                if (peek() == ':') ++at;
                const bool record = level.recorded && deepEnough;
                value(record ? childPath(level.path, key) : std::string(), record,
                      record && key.size() <= JSON_LINES_KEY_LENGTH);
            }
        }
    }
};

}  // namespace

int lineBeyondDepth(const std::string& text, int limit) {
    int depth = 0;
    int line = 1;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') ++line;
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return line;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return 0;
}

JsonLines findJsonLines(const std::string& text) {
    Scanner scanner(text);
    scanner.scan();
    return scanner.lines;
}

// "objects[2].keyframes[0].time" is tried, then "objects[2].keyframes[0]", "objects[2].keyframes",
// "objects[2]", "objects" and finally the root "".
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
