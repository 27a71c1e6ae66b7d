// What the documents state that is decided elsewhere, checked against it, so that a change that
// forgets a document fails, naming it: the release's version, stated once, in project() in
// CMakeLists.txt, which the packages take; the release's date, the Debian changelog's; and the
// size of the output, the golden transcript's.
#include "golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kVersion = GRADE_REPORT_VERSION;

std::string sourceFile(const std::string& name)
{
    return std::string(GRADE_REPORT_SOURCE_DIR) + "/" + name;
}

// What a pattern's first group captures on a line of a file, with the line's number.
struct Found {
    std::size_t line;
    std::string text;
};

std::vector<Found> findAll(const std::string& name, const std::regex& pattern)
{
    std::vector<Found> found;
    std::istringstream file(readFile(sourceFile(name)));
    std::size_t number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        for (std::sregex_iterator m(line.begin(), line.end(), pattern), end; m != end; ++m) {
            found.push_back({number, (*m)[1]});
        }
    }
    return found;
}

// The release's date, as the newest entry of the Debian changelog gives it (its time stamp is
// every package's), in the form YYYY-MM-DD.
std::string changelogDate()
{
    const std::vector<Found> dates =
        findAll("packaging/deb/changelog",
                std::regex(R"(^ -- .*>  [A-Z][a-z]{2}, (\d{1,2} [A-Z][a-z]{2} \d{4}) )"));
    if (dates.empty()) {
        ADD_FAILURE() << "packaging/deb/changelog has no entry with a date";
        return "";
    }
    std::istringstream date(dates.front().text);
    int day = 0, year = 0;
    std::string month;
    date >> day >> month >> year;
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::size_t at = months.find(month);
    if (at == std::string::npos || at % 3 != 0) {
        ADD_FAILURE() << "packaging/deb/changelog's newest entry has no month " << month;
        return "";
    }
    std::array<char, sizeof "YYYY-MM-DD"> iso{};
    std::snprintf(iso.data(), iso.size(), "%04d-%02d-%02d", year, static_cast<int>(at / 3 + 1),
                  day);
    return iso.data();
}

// A release's entry names a distribution; dch writes UNRELEASED until the entry is finished.
TEST(TheVersion, IsTheNewestEntryOfTheDebianChangelog)
{
    const std::vector<Found> entries =
        findAll("packaging/deb/changelog", std::regex(R"(^grade-report \(([^)]*\) [^;]*);)"));
    ASSERT_FALSE(entries.empty()) << "packaging/deb/changelog has no entry";
    EXPECT_EQ(entries.front().text, kVersion + ") unstable")
        << "packaging/deb/changelog, line " << entries.front().line
        << ": the newest entry is not a release (unstable) of the version that project() in "
           "CMakeLists.txt names: add one for it, or finish it";
}

TEST(TheVersion, AndTheReleaseDateHeadTheManualPage)
{
    const std::vector<Found> headers =
        findAll("man/grade-report.1", std::regex(R"re(^\.TH GRADE-REPORT 1 (.*)$)re"));
    ASSERT_EQ(headers.size(), 1U) << "man/grade-report.1 has no one .TH line";
    const std::string expected =
        changelogDate() + " \"grade-report " + kVersion + "\" \"User Commands\"";
    EXPECT_EQ(headers.front().text, expected)
        << "man/grade-report.1, line " << headers.front().line
        << ": the .TH line names another date than the Debian changelog's newest entry, or "
           "another version than project() in CMakeLists.txt";
}

// Every name of a release file that the documents give: the tarball, its folder, the zip and its
// folder. A release's README must name its tarball and its zip.
TEST(TheVersion, IsTheOneThatTheDocumentsNameReleaseFilesWith)
{
    const std::regex releaseFile(R"(grade-report-([0-9]+(?:\.[0-9]+)*))");
    for (const char* document : {"README.md", "docs/maintaining.md"}) {
        for (const Found& name : findAll(document, releaseFile)) {
            EXPECT_EQ(name.text, kVersion)
                << document << ", line " << name.line
                << ", names a release file of another version than project() in CMakeLists.txt";
        }
    }
    const std::string readme = readFile(sourceFile("README.md"));
    for (const std::string& file :
         {"grade-report-" + kVersion + ".tar.gz", "grade-report-" + kVersion + "-win32.zip"}) {
        EXPECT_NE(readme.find(file), std::string::npos) << "README.md does not name " << file;
    }
}

// As the program writes it, and as it writes it on Windows, with CR LF line ends.
TEST(TheDocuments, StateTheSizeOfTheOutput)
{
    const std::string golden = goldenTranscript();
    const auto lines = static_cast<std::size_t>(std::count(golden.begin(), golden.end(), '\n'));
    struct Statement {
        const char* document;
        const char* pattern;
        std::size_t size;
    };
    for (const Statement& statement :
         {Statement{"README.md", R"(writes the same (\d+) bytes)", golden.size()},
          Statement{"man/grade-report.1", R"(writes the same (\d+) bytes)", golden.size()},
          Statement{"README.md", R"(CR LF line ends, (\d+) bytes)", golden.size() + lines}}) {
        const std::vector<Found> stated =
            findAll(statement.document, std::regex(statement.pattern));
        ASSERT_EQ(stated.size(), 1U) << statement.document << " does not state the size that '"
                                     << statement.pattern << "' finds, once";
        EXPECT_EQ(stated.front().text, std::to_string(statement.size))
            << statement.document << ", line " << stated.front().line << ", states another size";
    }
}

} // namespace
