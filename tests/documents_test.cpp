// What the documents state that is decided elsewhere, checked against it, so that a change that
// forgets a document fails, naming it: the release's version, stated once, in project() in
// CMakeLists.txt, which the packages take; the release's date, the Debian changelog's, and its
// year, which ends every copyright; and what the program writes, as the golden transcript has it
// and, for the bands of the marks, as the routine that prints a row gives them.
#include "golden.h"
#include "report.h"

#include <gtest/gtest.h>

#if __has_include(<iconv.h>)
#include <iconv.h>
#define GRADE_REPORT_HAS_ICONV 1
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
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
    const std::size_t dashes = golden.find('\n', golden.find('-')) - golden.find('-');
    struct Statement {
        const char* document;
        const char* before;
        std::size_t size;
    };
    for (const Statement& statement :
         {Statement{"README.md", "writes the same ", golden.size()},
          Statement{"man/grade-report.1", "writes the same ", golden.size()},
          Statement{"README.md", "CR LF line ends, ", golden.size() + lines},
          Statement{"man/grade-report.1", "between lines of ", dashes}}) {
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

// --- What the documents say the program writes ---

const std::string kReadme = "README.md";
const std::string kManualPage = "man/grade-report.1";

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The lines of a file after the first that is AFTER, up to the first that is UNTIL.
std::vector<Found> linesBetween(const std::string& name, const std::string& after,
                                const std::string& until)
{
    const std::vector<std::string> lines = linesOf(readFile(sourceFile(name)));
    std::vector<Found> found;
    auto at = std::find(lines.begin(), lines.end(), after);
    for (at += at == lines.end() ? 0 : 1; at != lines.end() && *at != until; ++at) {
        found.push_back({static_cast<std::size_t>(at - lines.begin()) + 1, *at});
    }
    return found;
}

// The whole lines of a file that hold TEXT.
std::vector<Found> linesWith(const std::string& name, const std::string& text)
{
    const std::vector<std::string> lines = linesOf(readFile(sourceFile(name)));
    std::vector<Found> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos) {
            found.push_back({i + 1, lines[i]});
        }
    }
    return found;
}

// The golden transcript's dialogue, up to its first empty line; then an empty line, dashes, the
// column header, dashes, and the table's rows up to the next empty line.
struct Transcript {
    std::vector<std::string> dialogue;
    std::vector<std::string> titles;
    std::vector<std::string> rows;
};

Transcript goldenParts()
{
    const std::vector<std::string> lines = linesOf(goldenTranscript());
    const auto dialogueEnd = std::find(lines.begin(), lines.end(), "");
    const auto header = static_cast<std::size_t>(dialogueEnd - lines.begin()) + 2;
    const auto rows =
        lines.begin() + static_cast<std::ptrdiff_t>(std::min(header + 2, lines.size()));
    return {{lines.begin(), dialogueEnd},
            split(lines.at(header), '\t'),
            {rows, std::find(rows, lines.end(), "")}};
}

// A prompt of the dialogue, and what it answers for each student in turn.
struct Item {
    std::string prompt;
    std::vector<std::string> values;
};

// The dialogue's prompts in its order, each ending in ": ", and their answers.
std::vector<Item> itemsOfTheDialogue()
{
    const std::vector<std::string> dialogue = goldenParts().dialogue;
    std::vector<Item> items(dialogue.size() / kStudents);
    for (std::size_t i = 0; i < items.size() * kStudents; ++i) {
        const std::size_t valueAt = dialogue[i].rfind(": ") + 2;
        items[i % items.size()].prompt = dialogue[i].substr(0, valueAt);
        items[i % items.size()].values.push_back(dialogue[i].substr(valueAt));
    }
    return items;
}

// The dialogue asks a student's number first, and their Korean score, the first of three, third.
constexpr std::size_t kNumberItem = 0;
constexpr std::size_t kKoreanItem = 2;

// Values joined with ", ", the last with LAST: "50, 60, 70, 80 and 90".
std::string listOf(const std::vector<std::string>& values, const std::string& last)
{
    std::string list;
    for (std::size_t i = 0; i < values.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == values.size() ? last : ", ") + values[i];
    }
    return list;
}

// "2000 to 2004", "TEST0 to TEST4": values whose numbers at their ends count up by one, the
// same text before each; else the values listed.
std::string rangeOrListOf(const std::vector<std::string>& values)
{
    const std::string& first = values.at(0);
    const std::size_t at = first.find_last_not_of(kDigits) + 1; // 0 where all are digits
    bool counting = at < first.size();
    for (std::size_t i = 0; counting && i < values.size(); ++i) {
        counting = values[i] == first.substr(0, at) + std::to_string(std::stol(first.substr(at)) +
                                                                     static_cast<long>(i));
    }
    return counting ? first + " to " + values.back() : listOf(values, ", ");
}

