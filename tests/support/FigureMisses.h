// The figures of a design that a table misses, each said in a line:
// "<name>: <what> <value>, wanted within [<low>, <high>]".
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace TestHost {

class FigureMisses {
public:
    explicit FigureMisses(std::string name) : name(std::move(name)) {}

    // Notes a miss where value lies outside [low, high].
    void operator()(const std::string& what, double value, double low, double high) {
        if (value >= low && value <= high) return;
        std::ostringstream line;
        line.precision(10);
        line << name << ": " << what << " " << value << ", wanted within [" << low << ", " << high << "]";
        lines.push_back(line.str());
    }

    std::vector<std::string> lines;

private:
    std::string name;
};

}  // namespace TestHost
