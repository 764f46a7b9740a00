// The committed tables against their generators in tools/: each table records
// the hash of the script that made it, which must be the script's hash now;
// a rerun of the script must give the committed table within the tolerance
// of TableCompare.h and, where the table holds designed kernels, meet the
// figures they are designed to; and the comparison catches a change that
// matters while it lets the last digits of another machine through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "dsp/tables/ResamplerKernels.h"
#include "support/ResamplerKernelFigures.h"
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

// Each figure a rerun's resampler kernels miss (none for another table).
std::vector<std::string> designFigureMisses(const GeneratedTable& t, const std::string& produced) {
    if (t.table != "ResamplerKernels.cpp") return {};
    TestHost::NumericText text = TestHost::parseNumericText(produced);
    const auto table = std::max_element(text.arrays.begin(), text.arrays.end(),
                                        [](const auto& a, const auto& b) { return a.size() < b.size(); });
    if (table == text.arrays.end() || table->size() != static_cast<size_t>(Tolmer::kResamplerKernelTableSize))
        return {"the table does not hold " + std::to_string(Tolmer::kResamplerKernelTableSize) + " numbers"};
    std::vector<std::string> misses;
    for (const TestHost::KernelFigures& f : TestHost::resamplerKernelFigures()) {
        const int32_t taps = Tolmer::kResamplerTypes[f.type].taps;
        const double* kernel = table->data() + Tolmer::resamplerTableOffset(f.type) + (f.minimumPhase ? 0 : 3 * taps);
        for (std::string& miss : TestHost::kernelFigureMisses(kernel, f)) misses.push_back(std::move(miss));
    }
    return misses;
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
        << ": run it again (/usr/bin/python3 " << t.script << ") and commit the table it writes";
}

TEST_P(GeneratorRerun, ReproducesTheCommittedTable) {
    const GeneratedTable& t = GetParam();
    const std::string generated = TestHost::buildPath("tests/generated/" + t.table);
    if (!std::filesystem::exists(generated))
        GTEST_SKIP() << generated << " is absent: the build runs " << t.script
                     << " only when it differs from the one that made the committed table. Run it with "
                        "`cmake --build <build dir> --target tolmer_generated_tables` (needs python3 with numpy "
                        "and scipy) and this test again.";
    const std::string produced = TestHost::readFile(generated);
    ASSERT_FALSE(produced.empty()) << generated;
    if (TestHost::recordedScriptHash(produced) != t.scriptHash)
        GTEST_SKIP() << generated << " comes from an older " << t.script
                     << ": build tolmer_generated_tables again and run this test again.";
    const TestHost::TableDifference d = TestHost::compareTables(committed, produced);
    std::printf("%s against %s: ", generated.c_str(), t.table.c_str());
    std::cout << d << std::endl;
    EXPECT_TRUE(d.withinTolerance())
        << generated << " differs from source/dsp/tables/" << t.table << ": " << d
        << ".\nThe script is the one that made the table, so its design gives another answer on this machine: "
           "it is not unique, or it leans on the machine's rounding. Do not commit what this machine writes (the "
           "next machine would fail the other way): make the design's answer unique and measure its spread with "
           "tools/measure_design_spread.py (TableCompare.h holds the tolerance and the spreads measured).";
    for (const std::string& miss : designFigureMisses(t, produced))
        ADD_FAILURE() << generated << " misses a figure its kernels are designed to: " << miss;
}

// A copy of a committed table with one change, and whether the comparison
// must catch it.
struct Perturbation {
    const char* name;
    std::function<void(TestHost::NumericText&)> change;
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

const std::vector<Perturbation> kPerturbations = {
    {"unchanged", [](TestHost::NumericText&) {}, false},
    {"BLAS-sized noise: every number of the arrays moved by up to 2.5e-7",
     [](TestHost::NumericText& t) {
         for (auto& a : t.arrays) {
             if (a.size() < 2) continue;
             for (size_t j = 0; j < a.size(); ++j) a[j] += 2.5e-7 * (static_cast<double>((j * 7919) % 2001) - 1000.0) / 1000.0;
         }
     },
     false},
    {"another script hash recorded",
     [](TestHost::NumericText& t) {
         t.shape.insert(t.shape.find('\n') + 1, std::string(TestHost::kScriptHashPrefix) + "0123abcd\n");
     },
     false},
    {"one coefficient changed by 1e-4",
     [](TestHost::NumericText& t) {
         auto& a = tableArray(t);
         a[a.size() / 3] += 1e-4;
     },
     true},
    {"the first 64 taps stretched by 1 % in time (their cutoff 1 % lower)",
     [](TestHost::NumericText& t) {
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
     [](TestHost::NumericText& t) {
         auto& a = tableArray(t);
         a[7] = -a[7];
     },
     true},
    {"a number missing",
     [](TestHost::NumericText& t) {
         auto& a = tableArray(t);
         t.shape.erase(placeOf(t, a, 5), 3);  // the number, its comma and a blank
         a.erase(a.begin() + 5);
     },
     true},
    {"an array renamed",
     [](TestHost::NumericText& t) { t.shape.insert(t.shape.find(" = {"), 1, '2'); },
     true},
};

TEST_P(TableComparison, CatchesChangesThatMatterAndLetsTheLastDigitsThrough) {
    for (const Perturbation& p : kPerturbations) {
        SCOPED_TRACE(p.name);
        TestHost::NumericText copy = TestHost::parseNumericText(committed);
        ASSERT_GT(tableArray(copy).size(), 1000u);
        p.change(copy);
        const std::string perturbed = TestHost::formatNumericText(copy);
        const TestHost::TableDifference d = TestHost::compareTables(committed, perturbed);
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

// The figure check that a rerun's kernels pass: the committed table meets
// every figure, and a kernel moved off its design misses some.
TEST(DesignFigures, CommittedKernelsMeetThemAndAMovedOneMisses) {
    const GeneratedTable kernels{"ResamplerKernels.cpp", "", ""};
    const std::string committed = TestHost::readFile(committedPath(kernels));
    EXPECT_TRUE(designFigureMisses(kernels, committed).empty());
    TestHost::NumericText moved = TestHost::parseNumericText(committed);
    auto& table = tableArray(moved);
    const int32_t peak = Tolmer::resamplerTableOffset(Tolmer::kOversample2) + Tolmer::kResamplerTypes[0].latencyMinimum;
    table[static_cast<size_t>(peak)] *= 0.9;
    EXPECT_FALSE(designFigureMisses(kernels, TestHost::formatNumericText(moved)).empty());
    EXPECT_FALSE(designFigureMisses(kernels, "int a = {{ 1, 2, 3 }};").empty());
}

INSTANTIATE_TEST_SUITE_P(Tables, RecordedScriptHash, ::testing::ValuesIn(generatedTables()), tableName);
INSTANTIATE_TEST_SUITE_P(Tables, GeneratorRerun, ::testing::ValuesIn(generatedTables()), tableName);
INSTANTIATE_TEST_SUITE_P(Tables, TableComparison, ::testing::ValuesIn(designedTables()), tableName);

}  // namespace