// The columns that the manual page names, from its sentence "Its header names N columns ...:
// title (what it holds), ..." up to the line that ends it.
struct Columns {
    std::size_t line = 0;
    std::vector<std::string> held;
};

Columns columnsOfTheManualPage()
{
    const std::vector<std::string> lines = linesOf(readFile(sourceFile(kManualPage)));
    Columns columns;
    std::string sentence;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (columns.line == 0 && lines[i].rfind("Its header names ", 0) == 0) {
            columns.line = i + 1;
        }
        if (columns.line != 0) {
            sentence += lines[i] + " ";
            if (lines[i].size() >= 2 && lines[i].compare(lines[i].size() - 2, 2, ").") == 0) {
                break;
            }
        }
    }
    for (std::size_t open = sentence.find('('); open != std::string::npos;
         open = sentence.find('(', open + 1)) {
        columns.held.push_back(sentence.substr(open + 1, sentence.find(')', open) - open - 1));
    }
    return columns;
}

// The fields of the row that the table gives the first of five students alike.
std::vector<std::string> rowOf(std::int32_t number, const char* name, std::int32_t korean,
                               std::int32_t english, std::int32_t math)
{
    report record{};
    for (std::size_t i = 0; i < kStudents; ++i) {
        std::snprintf(record.name[i].data(), kNameSize, "%s", name);
        record.score[i][kNumberColumn] = number;
        record.score[i][kKoreanColumn] = korean;
        record.score[i][kEnglishColumn] = english;
        record.score[i][kMathColumn] = math;
    }
    std::ostringstream out;
    std::streambuf* const saved = std::cout.rdbuf(out.rdbuf());
    structPrn(record);
    std::cout.rdbuf(saved);
    const std::string text = out.str();
    return split(text.substr(0, text.find('\n')), '\t');
}

TEST(TheManualPage, NamesTheColumnsInTheOrderInWhichTheRowsFillThem)
{
    // A student whose every field differs from the others, so that each tells its column.
    const std::map<std::string, std::string> columnOf{
        {"7001", "number"},    {"NAME", "name"}, {"61", "Korean"},  {"72", "English"},
        {"86", "mathematics"}, {"219", "total"}, {"73", "average"}, {"C ", "mark"}};
    std::vector<std::string> expected;
    for (const std::string& field : rowOf(7001, "NAME", 61, 72, 86)) {
        const auto column = columnOf.find(field);
        expected.push_back(column != columnOf.end() ? column->second : "?" + field + "?");
    }
    const Columns columns = columnsOfTheManualPage();
    ASSERT_NE(columns.line, 0U) << kManualPage << " has no line that begins 'Its header names '";
    EXPECT_EQ(columns.held, expected)
        << kManualPage << ", line " << columns.line
        << ": the columns are not named in the order in which a row fills them";
    EXPECT_EQ(goldenParts().titles.size(), expected.size())
        << "the golden transcript's header has not a title for each field of a row";
}

TEST(TheManualPage, ListsThePromptsOfTheDialogueInOrderWithTheirValues)
{
    const std::vector<Item> items = itemsOfTheDialogue();
    const std::vector<std::string> titles = goldenParts().titles;
    const std::vector<std::string> columns = columnsOfTheManualPage().held;
    const std::vector<Found> rows = linesBetween(kManualPage, "item@prompt@values", ".TE");
    ASSERT_EQ(rows.size(), items.size())
        << kManualPage << ": its table of the dialogue has " << rows.size()
        << " rows, and the dialogue asks each student " << items.size() << " questions";
    std::vector<std::string> names;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::vector<std::string> cells = split(rows[k].text, '@');
        ASSERT_EQ(cells.size(), 3U)
            << kManualPage << ", line " << rows[k].line << ": not a row of item, prompt and values";
        names.push_back(cells[0]);
        // Each prompt begins with the title of the column that its answer fills.
        ASSERT_LT(k, titles.size());
        EXPECT_EQ(items[k].prompt.rfind(titles[k], 0), 0U)
            << "the golden transcript's prompt " << escaped(items[k].prompt)
            << " does not begin with the title of column " << k + 1 << ", " << escaped(titles[k]);
        if (k < columns.size()) {
            EXPECT_EQ(cells[0], columns[k])
                << kManualPage << ", line " << rows[k].line << ": the prompt for column " << k + 1
                << " is not named as the column is";
        }
        std::string values = rangeOrListOf(items[k].values);
        for (std::size_t j = 0; j < k; ++j) {
            if (items[j].values == items[k].values) {
                values = "the " + names[j] + " score";
                break;
            }
        }
        EXPECT_EQ(cells[2], values) << kManualPage << ", line " << rows[k].line
                                    << ": the values of the " << cells[0] << " prompt";
    }
}

