// What bmpreport does with its command line.
#ifndef BMPREPORT_COMMAND_H
#define BMPREPORT_COMMAND_H

namespace bmpreport {

// Runs the command and returns its exit status. On Windows argv is the arguments' narrow form in
// the ANSI code page, which the program's manifest makes UTF-8.
int RunCommand(int argc, char** argv);

}  // namespace bmpreport

#endif
