// The transcript of a run, written by hand from the program's tables of prompts, values and rows,
// and the comparison of output with it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

inline std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string goldenTranscript()
{
    return readFile(GOLDEN_TRANSCRIPT);
}

// Text shown quoted, with every byte outside printable ASCII escaped, so that a log stays ASCII
// whatever the program wrote.
inline std::string escaped(const std::string& bytes)
{
    std::string shown = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            shown += {'\\', c};
        } else if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            std::array<char, sizeof "\\xFF"> escape{};
            std::snprintf(escape.data(), escape.size(), "\\x%02X", byte);
            shown += escape.data();
        }
    }
    return shown + "\"";
}

// The line of a text that holds the byte at AT, with its newline.
inline std::string lineAround(const std::string& text, std::size_t at)
{
    const std::size_t start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
    const std::size_t end = text.find('\n', std::min(at, text.size()));
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

// For EXPECT_PRED_FORMAT2: the same bytes, or else the first line that differs on each side, with
// its number and the byte where they part, never the whole texts.
inline ::testing::AssertionResult sameBytes(const char* actualExpression,
                                            const char* expectedExpression,
                                            const std::string& actual, const std::string& expected)
{
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    const auto parted = static_cast<std::size_t>(
        std::mismatch(actual.begin(),
                      actual.begin() +
                          static_cast<std::ptrdiff_t>(std::min(actual.size(), expected.size())),
                      expected.begin())
            .first -
        actual.begin());
    const auto line =
        std::count(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(parted), '\n') + 1;
    return ::testing::AssertionFailure()
           << actualExpression << " (" << actual.size() << " bytes) is not " << expectedExpression
           << " (" << expected.size() << " bytes): they part at byte " << parted << ", on line "
           << line << "\n  expected: " << escaped(lineAround(expected, parted))
           << "\n  actual:   " << escaped(lineAround(actual, parted));
}
