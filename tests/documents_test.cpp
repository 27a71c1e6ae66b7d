// What the documents state that is decided elsewhere, checked against it, so that a change that
// forgets a document fails, naming it: the release's version, stated once, in project() in
// CMakeLists.txt, which the packages take; the release's date, the Debian changelog's, and its
// year, which ends every copyright; and the size of the output, the golden transcript's.
#include "golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kVersion = GRADE_REPORT_VERSION;

std::string sourceFile(const std::string& name)
{
    return std::string(GRADE_REPORT_SOURCE_DIR) + "/" + name;
}

// A text found on a line of a file, with the line's number.
struct Found {
    std::size_t line;
    std::string text;
};

// What follows each place where a line of a file has BEFORE (at its start alone, where ATSTART),
// up to the first character that is not one of KEPT, or to the line's end where KEPT is empty.
std::vector<Found> findAfter(const std::string& name, const std::string& before,
                             const std::string& kept = "", bool atStart = false)
{
    std::vector<Found> found;
    std::istringstream file(readFile(sourceFile(name)));
    std::size_t number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        for (std::size_t at = line.find(before); at != std::string::npos && (!atStart || at == 0);
             at = line.find(before, at + 1)) {
            const std::size_t start = at + before.size();
            const std::size_t end =
                kept.empty() ? line.size() : line.find_first_not_of(kept, start);
            found.push_back({number, line.substr(start, end - start)});
        }
    }
    return found;
}

const std::string kDigits = "0123456789";
const std::string kVersionCharacters = kDigits + ".";

// The release's date, as the newest entry of the Debian changelog gives it (its time stamp is
// every package's), in the form YYYY-MM-DD: from its trailer, " -- NAME <MAIL>  Tue, 15 Dec 2026
// 12:00:00 +0000".
std::string changelogDate()
{
    const std::vector<Found> trailers = findAfter("packaging/deb/changelog", " -- ", "", true);
    if (trailers.empty() || trailers.front().text.find(">  ") == std::string::npos) {
        ADD_FAILURE() << "packaging/deb/changelog has no entry with a date";
        return "";
    }
    const std::string& trailer = trailers.front().text;
    std::istringstream date(trailer.substr(trailer.find(">  ") + 3));
    std::string weekday, month;
    int day = 0, year = 0;
    date >> weekday >> day >> month >> year;
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::size_t at = months.find(month);
    if (!date || month.size() != 3 || at == std::string::npos || at % 3 != 0) {
        ADD_FAILURE() << "packaging/deb/changelog, line " << trailers.front().line
                      << ": the newest entry's date cannot be read";
        return "";
    }
    std::ostringstream iso;
    iso << std::setfill('0') << std::setw(4) << year << '-' << std::setw(2) << at / 3 + 1 << '-'
        << std::setw(2) << day;
    return iso.str();
}

// A release's entry names a distribution; dch writes UNRELEASED until the entry is finished.
TEST(TheVersion, IsTheNewestEntryOfTheDebianChangelog)
{
    const std::vector<Found> entries =
        findAfter("packaging/deb/changelog", "grade-report (", "", true);
    ASSERT_FALSE(entries.empty()) << "packaging/deb/changelog has no entry";
    const std::string& entry = entries.front().text;
    EXPECT_EQ(entry.substr(0, entry.find(';')), kVersion + ") unstable")
        << "packaging/deb/changelog, line " << entries.front().line
        << ": the newest entry is not a release (unstable) of the version that project() in "
           "CMakeLists.txt names: add one for it, or finish it";
}

TEST(TheVersion, AndTheReleaseDateHeadTheManualPage)
{
    const std::vector<Found> headers =
        findAfter("man/grade-report.1", ".TH GRADE-REPORT 1 ", "", true);
    ASSERT_EQ(headers.size(), 1U) << "man/grade-report.1 has no one .TH line";
    const std::string expected =
        changelogDate() + " \"grade-report " + kVersion + "\" \"User Commands\"";
    EXPECT_EQ(headers.front().text, expected)
        << "man/grade-report.1, line " << headers.front().line
        << ": the .TH line names another date than the Debian changelog's newest entry, or "
           "another version than project() in CMakeLists.txt";
}

// A release in a new year adds that year to each copyright notice; the clock's year is no part of
// it, so that the tests of a release pass in any later year.
TEST(TheReleaseYear, EndsTheYearsOfEveryCopyrightNotice)
{
    const std::string year = changelogDate().substr(0, 4);
    struct Notice {
        const char* document;
        const char* before;
    };
    for (const Notice& notice :
         {Notice{"LICENSE", "Copyright (c) "}, Notice{"packaging/deb/copyright", "Copyright: "}}) {
        const std::vector<Found> found =
            findAfter(notice.document, notice.before, kDigits + "-", true);
        ASSERT_EQ(found.size(), 1U)
            << notice.document << " has no one line that begins with '" << notice.before << "'";
        const std::string& years = found.front().text;
        EXPECT_EQ(years.substr(years.size() < year.size() ? 0 : years.size() - year.size()), year)
            << notice.document << ", line " << found.front().line << ": the years " << years
            << " do not end with " << year
            << ", the year of the Debian changelog's newest entry: add it";
    }
}

// Every name of a release file that the documents give: the tarball, its folder, the zip and its
// folder, and the Debian package (grade-report_VERSION_amd64.deb). A release's README must name its
// tarball and its zip.
TEST(TheVersion, IsTheOneThatTheDocumentsNameReleaseFilesWith)
{
    for (const char* document : {"README.md", "docs/maintaining.md"}) {
        for (const char* start : {"grade-report-", "grade-report_"}) {
            for (const Found& name : findAfter(document, start, kVersionCharacters)) {
                // Other names that begin so, such as grade-report-tests, name no version.
                if (name.text.empty() || kDigits.find(name.text.front()) == std::string::npos) {
                    continue;
                }
                // A version is followed by its file's ending: grade-report-1.0.0.tar.gz.
                std::string version = name.text;
                while (!version.empty() && version.back() == '.') {
                    version.pop_back();
                }
                EXPECT_EQ(version, kVersion) << document << ", line " << name.line
                                             << ", names a release file of another version "
                                                "than project() in CMakeLists.txt";
            }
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
        const char* before;
        std::size_t size;
    };
    for (const Statement& statement :
         {Statement{"README.md", "writes the same ", golden.size()},
          Statement{"man/grade-report.1", "writes the same ", golden.size()},
          Statement{"README.md", "CR LF line ends, ", golden.size() + lines}}) {
        std::vector<Found> stated = findAfter(statement.document, statement.before, kDigits);
        stated.erase(std::remove_if(stated.begin(), stated.end(),
                                    [](const Found& found) { return found.text.empty(); }),
                     stated.end());
        ASSERT_EQ(stated.size(), 1U) << statement.document << " does not state once the size "
                                     << "that follows '" << statement.before << "'";
        EXPECT_EQ(stated.front().text, std::to_string(statement.size))
            << statement.document << ", line " << stated.front().line << ", states another size";
    }
}

} // namespace