TEST(TheDocuments, StateTheStudentsNumbersAndScoresAsTheDialogueAnswersThem)
{
    const std::vector<Item> items = itemsOfTheDialogue();
    ASSERT_GT(items.size(), kKoreanItem);
    const std::vector<std::string>& scores = items[kKoreanItem].values;
    struct Statement {
        std::string document;
        const char* found;
        std::string line;
        std::size_t length; // of its start that states it, or 0 for the whole line
    };
    const std::string students = "Students " + rangeOrListOf(items[kNumberItem].values) +
                                 " score " + listOf(scores, " and ") + ",";
    const std::string firstAndLater =
        scores.front() + " for the first student, then " +
        listOf(std::vector<std::string>(scores.begin() + 1, scores.end()), " and ") + ".";
    for (const Statement& statement :
         {Statement{kReadme, "Students ", students, students.size()},
          Statement{kManualPage, " for the first student, then ", firstAndLater, 0}}) {
        const std::vector<Found> found = linesWith(statement.document, statement.found);
        ASSERT_EQ(found.size(), 1U)
            << statement.document << " has no one line with '" << statement.found << "'";
        const std::string& line = found.front().text;
        EXPECT_EQ(statement.length == 0 ? line : line.substr(0, statement.length), statement.line)
            << statement.document << ", line " << found.front().line
            << ": the students' numbers or scores";
    }
}

const std::vector<std::string> kNumbers{"zero", "one",   "two",   "three", "four", "five",
                                        "six",  "seven", "eight", "nine",  "ten"};

TEST(TheDocuments, CountTheStudentsAndColumnsAsTheProgramWritesThem)
{
    const Transcript parts = goldenParts();
    struct Count {
        std::string document;
        const char* before;
        std::size_t count;
    };
    for (const Count& count : {Count{kReadme, "a fixed group of ", parts.rows.size()},
                               Count{kManualPage, "a fixed group of ", parts.rows.size()},
                               Count{kManualPage, "Each of the ", parts.rows.size()},
                               Count{kManualPage, "Its header names ", parts.titles.size()}}) {
        const std::vector<Found> stated =
            findAfter(count.document, count.before, "abcdefghijklmnopqrstuvwxyz");
        ASSERT_EQ(stated.size(), 1U)
            << count.document << " does not state once the count after '" << count.before << "'";
        ASSERT_LT(count.count, kNumbers.size());
        EXPECT_EQ(stated.front().text, kNumbers[count.count])
            << count.document << ", line " << stated.front().line << ": the count after '"
            << count.before << "'";
    }
}

// The marks that the table gives the averages from kLowestAverage to kHighestAverage, run by run:
// the highest first. A band that reaches an end of that span is open there.
constexpr std::int32_t kLowestAverage = -300;
constexpr std::int32_t kHighestAverage = 300;

struct Band {
    std::string letter;
    std::int32_t lowest, highest;
};

std::vector<Band> bandsOfTheMarks()
{
    std::vector<Band> bands;
    for (std::int32_t average = kLowestAverage; average <= kHighestAverage; ++average) {
        const std::string mark = rowOf(1, "X", average, average, average).back();
        const std::string letter = mark.substr(0, mark.find(' '));
        if (bands.empty() || bands.back().letter != letter) {
            bands.push_back({letter, average, average});
        }
        bands.back().highest = average;
    }
    std::reverse(bands.begin(), bands.end());
    return bands;
}

std::string averagesOf(const Band& band)
{
    if (band.lowest == kLowestAverage) {
        return std::to_string(band.highest) + " and below";
    }
    if (band.highest == kHighestAverage) {
        return std::to_string(band.lowest) + " and above";
    }
    return std::to_string(band.lowest) + " to " + std::to_string(band.highest);
}

