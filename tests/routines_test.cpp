// The two routines, run in this process with std::cout caught in a recording buffer.
#include "golden.h"
#include "report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <vector>

// The caller's record can only change through structInput's pointer: structPrn gets a copy.
static_assert(std::is_same_v<decltype(structInput), void(report*)>);
static_assert(std::is_same_v<decltype(structPrn), void(report)>);

namespace {

// Keeps every byte written and the output length at each flush.
class RecordingBuffer : public std::streambuf {
public:
    // No put area is ever set, so each character or block reaches one of the overrides below at
    // once, and this text is always up to date and in order.
    std::string text;
    std::vector<std::size_t> flushedAt;

protected:
    int_type overflow(int_type c) override
    {
        // A call with eof carries no character to store. The return value must still differ from
        // eof, because a stream takes eof as a failed write and sets badbit.
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            text.push_back(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override
    {
        // std::flush and std::endl arrive here through pubsync. Recording the length instead of
        // emptying the text lets a test compare flush positions directly with lineEnds.
        flushedAt.push_back(text.size());
        return 0;
    }
};

// Redirects std::cout for the length of one test. The destructor body runs before the members are
// destroyed, so std::cout never points at a dead buffer. Swapping the buffer with rdbuf also
// clears the stream's error state, so a badbit set in one test does not reach the next.
class CapturedOutput : public ::testing::Test {
protected:
    ~CapturedOutput() override { std::cout.rdbuf(saved_); }

    RecordingBuffer out;

private:
    // Must stay declared after out: members are initialized in order of declaration, and this
    // initializer hands std::cout the address of a buffer that must already be constructed.
    std::streambuf* saved_ = std::cout.rdbuf(&out);
};

// Gives the offset just past each newline, so "ab\nc\n" yields 3 and 5. An unfinished last line
// adds no entry.
std::vector<std::size_t> lineEnds(const std::string& text)
{
    std::vector<std::size_t> ends;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        ends.push_back(at + 1);
    }
    return ends;
}

// An empty field between two tabs is kept, but one after a final tab is dropped, as getline then
// finds nothing more to read.
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) {
        fields.push_back(field);
    }
    return fields;
}

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

constexpr unsigned char kPattern = 0xA5;

// Filling every byte with a nonzero pattern tells a field left alone from one that was set to
// zero.
report patternedRecord()
{
    report record;
    std::memset(&record, kPattern, sizeof record);
    return record;
}

std::int32_t patternCell()
{
    // Built with memset, as the record is, so the two compare equal without spelling out the
    // integer.
    std::int32_t cell;
    std::memset(&cell, kPattern, sizeof cell);
    return cell;
}

// Five students alike: number 1000 + i, the given name and the given three scores.
report recordOf(const char* name, std::int32_t korean, std::int32_t english, std::int32_t math)
{
    // Zeroes the grade and the columns not set below. The total, average and mark that the row
    // tests expect must therefore be worked out by structPrn.
    report record{};
    for (std::size_t i = 0; i < kStudents; ++i) {
        std::snprintf(record.name[i].data(), kNameSize, "%s", name);
        record.score[i][kNumberColumn] = 1000 + static_cast<std::int32_t>(i);
        record.score[i][kKoreanColumn] = korean;
        record.score[i][kEnglishColumn] = english;
        record.score[i][kMathColumn] = math;
    }
    return record;
}

// --- structInput ---

using StructInput = CapturedOutput;

TEST_F(StructInput, StoresEachStudentsNumberNameAndScores)
{
    report record = patternedRecord();
    structInput(&record);

    for (std::size_t i = 0; i < kStudents; ++i) {
        SCOPED_TRACE("student " + std::to_string(i));
        const auto position = static_cast<std::int32_t>(i);
        EXPECT_EQ(record.score[i][kNumberColumn], 2000 + position);
        EXPECT_STREQ(record.name[i].data(), ("TEST" + std::to_string(i)).c_str());
        for (std::size_t column : {kKoreanColumn, kEnglishColumn, kMathColumn}) {
            // Student 3, for example, has 80 in all three subjects.
            EXPECT_EQ(record.score[i][column], 50 + 10 * position);
        }
    }
}

