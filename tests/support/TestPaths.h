// Where the tests find the project's files and put their own. The folders
// are fixed by the build and compiled into one file of the test support
// only: no other file's compile line names the folder of this copy of the
// tree, so that a compiler cache serves every clone on the machine.
#pragma once

#include <string>

namespace TestHost {

// <the project's root>/<relative>
std::string sourcePath(const std::string& relative);
// <the build tree>/<relative>
std::string buildPath(const std::string& relative);

}  // namespace TestHost
