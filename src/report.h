// The one record of a run, and the two routines that fill it and print it.
//
// The in-process tests call both routines and catch what they write by swapping std::cout's
// stream buffer, so everything the routines write must go through std::cout: a row written with
// printf would escape the tests and fail them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kStudents = 5;
inline constexpr std::size_t kNameSize = 8; // seven characters and the NUL that ends them
inline constexpr std::size_t kColumns = 7;

// Columns of a score row. Columns 1 and 5 stand under the name and total titles of the table;
// the names live in `name` and the total is never kept, so nothing stores or reads them.
inline constexpr std::size_t kNumberColumn = 0;
inline constexpr std::size_t kKoreanColumn = 2;
inline constexpr std::size_t kEnglishColumn = 3;
inline constexpr std::size_t kMathColumn = 4;
inline constexpr std::size_t kAverageColumn = 6;

using Name = std::array<char, kNameSize>;
using ScoreRow = std::array<std::int32_t, kColumns>;

struct report {
    std::array<Name, kStudents> name;
    // One letter per student in the record's shape; the printed mark is worked out afresh and
    // never kept here.
    std::array<char, kStudents> grade;
    std::array<ScoreRow, kStudents> score;
};

// Fills in the number, name and three scores of every student, answering the entry dialogue's
// prompts itself. Nothing else of the record is touched, not even the bytes of a name past its
// NUL, which the tests check to be as they were.
void structInput(report* record);

// Writes one table row per student. The averages it works out go into its own copy, never into
// the caller's record.
void structPrn(report record);