TEST_F(StructInput, LeavesWhatItDoesNotStoreAsItWas)
{
    report record = patternedRecord();
    structInput(&record);

    for (std::size_t i = 0; i < kStudents; ++i) {
        SCOPED_TRACE("student " + std::to_string(i));
        EXPECT_EQ(static_cast<unsigned char>(record.grade[i]), kPattern);
        // "TEST0" and its terminator take bytes 0 to 5, so bytes 6 and 7 must still hold the
        // pattern.
        EXPECT_EQ(static_cast<unsigned char>(record.name[i][6]), kPattern);
        EXPECT_EQ(static_cast<unsigned char>(record.name[i][7]), kPattern);
        for (std::size_t column : {std::size_t{1}, std::size_t{5}, kAverageColumn}) {
            EXPECT_EQ(record.score[i][column], patternCell());
        }
    }
}

TEST_F(StructInput, WritesTheDialogueAndFlushesAtEveryLineEnd)
{
    report record{};
    structInput(&record);

    const std::string golden = goldenTranscript();
    // Five students with five prompts each make 25 lines, so index 24 is the end of the dialogue.
    // The at() throws if the golden file has fewer lines.
    const std::size_t dialogueSize = lineEnds(golden).at(24);
    EXPECT_PRED_FORMAT2(sameBytes, out.text, golden.substr(0, dialogueSize));
    // Equal lists mean one flush per newline: a missing, early or repeated flush would make them
    // differ.
    EXPECT_EQ(out.flushedAt, lineEnds(out.text));
    EXPECT_EQ(out.flushedAt.size(), 25U);
}

TEST_F(StructInput, FillsTheRecordEvenWhenOutputHasFailed)
{
    // With badbit set, insertions write nothing, yet the record must be filled all the same.
    std::cout.setstate(std::ios::badbit);
    report record{};
    structInput(&record);

    EXPECT_TRUE(out.text.empty());
    EXPECT_EQ(record.score[4][kNumberColumn], 2004);
    EXPECT_STREQ(record.name[4].data(), "TEST4");
    EXPECT_EQ(record.score[4][kMathColumn], 90);
}

TEST_F(StructInput, GivesTheSameTranscriptWhateverTheStorageHeld)
{
    report cleared{};
    structInput(&cleared);
    structPrn(cleared);
    const std::string fromCleared = out.text;

    // Only the text is cleared. The flush offsets of both runs pile up in flushedAt, which this
    // test does not check.
    out.text.clear();
    report patterned = patternedRecord();
    structInput(&patterned);
    structPrn(patterned);

    EXPECT_PRED_FORMAT2(sameBytes, out.text, fromCleared);
}

// --- structPrn ---

using StructPrn = CapturedOutput;

TEST_F(StructPrn, WritesTheFiveRowsOfTheFilledRecordAndFlushesEach)
{
    report record{};
    {
        // Takes the dialogue away from out, so that out holds table rows alone. The fixture's
        // buffer must be back before this one goes out of scope.
        RecordingBuffer dialogue;
        std::streambuf* table = std::cout.rdbuf(&dialogue);
        structInput(&record);
        std::cout.rdbuf(table);
    }
    structPrn(record);

    const std::string golden = goldenTranscript();
    const std::vector<std::size_t> ends = lineEnds(golden);
    // Rows are the five lines that follow the dialogue, the empty line, the dashes, the header
    // and the dashes again.
    EXPECT_PRED_FORMAT2(sameBytes, out.text, golden.substr(ends.at(28), ends.at(33) - ends.at(28)));
    EXPECT_EQ(out.flushedAt, lineEnds(out.text));
    EXPECT_EQ(out.flushedAt.size(), 5U);
}

