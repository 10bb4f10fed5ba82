// Line numbers of the values in a JSON text, by path ("objects[2].keyframes[0].time"), so that
// messages about a scene file can say where the author has to look. The JSON library that
// reads the values does not keep positions.
#pragma once
#include <map>
#include <string>

using JsonLines = std::map<std::string, int>;

// The deepest nesting of lists and objects a scene file may have; a scene needs 4.
constexpr int MAX_JSON_DEPTH = 256;

// The line of the first '[' or '{' (outside strings) that opens a level deeper than `limit`;
// 0 when there is none. Any text is accepted; the work is linear in its length.
int lineBeyondDepth(const std::string& text, int limit);

// Scans syntactically valid JSON text (checked beforehand by the parser) and records the
// 1-based line on which every value starts, down to JSON_LINES_DEPTH levels of nesting (deeper
// values are never named by a scene message, and lineOf gives their nearest recorded
// container's line). Values inside the value of a key longer than JSON_LINES_KEY_LENGTH are not
// recorded either (the key's own value is), so the memory stays linear in the text. Iterative: any depth of nesting is scanned
// without recursion.
JsonLines findJsonLines(const std::string& text);
constexpr int JSON_LINES_DEPTH = 8;
constexpr size_t JSON_LINES_KEY_LENGTH = 64;

// Line of `path`, or of its nearest enclosing value that has one; 1 when nothing matches.
int lineOf(const JsonLines& lines, const std::string& path);

// "objects" + "[3]" -> "objects[3]"; "objects[3]" + "keyframes" -> "objects[3].keyframes".
std::string childPath(const std::string& parent, const std::string& key);
std::string indexPath(const std::string& parent, size_t index);
