// The member names of a JSON object, read from its text: enough to tell whether a file is one of
// the command's JSON lines, without taking any value in.
#ifndef BMPREPORT_JSON_KEYS_H
#define BMPREPORT_JSON_KEYS_H

#include <string>
#include <string_view>
#include <vector>

namespace bmpreport {

// True when text is one JSON value (RFC 8259), an object, with nothing but white space around it;
// keys then holds the names of its own members, in order, as written between their quotes. Values
// nest at most 64 deep: a report nests four.
bool ReadObjectKeys(std::string_view text, std::vector<std::string>* keys);

}  // namespace bmpreport

#endif