// Three different scores, none in order, so that a score written in another subject's column, or
// a column left out, shows.
struct RowCase {
    std::int32_t korean, english, math;
    const char* total;
    const char* average;
    const char* mark;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in
// messages.
void PrintTo(const RowCase& c, std::ostream* os)
{
    *os << c.korean << " + " << c.english << " + " << c.math;
}

std::string totalName(const ::testing::TestParamInfo<RowCase>& param)
{
    // Test names may not contain a minus sign, so "-4" becomes "TotalMinus4". Totals must be
    // unique within a suite, since they name the tests.
    const std::string total = param.param.total;
    return "Total" + (total[0] == '-' ? "Minus" + total.substr(1) : total);
}

class StructPrnRows : public CapturedOutput, public ::testing::WithParamInterface<RowCase> {};

TEST_P(StructPrnRows, WritesEachScoreInItsColumnThenTotalAverageAndMark)
{
    const RowCase& c = GetParam();
    structPrn(recordOf("TEST0", c.korean, c.english, c.math));

    const std::string expected = "1000\tTEST0\t" + std::to_string(c.korean) + "\t" +
                                 std::to_string(c.english) + "\t" + std::to_string(c.math) + "\t" +
                                 c.total + "\t" + c.average + "\t" + c.mark;
    EXPECT_EQ(firstLine(out.text), expected);
}

// Pairs on each side of a mark's limit show that the average is truncated, not rounded: 88 + 91 +
// 90 is 269, a third of which is 89.67, printed as 89 with mark B. Averages of 100 and 110 still
// give A.
INSTANTIATE_TEST_SUITE_P(BandEdges, StructPrnRows,
                         ::testing::Values(RowCase{91, 89, 90, "270", "90", "A "},
                                           RowCase{88, 91, 90, "269", "89", "B "},
                                           RowCase{81, 79, 80, "240", "80", "B "},
                                           RowCase{78, 81, 80, "239", "79", "C "},
                                           RowCase{71, 69, 70, "210", "70", "C "},
                                           RowCase{68, 71, 70, "209", "69", "D "},
                                           RowCase{61, 59, 60, "180", "60", "D "},
                                           RowCase{58, 61, 60, "179", "59", "E "},
                                           RowCase{101, 99, 100, "300", "100", "A "},
                                           RowCase{111, 109, 110, "330", "110", "A "},
                                           RowCase{3, -1, -2, "0", "0", "E "}),
                         totalName);

// Integer division drops the fraction toward zero: -5 / 3 gives -1, where rounding down would give
// -2, and -1 / 3 gives a plain 0.
INSTANTIATE_TEST_SUITE_P(
    NegativeTotalsTruncateTowardZero, StructPrnRows,
    ::testing::Values(RowCase{1, -2, 0, "-1", "0", "E "}, RowCase{-1, 1, -2, "-2", "0", "E "},
                      RowCase{-3, 2, -2, "-3", "-1", "E "}, RowCase{1, -3, -2, "-4", "-1", "E "},
                      RowCase{-1, 0, -4, "-5", "-1", "E "}, RowCase{-1, -2, -3, "-6", "-2", "E "}),
    totalName);

TEST_F(StructPrn, WritesAnEmptyNameAsNothingBetweenTwoTabs)
{
    structPrn(recordOf("", 50, 50, 50));
    EXPECT_EQ(firstLine(out.text), "1000\t\t50\t50\t50\t150\t50\tE ");
}

TEST_F(StructPrn, WritesASevenByteNameWholeAndNothingAfterItsNul)
{
    report record = recordOf("SEVENCH", 50, 50, 50);
    // The literal is eight bytes with its own terminator. The bytes after the first NUL would show
    // up in the row if the name were written by size rather than as a C string.
    std::memcpy(record.name[1].data(), "AB\0XYZW", kNameSize);
    structPrn(record);

    const std::vector<std::size_t> ends = lineEnds(out.text);
    // An assertion that ends the test here, because ends[0] and ends[1] are indexed unchecked
    // below.
    ASSERT_EQ(ends.size(), 5U);
    EXPECT_EQ(fieldsOf(firstLine(out.text)).at(1), "SEVENCH");
    EXPECT_EQ(fieldsOf(out.text.substr(ends[0], ends[1] - ends[0])).at(1), "AB");
}

} // namespace
