/*
 * Joins a folder fixed at compile time, the source or build tree, to the relative path with a
 * slash.
 */
#include "support/TestPaths.h"

#ifndef TOLMER_SOURCE_DIR
// Without a folder from the build, paths resolve against the working directory.
#define TOLMER_SOURCE_DIR "."
#endif
#ifndef TOLMER_BUILD_DIR
#define TOLMER_BUILD_DIR "."
#endif

namespace TestHost {

std::string sourcePath(const std::string& relative) { return std::string(TOLMER_SOURCE_DIR) + "/" + relative; }

std::string buildPath(const std::string& relative) { return std::string(TOLMER_BUILD_DIR) + "/" + relative; }

}  // namespace TestHost
