// Generated tables (C++ sources full of numbers) compared by what matters: the
// text with every number replaced by a placeholder must be the same (same
// names, same shapes), and every number must lie within a small fraction of
// the largest magnitude in its array: in the part of it that holds one kernel
// or one spectrum, where the table says which (TablePart), so that a small
// kernel is held as closely as a large one beside it. The generators' last digits depend on
// the machine (its BLAS and LAPACK, their threads, the solvers' rounding), so
// byte for byte is too strict.
#pragma once

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace TestHost {

// A table's numbers may differ by this share of the largest magnitude in
// their array (or part of one): -120 dB, far under anything a listener could hear and about
// 16 float roundings of that value (the product runs on the float copies);
// one coefficient moved by 1e-4 is 30 to 100 times over it. Every generator
// is designed to one answer; tools/measure_design_spread.py moved the tables
// by at most 1.2e-9 of it (the cabinet's) and 2.7e-10 (the resampler
// kernels', each kernel and spectrum held to its own largest magnitude), with
// their data rounded otherwise, scipy's other solvers, reference BLAS, ATLAS
// and OpenBLAS on one thread and many.
inline constexpr double kTableTolerance = 1e-6;

// The line in which a table records the hash of the script that made it.
inline constexpr const char* kScriptHashPrefix = "// SHA-256 of the script: ";

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The hash a table records, or "" if it records none.
inline std::string recordedScriptHash(const std::string& text) {
    const std::string prefix = kScriptHashPrefix;
    const size_t at = text.find("\n" + prefix);
    if (at == std::string::npos) return {};
    const size_t begin = at + 1 + prefix.size();
    return text.substr(begin, text.find('\n', begin) - begin);
}

// Stands for a number in a table's shape (a character no source holds).
inline constexpr char kNumberMark = '\x01';

// A table's text split into its shape and its numbers. An array is a run of
// numbers (each with an optional f suffix) separated by a comma and blanks.
struct NumericText {
    std::string shape;  // the text, each number replaced by kNumberMark, the hash line left out
    std::vector<std::vector<double>> arrays;
};

inline NumericText parseNumericText(const std::string& text) {
    NumericText out;
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    size_t lastNumberEnd = std::string::npos;  // in out.shape
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const char afterNext = i + 2 < text.size() ? text[i + 2] : '\0';
        if ((i == 0 || text[i - 1] == '\n') && text.compare(i, std::char_traits<char>::length(kScriptHashPrefix),
                                                            kScriptHashPrefix) == 0) {
            const size_t end = text.find('\n', i);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            // A name, digits and all (int32_t), or a suffix (1.5f).
            while (i < text.size() && isWord(text[i])) out.shape += text[i++];
        } else if (isDigit(c) || (c == '.' && isDigit(next)) ||
                   (c == '-' && (isDigit(next) || (next == '.' && isDigit(afterNext))))) {
            double value = 0;  // from_chars: the same in every locale
            const char* end = std::from_chars(text.data() + i, text.data() + text.size(), value).ptr;
            if (end == text.data() + i) {  // not a number after all
                out.shape += text[i++];
                continue;
            }
            std::string between =
                lastNumberEnd == std::string::npos ? std::string("x") : out.shape.substr(lastNumberEnd);
            if (!between.empty() && (between[0] == 'f' || between[0] == 'F')) between.erase(0, 1);  // 1.5f
            const bool sameArray = !out.arrays.empty() && std::count(between.begin(), between.end(), ',') == 1 &&
                                   between.find_first_not_of(", \t\r\n") == std::string::npos;
            if (!sameArray) out.arrays.emplace_back();
            out.arrays.back().push_back(value);
            out.shape += kNumberMark;
            lastNumberEnd = out.shape.size();
            i = static_cast<size_t>(end - text.data());
        } else {
            out.shape += text[i++];
        }
    }
    return out;
}

