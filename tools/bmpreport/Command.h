// What bmpreport does with its command line.
#ifndef BMPREPORT_COMMAND_H
#define BMPREPORT_COMMAND_H

#include <string>
#include <vector>

namespace bmpreport {

// Runs the command and returns its exit status. On Windows, wide holds the arguments in UTF-16, as
// the system passed them, and argv their narrow form; elsewhere wide is null.
int RunCommand(int argc, char** argv, const std::vector<std::u16string>* wide);

}  // namespace bmpreport

#endif
