/*
 * Plays a fixed entry dialogue and prints the table rows for the same students. structInput
 * derives the values from the student's index, storing and echoing them through enterNumber and
 * enterName. structPrn reads those fields back, works out total, average and mark, and writes one
 * row per student, so the record must be filled before it is printed. Both share nothing but the
 * record and std::cout.
 */
#include "report.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string_view>

namespace {

// The entry dialogue: one prompt per item, each answered on its own line.
constexpr std::string_view kNumberPrompt = "\xC7\xD0\xB9\xF8 \xC0\xD4\xB7\xC2 : "; // 학번 입력 :
constexpr std::string_view kNamePrompt = "\xC0\xCC\xB8\xA7 \xC0\xD4\xB7\xC2 : "; // 이름 입력 :
constexpr std::string_view kKoreanPrompt =
    "\xB1\xB9\xBE\xEE\xBC\xBA\xC0\xFB \xC0\xD4\xB7\xC2 : "; // 국어성적 입력 :
constexpr std::string_view kEnglishPrompt =
    "\xBF\xB5\xBE\xEE\xBC\xBA\xC0\xFB \xC0\xD4\xB7\xC2 : "; // 영어성적 입력 :
constexpr std::string_view kMathPrompt =
    "\xBC\xF6\xC7\xD0\xBC\xBA\xC0\xFB \xC0\xD4\xB7\xC2 : "; // 수학성적 입력 :

constexpr std::int32_t kFirstNumber = 2000;
constexpr std::int32_t kFirstScore = 50;
constexpr std::int32_t kScoreStep = 10;
constexpr const char* kNameFormat = "TEST%d";

// A name ends at its NUL byte, and never past its entry.
std::string_view nameOf(const Name& name)
{
    // Without a NUL, find returns name.end() and the view covers all eight bytes.
    const auto end = std::find(name.begin(), name.end(), '\0');
    return {name.data(), static_cast<std::size_t>(end - name.begin())};
}

void enterNumber(std::string_view prompt, std::int32_t& field, std::int32_t value)
{
    std::cout << prompt;
    // Stored whether or not std::cout still accepts output, so a failed stream does not leave the
    // record unfilled.
    field = value;
    std::cout << field << std::endl;
}

void enterName(Name& name, int position)
{
    std::cout << kNamePrompt;
    // snprintf stops after the NUL: "TEST0" takes six bytes and leaves the last two as they were.
    std::snprintf(name.data(), name.size(), kNameFormat, position);
    std::cout << nameOf(name) << std::endl;
}

// The table rows: eight tab-separated fields, the last a two-byte mark.
constexpr char kTab = '\t';
constexpr std::int32_t kSubjects = 3;

struct Band {
    std::int32_t lowestAverage;
    std::string_view mark;
};
// Must stay in descending order, because markFor takes the first band reached: 85 misses 90, meets
// 80 and gets "B ". Averages below 60, negative ones included, fall through to "E ".
constexpr std::array<Band, 4> kBands{{{90, "A "}, {80, "B "}, {70, "C "}, {60, "D "}}};
constexpr std::string_view kBelowAllBands = "E ";

std::string_view markFor(std::int32_t average)
{
    for (const Band& band : kBands) {
        if (average >= band.lowestAverage) {
            return band.mark;
        }
    }
    return kBelowAllBands;
}

} // namespace

void structInput(report* record)
{
    for (std::size_t i = 0; i < kStudents; ++i) {
        const auto position = static_cast<std::int32_t>(i);
        // The same score serves all three subjects: 50 for the first student, 90 for the fifth.
        const std::int32_t score = kFirstScore + kScoreStep * position;
        auto& row = record->score[i];
        enterNumber(kNumberPrompt, row[kNumberColumn], kFirstNumber + position);
        enterName(record->name[i], position);
        enterNumber(kKoreanPrompt, row[kKoreanColumn], score);
        enterNumber(kEnglishPrompt, row[kEnglishColumn], score);
        enterNumber(kMathPrompt, row[kMathColumn], score);
    }
}

void structPrn(report record)
{
    for (std::size_t i = 0; i < kStudents; ++i) {
        auto& row = record.score[i];
        const std::int32_t total = row[kKoreanColumn] + row[kEnglishColumn] + row[kMathColumn];
        // Integer division drops the fraction before the mark is chosen, so a total of 269 gives
        // 89 and "B ", not "A ".
        row[kAverageColumn] = total / kSubjects;
        std::cout << row[kNumberColumn] << kTab << nameOf(record.name[i]) << kTab
                  << row[kKoreanColumn] << kTab << row[kEnglishColumn] << kTab << row[kMathColumn]
                  << kTab << total << kTab << row[kAverageColumn] << kTab
                  << markFor(row[kAverageColumn]) << std::endl;
    }
}