TEST(TheDocuments, StateTheBandsOfTheMarksAsARowGivesThem)
{
    const std::vector<Band> bands = bandsOfTheMarks();
    ASSERT_GE(bands.size(), 2U);

    const std::vector<Found> rows = linesBetween(kManualPage, "average@mark", ".TE");
    EXPECT_EQ(rows.size(), bands.size())
        << kManualPage << ": its table of the marks has another count of bands than a row gives";
    for (std::size_t i = 0; i < rows.size() && i < bands.size(); ++i) {
        EXPECT_EQ(rows[i].text, averagesOf(bands[i]) + "@" + bands[i].letter)
            << kManualPage << ", line " << rows[i].line << ": the band of a mark";
    }

    // Both documents give the width of the bands between the highest and the lowest.
    std::string width;
    for (std::size_t i = 1; i + 1 < bands.size(); ++i) {
        const auto points = static_cast<std::size_t>(bands[i].highest - bands[i].lowest + 1);
        const std::string named = points < kNumbers.size() ? kNumbers[points] : "many";
        width = i == 1 || named == width ? named : "unequal";
    }
    for (const std::string& document : {kReadme, kManualPage}) {
        const std::vector<Found> stated =
            findAfter(document, "bands of ", "abcdefghijklmnopqrstuvwxyz");
        ASSERT_EQ(stated.size(), 1U) << document << " does not state once the width of the bands";
        EXPECT_EQ(stated.front().text, width)
            << document << ", line " << stated.front().line << ": the width of the bands";
    }

    // The README names the highest band and the lowest.
    for (const Band& band : {bands.front(), bands.back()}) {
        const std::vector<Found> stated = findAfter(kReadme, "`" + band.letter + "` (");
        ASSERT_EQ(stated.size(), 1U)
            << kReadme << " does not state once the band of " << band.letter;
        const std::string& text = stated.front().text;
        EXPECT_EQ(text.substr(0, text.find(')')), averagesOf(band))
            << kReadme << ", line " << stated.front().line << ": the band of " << band.letter;
    }
}

#ifdef GRADE_REPORT_HAS_ICONV
// Text in code page 949 as iconv shows it in UTF-8; nothing where this system cannot convert it.
std::optional<std::string> inUtf8(const std::string& text)
{
    const iconv_t converter = iconv_open("UTF-8", "CP949");
    if (converter == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) {
        return std::nullopt;
    }
    std::string input = text;
    // A character takes at most two bytes in code page 949, and three in UTF-8.
    std::string output(2 * input.size(), '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    const std::size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (converted == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    output.resize(output.size() - outLeft);
    return output;
}
#endif

// The README's sample, shortened where a line "..." stands for one or more lines left out, shows
// the transcript's lines from its first, in order, and every prompt, as the manual page says.
TEST(TheReadme, ShowsTheTranscriptsLinesInOrderAndEveryPrompt)
{
#ifndef GRADE_REPORT_HAS_ICONV
    GTEST_SKIP() << "this system has no iconv(3) to show the transcript in UTF-8";
#else
    const std::optional<std::string> utf8 = inUtf8(goldenTranscript());
    ASSERT_TRUE(utf8) << "iconv(3) cannot convert code page 949 (CP949) to UTF-8 here";
    const std::vector<std::string> golden = linesOf(*utf8);
    const std::vector<Found> sample = linesBetween(kReadme, "```text", "```");
    ASSERT_FALSE(sample.empty()) << kReadme << " has no sample in a ```text block";

    std::size_t next = 0;
    bool leftOut = false;
    for (const Found& line : sample) {
        if (line.text == "...") {
            leftOut = true;
            continue;
        }
        std::size_t at = next;
        if (leftOut) {
            const auto start =
                golden.begin() + static_cast<std::ptrdiff_t>(std::min(next + 1, golden.size()));
            at = static_cast<std::size_t>(std::find(start, golden.end(), line.text) -
                                          golden.begin());
        }
        ASSERT_TRUE(at < golden.size() && golden[at] == line.text)
            << kReadme << ", line " << line.line << ", " << escaped(line.text) << ", is "
            << (leftOut || at >= golden.size()
                    ? std::string("no later line of the transcript")
                    : "not the transcript's line " + std::to_string(at + 1) + ", " +
                          escaped(golden[at]));
        next = at + 1;
        leftOut = false;
    }
    for (const Item& item : itemsOfTheDialogue()) {
        const std::string prompt = inUtf8(item.prompt).value_or(item.prompt);
        EXPECT_TRUE(std::any_of(sample.begin(), sample.end(),
                                [&](const Found& line) { return line.text.rfind(prompt, 0) == 0; }))
            << kReadme << ": the sample does not show the prompt " << escaped(prompt);
    }
#endif
}

} // namespace
