// grade-report: prints the entry dialogue and the grade table of five students.
#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr std::size_t kRuleWidth = 60;
// The newline comes first: after a finished line it leaves an empty line above the dashes, and
// after the column header it is what finishes that line.
constexpr std::string_view kRule = "\n------------------------------------------------------------";
static_assert(kRule.size() == 1 + kRuleWidth &&
              kRule.find_first_not_of('-', 1) == std::string_view::npos);

// 학번	이름	국어	영어	수학	합계	평균	학점
constexpr std::string_view kColumnHeader = "\xC7\xD0\xB9\xF8\t\xC0\xCC\xB8\xA7\t\xB1\xB9\xBE\xEE\t"
                                           "\xBF\xB5\xBE\xEE\t\xBC\xF6\xC7\xD0\t\xC7\xD5\xB0\xE8\t"
                                           "\xC6\xF2\xB1\xD5\t\xC7\xD0\xC1\xA1";

constexpr const char* kProgramName = "grade-report";

void writeRuleLine()
{
    std::cout << kRule << std::endl;
}

// A failed write or flush leaves std::cout failed, which skips every later write, so one look
// after the last flush sees a failure anywhere in the run.
bool outputFailed()
{
    return std::cout.fail();
}

// Some file systems (NFS, a full quota) report a failed write only when the file is closed.
// Every line has gone out at its end, so the flushes at exit have nothing left to write and
// standard output's own descriptor can be closed to ask them: a copy to close would need a free
// descriptor, which a run at its limit of open files does not have.
bool closeFailed()
{
#ifdef _WIN32
    return _close(_fileno(stdout)) != 0;
#else
    return close(STDOUT_FILENO) != 0;
#endif
}

void diagnoseWriteError(int cause)
{
    std::fprintf(stderr, "%s: write error%s%s\n", kProgramName, cause != 0 ? ": " : "",
                 cause != 0 ? std::strerror(cause) : "");
}

} // namespace

int main()
{
    // Value-initialised although every field that is read gets stored first: structPrn takes a
    // copy of the whole record, and copying indeterminate values is undefined.
    report record{};

    structInput(&record);
    writeRuleLine();
    std::cout << kColumnHeader;
    writeRuleLine();
    structPrn(record);
    writeRuleLine();

    if (outputFailed() || closeFailed()) {
        diagnoseWriteError(errno);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
