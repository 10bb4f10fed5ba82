// Line numbers of the values in a JSON text, by path ("objects[2].keyframes[0].time"), so that
// messages about a scene file can say where the author has to look. The JSON library that
// reads the values does not keep positions.
#pragma once
#include <map>
#include <string>

using JsonLines = std::map<std::string, int>;

// Scans syntactically valid JSON text (checked beforehand by the parser) and records the
// 1-based line on which every value starts.
JsonLines findJsonLines(const std::string& text);

// Line of `path`, or of its nearest enclosing value that has one; 1 when nothing matches.
int lineOf(const JsonLines& lines, const std::string& path);

// "objects" + "[3]" -> "objects[3]"; "objects[3]" + "keyframes" -> "objects[3].keyframes".
std::string childPath(const std::string& parent, const std::string& key);
std::string indexPath(const std::string& parent, size_t index);
