// The transcript of a run, written by hand from the program's tables of prompts, values and rows.
#pragma once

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
