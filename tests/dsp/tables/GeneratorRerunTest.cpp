// The committed tables against their generators: the build runs each generator
// in tools/ again whenever it changes (tests/CMakeLists.txt), and its output
// must equal the committed table byte for byte, so that a generator and its
// table cannot drift apart. Skipped in builds without the reruns (sanitizer
// builds, or no python3 with numpy and scipy at configure time).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class GeneratorRerun : public ::testing::TestWithParam<const char*> {};

TEST_P(GeneratorRerun, ReproducesTheCommittedTable) {
#ifndef TOLMER_GENERATED_TABLES_DIR
    GTEST_SKIP() << "this build does not run the generators (sanitizers, or no python3 with numpy and scipy)";
#else
    const std::string table = GetParam();
    const std::string committed = std::string(TOLMER_SOURCE_DIR) + "/source/dsp/tables/" + table;
    const std::string generated = std::string(TOLMER_GENERATED_TABLES_DIR) + "/" + table;
    const std::string expected = readAll(committed);
    const std::string produced = readAll(generated);
    ASSERT_FALSE(expected.empty()) << committed;
    ASSERT_FALSE(produced.empty()) << generated;
    // Not EXPECT_EQ on the strings: a failure would print megabytes.
    EXPECT_TRUE(produced == expected) << "the generator's output " << generated << " (" << produced.size()
                                      << " bytes) differs from " << committed << " (" << expected.size() << " bytes)";
#endif
}

INSTANTIATE_TEST_SUITE_P(Tables, GeneratorRerun, ::testing::Values("ResamplerKernels.cpp", "CabinetTables.cpp"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
