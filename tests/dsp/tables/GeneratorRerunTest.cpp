// The committed tables against their generators in tools/: each table records
// the hash of the script that made it, which must be the script's hash now;
// a rerun of the script must give the committed table within the tolerance
// of TableCompare.h (each kernel and spectrum held to its own largest value)
// and meet the figures its design fits to; and the comparison and the figure
// checks catch a change that matters while they let the last digits of
// another machine through. Each failure says which of these it is and what
// to do: a changed design is regenerated and committed, a design whose answer
// differs from machine to machine is made unique, a missed figure is fixed in
// the design. TOLMER_RERUN_REQUIRED=1 (CI) makes a rerun that could not be
// compared fail, with the reason, where it would otherwise be skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "dsp/tables/CabinetTables.h"
#include "dsp/tables/ResamplerKernels.h"
#include "support/CabinetFigures.h"
#include "support/ResamplerKernelFigures.h"
#include "support/Sanitizers.h"
#include "support/TableCompare.h"
#include "support/TestPaths.h"

namespace {

// One generated table, from the build's list "table:script:hash,...".
struct GeneratedTable {
    std::string table;
    std::string script;
    std::string scriptHash;  // the script's SHA-256 at configure time
};

void PrintTo(const GeneratedTable& t, std::ostream* out) { *out << t.table; }

std::vector<GeneratedTable> generatedTables() {
    std::vector<GeneratedTable> out;
    std::string list = TOLMER_TABLE_SCRIPT_HASHES;
    size_t begin = 0;
    while (begin < list.size()) {
        size_t end = list.find(',', begin);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(begin, end - begin);
        const size_t a = entry.find(':');
        const size_t b = entry.find(':', a + 1);
        out.push_back({entry.substr(0, a), entry.substr(a + 1, b - a - 1), entry.substr(b + 1)});
        begin = end + 1;
    }
    return out;
}

// The tables that hold a long array of designed values (not the type table
// written beside them), on which the comparison's own test runs.
std::vector<GeneratedTable> designedTables() {
    std::vector<GeneratedTable> out;
    for (const GeneratedTable& t : generatedTables())
        if (t.table.size() > 4 && t.table.compare(t.table.size() - 4, 4, ".cpp") == 0) out.push_back(t);
    return out;
}

// The kernels and spectra of a table's long array, one behind the other
// (see ResamplerKernels.h and CabinetTables.h): each is held to its own
// largest magnitude. None for a table without one.
std::vector<TestHost::TablePart> tableParts(const std::string& table) {
    std::vector<TestHost::TablePart> parts;
    if (table == "ResamplerKernels.cpp") {
        // Each type's minimum-phase kernel and spectrum, then its linear-phase ones.
        for (int32_t type = 0; type < Tolmer::kNumResamplerTypes; ++type)
            for (const bool minimumPhase : {true, false})
                for (const TestHost::KernelFigures& f : TestHost::resamplerKernelFigures()) {
                    if (f.type != type || f.minimumPhase != minimumPhase) continue;
                    const size_t taps = static_cast<size_t>(Tolmer::kResamplerTypes[f.type].taps);
                    parts.push_back({f.name + " kernel", taps});
                    parts.push_back({f.name + " spectrum", 2 * taps});
                }
    } else if (table == "CabinetTables.cpp") {
        for (const TestHost::CabinetFamilyFigures& f : TestHost::kCabinetFamilyFigures)
            for (const char* band : {"head", "tail"}) {
                parts.push_back({std::string(f.name) + " " + band + " kernel", Tolmer::kCabinetKernelLength});
                parts.push_back({std::string(f.name) + " " + band + " spectrum", Tolmer::kCabinetSpectrumLength});
            }
    }
    return parts;
}

// Each figure of its design that a table's text misses (none for a table
// without figures, such as the types' table).
std::vector<std::string> designFigureMisses(const std::string& table, const std::string& text) {
    int32_t size = 0;
    if (table == "ResamplerKernels.cpp") size = Tolmer::kResamplerKernelTableSize;
    if (table == "CabinetTables.cpp") size = Tolmer::kCabinetTableSize;
    if (size == 0) return {};
    TestHost::NumericText parsed = TestHost::parseNumericText(text);
    const auto values = std::max_element(parsed.arrays.begin(), parsed.arrays.end(),
                                         [](const auto& a, const auto& b) { return a.size() < b.size(); });
    if (values == parsed.arrays.end() || values->size() != static_cast<size_t>(size))
        return {"the table does not hold " + std::to_string(size) + " numbers"};
    std::vector<std::string> misses;
    const auto add = [&](std::vector<std::string> more) {
        for (std::string& miss : more) misses.push_back(std::move(miss));
    };
    if (table == "ResamplerKernels.cpp") {
        for (const TestHost::KernelFigures& f : TestHost::resamplerKernelFigures()) {
            const int32_t taps = Tolmer::kResamplerTypes[f.type].taps;
            add(TestHost::kernelFigureMisses(
                values->data() + Tolmer::resamplerTableOffset(f.type) + (f.minimumPhase ? 0 : 3 * taps), f));
        }
    } else {
        for (const TestHost::CabinetFamilyFigures& f : TestHost::kCabinetFamilyFigures) {
            const double* head = values->data() + f.family * Tolmer::kCabinetFamilySize;
            add(TestHost::cabinetFigureMisses(head, head + Tolmer::kCabinetKernelLength + Tolmer::kCabinetSpectrumLength,
                                              f));
        }
    }
    return misses;
}

// Where the figures of a table's design are checked, for the advice ("" for
// a table without figures).
std::string figuresFile(const std::string& table) {
    if (table == "CabinetTables.cpp") return "tests/support/CabinetFigures.h";
    if (table == "ResamplerKernels.cpp") return "tests/support/ResamplerKernelFigures.h";
    return "";
}

std::string listed(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += "\n  " + line;
    return out;
}

std::string committedPath(const GeneratedTable& t) {
    return TestHost::sourcePath("source/dsp/tables/" + t.table);
}

std::string tableName(const ::testing::TestParamInfo<GeneratedTable>& info) {
    return info.param.table.substr(0, info.param.table.find('.'));
}

class GeneratedTables : public ::testing::TestWithParam<GeneratedTable> {
protected:
    void SetUp() override {
        committed = TestHost::readFile(committedPath(GetParam()));
        ASSERT_FALSE(committed.empty()) << committedPath(GetParam());
    }
    std::string committed;
};

class RecordedScriptHash : public GeneratedTables {};
class GeneratorRerun : public GeneratedTables {};
class TableComparison : public GeneratedTables {};

TEST_P(RecordedScriptHash, IsTheHashOfTheScript) {
    const GeneratedTable& t = GetParam();
    EXPECT_EQ(TestHost::recordedScriptHash(committed), t.scriptHash)
        << t.script << " is not the script that made source/dsp/tables/" << t.table
        << ": its design changed. Run it again (/usr/bin/python3 " << t.script
        << "; the build has written its output to " << TestHost::buildPath("tests/generated/" + t.table)
        << " already), check that GeneratorRerun.ReproducesTheCommittedTable names no figure the new table misses, "
           "and commit the table it writes with the script.";
}

// A rerun that cannot be compared: skipped where the build did not write it
// (the reason says how to), a failure where a rerun is required (CI).
void notCompared(const std::string& reason) {
    const char* required = std::getenv("TOLMER_RERUN_REQUIRED");
    if (required && std::string(required) == "1") {
        FAIL() << "The rerun was not compared (TOLMER_RERUN_REQUIRED=1): " << reason;
    } else {
        GTEST_SKIP() << reason;
    }
}

TEST_P(GeneratorRerun, ReproducesTheCommittedTable) {
    const GeneratedTable& t = GetParam();
    const std::string generated = TestHost::buildPath("tests/generated/" + t.table);
    const bool written = std::filesystem::exists(generated);
    const std::string produced = written ? TestHost::readFile(generated) : std::string();
    const std::string producedHash = TestHost::recordedScriptHash(produced);
    if (TestHost::recordedScriptHash(committed) != t.scriptHash) {
        // The design changed: no rerun can be held to a table another script made.
        std::string rerun;
        if (!written || producedHash != t.scriptHash) {
            rerun = "This build holds no rerun of the changed script (" + generated + "; " +
                    (TOLMER_ADDRESS_SANITIZER ? "sanitizer builds run no generator"
                                              : "the build runs one only where /usr/bin/python3 has numpy and scipy") +
                    ").";
        } else {
            const std::vector<std::string> misses = designFigureMisses(t.table, produced);
            rerun = misses.empty()
                        ? "Its rerun (" + generated + ") is there to commit" +
                              (figuresFile(t.table).empty() ? std::string(".") : ": it meets every figure of the design.")
                        : "Its rerun (" + generated + ") misses figures of the design: fix the design before you "
                                                      "commit it (the figures are in " +
                              figuresFile(t.table) + "):" + listed(misses);
        }
        FAIL() << "source/dsp/tables/" << t.table << " records the hash of another " << t.script
               << " than this one: the design changed, so the committed table is not its answer and the rerun "
                  "is not compared with it. Regenerate the table (/usr/bin/python3 "
               << t.script << ") and commit it with the script. " << rerun;
    }
    if (!written) {
#if defined(_WIN32)
        return notCompared(generated + " is absent: the reruns are compared in the Linux build (CI: build/).");
#else
        return notCompared(
            generated + " is absent: the build reruns " + t.script +
            (TOLMER_ADDRESS_SANITIZER
                 ? " in Release builds only (CI compares the rerun of build/)."
                 : " only when it differs from the one that made the committed table, else on demand: "
                   "`cmake --build <build dir> --target tolmer_generated_tables` (a few minutes on one core; "
                   "python3 with numpy and scipy) writes it."));
#endif
    }
    ASSERT_FALSE(produced.empty()) << generated;
    if (producedHash != t.scriptHash)
        return notCompared(generated + " comes from another " + t.script +
                           " than this one (written before the script last changed): "
                           "`cmake --build <build dir> --target tolmer_generated_tables` writes it anew.");
    const TestHost::TableDifference d = TestHost::compareTables(committed, produced, tableParts(t.table));
    std::printf("%s against %s: ", generated.c_str(), t.table.c_str());
    std::cout << d << std::endl;
    EXPECT_TRUE(d.withinTolerance())
        << generated << " differs from source/dsp/tables/" << t.table << ": " << d
        << ".\nThe committed table records this script's hash, so the same design gives another answer on this "
           "machine: it is not unique, or it leans on the machine's rounding. Do not commit what this machine "
           "writes (the next machine would fail the other way): make the design's answer unique and measure its "
           "spread with tools/measure_design_spread.py (TableCompare.h holds the tolerance and the spreads "
           "measured).";
    const std::vector<std::string> misses = designFigureMisses(t.table, produced);
    EXPECT_TRUE(misses.empty())
        << generated << " misses figures of its design (" << figuresFile(t.table)
        << "), though the same design wrote the committed table: on this machine it lands outside a figure "
           "that the committed table meets. Give the design more room to that figure in "
        << t.script << " (its margins), then regenerate and commit the table:" << listed(misses);
}

// A copy of a committed table with one change, and whether the comparison
// must catch it. The change sees the table's parts (tableParts).
struct Perturbation {
    const char* name;
    std::function<void(TestHost::NumericText&, const std::vector<TestHost::TablePart>&)> change;
    bool caught;
};

// The array that holds the table (the others are lone numbers in comments and code).
std::vector<double>& tableArray(TestHost::NumericText& t) {
    size_t largest = 0;
    for (size_t k = 0; k < t.arrays.size(); ++k)
        if (t.arrays[k].size() > t.arrays[largest].size()) largest = k;
    return t.arrays[largest];
}

// Where the shape holds the placeholder of the table array's number at index.
size_t placeOf(const TestHost::NumericText& t, const std::vector<double>& array, size_t index) {
    size_t before = index;
    for (const auto& a : t.arrays) {
        if (&a == &array) break;
        before += a.size();
    }
    size_t at = t.shape.find(TestHost::kNumberMark);
    while (before-- > 0) at = t.shape.find(TestHost::kNumberMark, at + 1);
    return at;
}

// The largest magnitude of the part that holds each number of an array (of
// the whole array where the parts do not fill it).
std::vector<double> partPeaks(const std::vector<double>& a, const std::vector<TestHost::TablePart>& parts) {
    std::vector<double> peaks(a.size(), 0.0);
    size_t filled = 0;
    for (const TestHost::TablePart& part : parts) filled += part.length;
    const std::vector<TestHost::TablePart> whole = {{"the array", a.size()}};
    size_t begin = 0;
    for (const TestHost::TablePart& part : filled == a.size() ? parts : whole) {
        double peak = 0.0;
        for (size_t j = begin; j < begin + part.length; ++j) peak = std::max(peak, std::abs(a[j]));
        std::fill(peaks.begin() + static_cast<std::ptrdiff_t>(begin),
                  peaks.begin() + static_cast<std::ptrdiff_t>(begin + part.length), peak);
        begin += part.length;
    }
    return peaks;
}

const std::vector<Perturbation> kPerturbations = {
    {"unchanged", [](TestHost::NumericText&, const auto&) {}, false},
    {"BLAS-sized noise: every number of the table moved by up to 2.5e-7 of its part's largest magnitude",
     [](TestHost::NumericText& t, const std::vector<TestHost::TablePart>& parts) {
         for (auto& a : t.arrays) {
             if (a.size() < 2) continue;
             std::vector<double> peaks = partPeaks(a, parts);
             for (size_t j = 0; j < a.size(); ++j)
                 a[j] += 2.5e-7 * peaks[j] * (static_cast<double>((j * 7919) % 2001) - 1000.0) / 1000.0;
         }
     },
     false},
    {"another script hash recorded",
     [](TestHost::NumericText& t, const auto&) {
         t.shape.insert(t.shape.find('\n') + 1, std::string(TestHost::kScriptHashPrefix) + "0123abcd\n");
     },
     false},
    {"one coefficient changed by 1e-4",
     [](TestHost::NumericText& t, const auto&) {
         auto& a = tableArray(t);
         a[a.size() / 3] += 1e-4;
     },
     true},
    // Within the tolerance were it held to the largest magnitude of the whole
    // table, twenty times that of the smallest kernel.
    {"the largest number of the part with the smallest largest magnitude moved by 2e-6 of it",
     [](TestHost::NumericText& t, const std::vector<TestHost::TablePart>& parts) {
         auto& a = tableArray(t);
         const std::vector<double> peaks = partPeaks(a, parts);
         size_t at = 0;
         for (size_t j = 0; j < a.size(); ++j)
             if (peaks[j] < peaks[at] || (peaks[j] == peaks[at] && std::abs(a[j]) > std::abs(a[at]))) at = j;
         a[at] += 2e-6 * peaks[at];
     },
     true},
    {"the first 64 taps stretched by 1 % in time (their cutoff 1 % lower)",
     [](TestHost::NumericText& t, const auto&) {
         auto& a = tableArray(t);
         const std::vector<double> taps(a.begin(), a.begin() + 64);
         for (size_t n = 0; n < taps.size(); ++n) {
             const double at = static_cast<double>(n) / 1.01;
             const size_t k = static_cast<size_t>(at);
             a[n] = taps[k] + (at - static_cast<double>(k)) * (taps[std::min(k + 1, taps.size() - 1)] - taps[k]);
         }
     },
     true},
    {"one coefficient's sign flipped",
     [](TestHost::NumericText& t, const auto&) {
         auto& a = tableArray(t);
         a[7] = -a[7];
     },
     true},
    {"a number missing",
     [](TestHost::NumericText& t, const auto&) {
         auto& a = tableArray(t);
         t.shape.erase(placeOf(t, a, 5), 3);  // the number, its comma and a blank
         a.erase(a.begin() + 5);
     },
     true},
    {"an array renamed",
     [](TestHost::NumericText& t, const auto&) { t.shape.insert(t.shape.find(" = {"), 1, '2'); },
     true},
};

TEST_P(TableComparison, CatchesChangesThatMatterAndLetsTheLastDigitsThrough) {
    const std::vector<TestHost::TablePart> parts = tableParts(GetParam().table);
    for (const Perturbation& p : kPerturbations) {
        SCOPED_TRACE(p.name);
        TestHost::NumericText copy = TestHost::parseNumericText(committed);
        ASSERT_GT(tableArray(copy).size(), 1000u);
        p.change(copy, parts);
        const std::string perturbed = TestHost::formatNumericText(copy);
        const TestHost::TableDifference d = TestHost::compareTables(committed, perturbed, parts);
        EXPECT_EQ(d.withinTolerance(), !p.caught) << d;
    }
}

TEST(TableComparisonText, PlaceholdersKeepNamesAndSignsAndSeparateArrays) {
    const TestHost::NumericText t =
        TestHost::parseNumericText("// 2 x\nint32_t a = {{ -1.5, 2e-3, .25f, 7,\n  -0 }};\nb = { 3, 4 }; // 5");
    std::string shape = t.shape;
    std::replace(shape.begin(), shape.end(), TestHost::kNumberMark, '#');
    EXPECT_EQ(shape, "// # x\nint32_t a = {{ #, #, #f, #,\n  # }};\nb = { #, # }; // #");
    ASSERT_EQ(t.arrays.size(), 4u);
    EXPECT_EQ(t.arrays[1], (std::vector<double>{-1.5, 2e-3, 0.25, 7, -0.0}));
    EXPECT_EQ(t.arrays[2], (std::vector<double>{3, 4}));
    EXPECT_EQ(TestHost::parseNumericText(TestHost::formatNumericText(t)).arrays, t.arrays);
}

// A committed table with one figure of its design just missed: the number
// changed (its index in the table array) and how, and the miss expected.
struct FigureNudge {
    const char* name;
    const char* table;
    std::function<void(std::vector<double>&)> change;
    const char* miss;  // a part of the line that names the figure missed
};

// Index of a kernel's tap in the resampler table.
size_t kernelTap(Tolmer::ResamplerType type, bool minimumPhase, int tap) {
    return static_cast<size_t>(Tolmer::resamplerTableOffset(type) +
                               (minimumPhase ? 0 : 3 * Tolmer::kResamplerTypes[type].taps) + tap);
}

// Index of a cabinet kernel's tap in the cabinet table.
size_t cabinetTap(int32_t family, bool tail, int tap) {
    return static_cast<size_t>(family * Tolmer::kCabinetFamilySize +
                               (tail ? Tolmer::kCabinetKernelLength + Tolmer::kCabinetSpectrumLength : 0) + tap);
}

const std::vector<FigureNudge> kFigureNudges = {
    {"resampler sum of the taps just above its bound (the centre tap, its own mirror)", "ResamplerKernels.cpp",
     [](std::vector<double>& a) {
         double sum = 0.0;
         for (int j = 0; j < 64; ++j) sum += a[kernelTap(Tolmer::kOversample2, false, j)];
         a[kernelTap(Tolmer::kOversample2, false, 31)] += 0.9954215 - sum + 1e-9;
     },
     "Oversample2Linear: sum of the taps"},
    {"resampler peak one tap late", "ResamplerKernels.cpp",
     [](std::vector<double>& a) {
         const size_t peak = kernelTap(Tolmer::kInternal4, true, Tolmer::kResamplerTypes[Tolmer::kInternal4].latencyMinimum);
         a[peak + 1] = a[peak] * (1.0 + 1e-9);
     },
     "Internal4Minimum: largest tap (index"},
    {"resampler linear-phase tap off its mirror by one rounding", "ResamplerKernels.cpp",
     [](std::vector<double>& a) {
         double& tap = a[kernelTap(Tolmer::kInternal8, false, 5)];
         tap = std::nextafter(tap, 1.0);
     },
     "Internal8Linear: taps unlike their mirror"},
    {"resampler branch sum off by twice its tolerance (a tap and its mirror)", "ResamplerKernels.cpp",
     [](std::vector<double>& a) {
         a[kernelTap(Tolmer::kOversample4, false, 5)] += TestHost::kBranchSumTolerance;
         a[kernelTap(Tolmer::kOversample4, false, 128 - 2 - 5)] += TestHost::kBranchSumTolerance;
     },
     "Oversample4Linear: sum of polyphase branch 1"},
    {"resampler minimum-phase peak 10 % lower", "ResamplerKernels.cpp",
     [](std::vector<double>& a) {
         a[kernelTap(Tolmer::kOversample2, true, Tolmer::kResamplerTypes[Tolmer::kOversample2].latencyMinimum)] *= 0.9;
     },
     "Oversample2Minimum: "},
    {"cabinet head kernel's sum 2e-6 off (a late tap)", "CabinetTables.cpp",
     [](std::vector<double>& a) { a[cabinetTap(Tolmer::kCabinetFamilyIndex48000, false, 383)] += 2e-6; },
     "Rate48000: head kernel's sum of the taps"},
    {"cabinet tail kernel's first tap 2e-9 off", "CabinetTables.cpp",
     [](std::vector<double>& a) { a[cabinetTap(Tolmer::kCabinetFamilyIndex44100, true, 0)] += 2e-9; },
     "Rate44100: tail kernel's first tap"},
    {"cabinet head kernel 0.6 dB louder (the treble past 0.5 dB)", "CabinetTables.cpp",
     [](std::vector<double>& a) {
         for (int j = 0; j < Tolmer::kCabinetKernelLength; ++j)
             a[cabinetTap(Tolmer::kCabinetFamilyIndex48000, false, j)] *= std::pow(10.0, 0.6 / 20.0);
     },
     "Rate48000: level at 10240 Hz"},
    {"cabinet tail kernel 1.5 dB louder (its images past their bound)", "CabinetTables.cpp",
     [](std::vector<double>& a) {
         for (int j = 0; j < Tolmer::kCabinetKernelLength; ++j)
             a[cabinetTap(Tolmer::kCabinetFamilyIndex44100, true, j)] *= std::pow(10.0, 1.5 / 20.0);
     },
     "Rate44100: low band's highest level from 3 kHz up"},
    {"cabinet head band raised under 1 kHz (1e-3 more DC)", "CabinetTables.cpp",
     [](std::vector<double>& a) {
         for (int j = 0; j < 384; ++j) a[cabinetTap(Tolmer::kCabinetFamilyIndex48000, false, j)] += 1e-3 / 384;
     },
     "Rate48000: head band's highest level under 1 kHz"},
};

// The figure checks that a rerun's table passes: the committed tables meet
// every figure, a table nudged just past one misses that one, and a text that
// holds no table is said to be one.
TEST(DesignFigures, CommittedTablesMeetThemAndANudgedOneMissesIt) {
    for (const char* table : {"ResamplerKernels.cpp", "CabinetTables.cpp"}) {
        const std::string text = TestHost::readFile(TestHost::sourcePath(std::string("source/dsp/tables/") + table));
        const std::vector<std::string> misses = designFigureMisses(table, text);
        EXPECT_TRUE(misses.empty()) << table << listed(misses);
        EXPECT_FALSE(designFigureMisses(table, "int a = {{ 1, 2, 3 }};").empty()) << table;
    }
    for (const FigureNudge& n : kFigureNudges) {
        SCOPED_TRACE(n.name);
        const std::string text = TestHost::readFile(TestHost::sourcePath(std::string("source/dsp/tables/") + n.table));
        TestHost::NumericText nudged = TestHost::parseNumericText(text);
        n.change(tableArray(nudged));
        const std::vector<std::string> misses = designFigureMisses(n.table, TestHost::formatNumericText(nudged));
        EXPECT_TRUE(std::any_of(misses.begin(), misses.end(),
                                [&](const std::string& m) { return m.find(n.miss) != std::string::npos; }))
            << "wanted a miss of \"" << n.miss << "\", got:" << listed(misses);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, RecordedScriptHash, ::testing::ValuesIn(generatedTables()), tableName);
INSTANTIATE_TEST_SUITE_P(Tables, GeneratorRerun, ::testing::ValuesIn(generatedTables()), tableName);
INSTANTIATE_TEST_SUITE_P(Tables, TableComparison, ::testing::ValuesIn(designedTables()), tableName);

}  // namespace