// The text back from its shape and numbers (numbers in full precision).
inline std::string formatNumericText(const NumericText& table) {
    std::string out;
    size_t array = 0;
    size_t index = 0;
    for (char c : table.shape) {
        if (c != kNumberMark) {
            out += c;
            continue;
        }
        while (index == table.arrays[array].size()) {
            ++array;
            index = 0;
        }
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", table.arrays[array][index++]);
        out += number;
    }
    return out;
}

// One kernel or spectrum of a table's long array: its name and its length.
// The parts of a table lie one behind the other and fill its array; an array
// of another length (a lone number, the float copy's twin aside) is one part.
struct TablePart {
    std::string name;
    size_t length;
};

struct TableDifference {
    bool sameShape = false;
    std::string shapeDifference;  // where the shapes first part, if they do
    double worst = 0;             // largest difference as a share of its part's largest magnitude
    std::string worstAt;          // where it is and its values
    bool withinTolerance() const { return sameShape && worst <= kTableTolerance; }
};

inline std::string excerptAround(const std::string& text, size_t at) {
    const size_t begin = at < 40 ? 0 : at - 40;
    std::string s = text.substr(begin, 80);
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), kNumberMark, '#');
    return "\"" + s + "\"";
}

inline TableDifference compareTables(const std::string& committed, const std::string& produced,
                                     const std::vector<TablePart>& parts = {}) {
    TableDifference d;
    const NumericText a = parseNumericText(committed);
    const NumericText b = parseNumericText(produced);
    const auto parted = std::mismatch(a.shape.begin(), a.shape.end(), b.shape.begin(), b.shape.end());
    d.sameShape = parted.first == a.shape.end() && parted.second == b.shape.end();
    if (!d.sameShape) {
        const size_t at = static_cast<size_t>(parted.first - a.shape.begin());
        const auto line = std::count(a.shape.begin(), parted.first, '\n') + 1;
        d.shapeDifference = "line " + std::to_string(line) + ": committed " + excerptAround(a.shape, at) +
                            ", produced " + excerptAround(b.shape, at) + " ('#' stands for a number)";
        return d;
    }
    // Equal shapes have equal arrays of equal lengths.
    size_t partsLength = 0;
    for (const TablePart& p : parts) partsLength += p.length;
    for (size_t k = 0; k < a.arrays.size(); ++k) {
        const std::vector<TablePart> whole = {{"the array", a.arrays[k].size()}};
        const std::vector<TablePart>& split = partsLength == a.arrays[k].size() ? parts : whole;
        size_t begin = 0;
        for (const TablePart& part : split) {
            double peak = 0;
            for (size_t j = begin; j < begin + part.length; ++j) peak = std::max(peak, std::abs(a.arrays[k][j]));
            for (size_t j = begin; j < begin + part.length; ++j) {
                const double diff = std::abs(a.arrays[k][j] - b.arrays[k][j]);
                if (diff == 0) continue;
                const double share = peak > 0 ? diff / peak : std::numeric_limits<double>::infinity();
                if (share <= d.worst) continue;
                d.worst = share;
                std::ostringstream where;
                where.precision(17);
                where << "number " << j - begin << " of " << part.name << " (" << part.length
                      << " numbers from number " << begin << " of array " << k << ", largest magnitude " << peak
                      << "): committed " << a.arrays[k][j] << ", produced " << b.arrays[k][j] << ", difference "
                      << diff;
                d.worstAt = where.str();
            }
            begin += part.length;
        }
    }
    return d;
}

inline std::ostream& operator<<(std::ostream& out, const TableDifference& d) {
    if (!d.sameShape) return out << "the tables differ in shape at " << d.shapeDifference;
    out << "worst difference " << d.worst << " of its part's largest magnitude (tolerance " << kTableTolerance
        << ")";
    if (d.worst > 0) out << " at " << d.worstAt;
    return out;
}

}  // namespace TestHost
