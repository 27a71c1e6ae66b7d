// Whole runs of the program as a separate process, started every way a user might start it.
#include "golden.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kTranscriptSize = 835;

std::string bytes(std::initializer_list<unsigned char> list)
{
    return {list.begin(), list.end()};
}

// Reads a file the program's run left behind, and removes it.
std::string takeFile(const std::string& path)
{
    std::string text = readFile(path);
    std::remove(path.c_str());
    return text;
}

// CTest may run tests in parallel, each in a process of its own.
std::string scratchFile(const char* suffix)
{
    return ::testing::TempDir() + "grade-report-" + std::to_string(::getpid()) + suffix;
}

TEST(GoldenTranscript, HasTheSizeAndFirstLinesOfTheTables)
{
    const std::string golden = goldenTranscript();
    ASSERT_EQ(golden.size(), kTranscriptSize);

    const std::string firstLines =
        bytes({0xC7, 0xD0, 0xB9, 0xF8, 0x20, 0xC0, 0xD4, 0xB7, 0xC2, 0x20, 0x3A, 0x20, 0x32, 0x30,
               0x30, 0x30, 0x0A}) +
        bytes({0xC0, 0xCC, 0xB8, 0xA7, 0x20, 0xC0, 0xD4, 0xB7, 0xC2, 0x20, 0x3A, 0x20, 0x54, 0x45,
               0x53, 0x54, 0x30, 0x0A}) +
        bytes({0xB1, 0xB9, 0xBE, 0xEE, 0xBC, 0xBA, 0xC0, 0xFB, 0x20, 0xC0, 0xD4, 0xB7, 0xC2, 0x20,
               0x3A, 0x20, 0x35, 0x30, 0x0A});
    EXPECT_EQ(golden.substr(0, firstLines.size()), firstLines);
}

struct Outcome {
    std::string out;
    std::string err;
    int status; // the exit status, or 128 + the signal that ended the run
};

// Runs a bash command line in which "$PROG" is the program, with the command's standard output
// and error caught in files; redirections inside the command line take precedence.
Outcome run(const std::string& commandLine)
{
    const std::string out = scratchFile(".out");
    const std::string err = scratchFile(".err");
    ::setenv("PROG", GRADE_REPORT_PROGRAM, 1);
    ::setenv("COMMAND_LINE", commandLine.c_str(), 1);
    const std::string shell =
        "bash -o pipefail -c \"$COMMAND_LINE\" >'" + out + "' 2>'" + err + "'";
    const int wait = std::system(shell.c_str());
    int status = -1;
    if (WIFEXITED(wait)) {
        status = WEXITSTATUS(wait);
    } else if (WIFSIGNALED(wait)) {
        status = 128 + WTERMSIG(wait);
    }
    return {takeFile(out), takeFile(err), status};
}

struct Start {
    const char* how;
    const char* commandLine;
};

void PrintTo(const Start& start, std::ostream* os)
{
    *os << start.commandLine;
}

void expectGoldenAndSilentSuccess(const Outcome& r)
{
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == goldenTranscript()) << "got " << r.out.size() << " bytes:\n" << r.out;
}

class StartedAnyWay : public ::testing::TestWithParam<Start> {};

TEST_P(StartedAnyWay, WritesTheGoldenTranscriptAndSucceedsSilently)
{
    expectGoldenAndSilentSuccess(run(GetParam().commandLine));
}

INSTANTIATE_TEST_SUITE_P(
    Variants, StartedAnyWay,
    ::testing::Values(
        Start{"Plain", R"("$PROG")"},
        Start{"WithArguments",
              R"sh("$PROG" --help '' "$(printf '%0100000d' 0)" 한국어 $'\xC7\xD0')sh"},
        Start{"WithInputGiven", R"(printf '2005\nTEST9\n100\n' | "$PROG")"},
        Start{"WithInputEmpty", R"("$PROG" </dev/null)"},
        Start{"WithInputClosed", R"("$PROG" <&-)"},
        Start{"WithAnEmptyEnvironment", R"(env -i "$PROG")"},
        Start{"FromAnotherDirectory", R"(cd / && "$PROG")"}, Start{"ToAPipe", R"("$PROG" | cat)"},
        // Raw mode keeps the terminal from turning newlines into CR LF on their way back to us.
        Start{"ToATerminal",
              R"(script -qec 'stty raw -echo && test -t 1 && exec "$PROG"' /dev/null </dev/null)"}),
    [](const ::testing::TestParamInfo<Start>& param) { return std::string(param.param.how); });

struct UsersLocale {
    const char* how;
    const char* name;
};

void PrintTo(const UsersLocale& locale, std::ostream* os)
{
    *os << locale.name;
}

// A locale this program must not apply to what it writes.
class InTheUsersLocale : public ::testing::TestWithParam<UsersLocale> {
protected:
    void SetUp() override
    {
        if (GRADE_REPORT_LINKED_STATIC) {
            GTEST_SKIP()
                << "a static program loads no named locale, so this run would prove nothing";
        }
        locale_t locale = ::newlocale(LC_ALL_MASK, GetParam().name, nullptr);
        if (locale == nullptr) {
            GTEST_SKIP() << "the locale " << GetParam().name << " is not installed (see localedef)";
        }
        ::freelocale(locale);
    }
};

TEST_P(InTheUsersLocale, WritesTheGoldenTranscriptUnchanged)
{
    ::setenv("USERS_LOCALE", GetParam().name, 1);
    expectGoldenAndSilentSuccess(run(R"(LC_ALL="$USERS_LOCALE" LANG="$USERS_LOCALE" "$PROG")"));
}

// Both group thousands, so a program that applied them would write 2,000 or 2.000 for the first
// student number; the first is also the code page of the program's own texts.
INSTANTIATE_TEST_SUITE_P(Grouping, InTheUsersLocale,
                         ::testing::Values(UsersLocale{"KoreanEucKr", "ko_KR.EUC-KR"},
                                           UsersLocale{"TurkishUtf8", "tr_TR.UTF-8"}),
                         [](const ::testing::TestParamInfo<UsersLocale>& param) {
                             return std::string(param.param.how);
                         });

std::string writeError(int cause)
{
    return std::string("grade-report: write error: ") + std::strerror(cause) + "\n";
}

TEST(FailedOutput, OnAFullDeviceIsDiagnosedWithStatusOne)
{
    const Outcome r = run(R"("$PROG" >/dev/full)");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, writeError(ENOSPC));
}

TEST(FailedOutput, OnAClosedStandardOutputIsDiagnosedWithStatusOne)
{
    const Outcome r = run(R"("$PROG" >&-)");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, writeError(EBADF));
}

// A pipe whose reader has gone before the program starts, so that the first write fails.
class ReaderGone : public ::testing::Test {
protected:
    static constexpr int kPipeFd = 9;

    ReaderGone()
    {
        int ends[2];
        if (::pipe(ends) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        ::close(ends[0]);
        ::dup2(ends[1], kPipeFd);
        ::close(ends[1]);
    }
    ~ReaderGone() override { ::close(kPipeFd); }
};

TEST_F(ReaderGone, EndsTheRunBySigpipe)
{
    const Outcome r = run(R"("$PROG" >&9)");
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    EXPECT_EQ(r.err, "");
}

TEST_F(ReaderGone, IsDiagnosedLikeAnyWriteErrorWhereSigpipeIsIgnored)
{
    const Outcome r = run(R"(trap '' PIPE; "$PROG" >&9)");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, writeError(EPIPE));
}

// Each end of line hands everything written so far to the system: one write per line, and the
// column header goes out together with the dashes below it.
TEST(Flushing, HandsTheTranscriptToTheSystemInOneWritePerEndOfLine)
{
    if (std::system("command -v strace >/dev/null") != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    const std::string trace = scratchFile(".trace");
    // The leak checker of a sanitized build cannot work under a tracer.
    const Outcome r = run("ASAN_OPTIONS=detect_leaks=0 strace -qq -e trace=write -e signal=none "
                          "-xx -s 4096 -o '" +
                          trace + R"(' "$PROG")");
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<std::size_t> sizes;
    std::string written;
    const std::string log = takeFile(trace);
    const std::regex call(R"re(write\(1, "((?:\\x[0-9a-f]{2})*)", \d+\) = (\d+))re");
    for (std::sregex_iterator it(log.begin(), log.end(), call), end; it != end; ++it) {
        const std::string hex = (*it)[1];
        for (std::size_t at = 0; at < hex.size(); at += 4) {
            written.push_back(static_cast<char>(std::stoi(hex.substr(at + 2, 2), nullptr, 16)));
        }
        sizes.push_back(std::stoul((*it)[2]));
    }

    std::vector<std::size_t> expected;
    for (int student = 0; student < 5; ++student) {
        expected.insert(expected.end(), {17, 18, 19, 19, 19}); // number, name and three scores
    }
    expected.push_back(62);                                // empty line and dashes
    expected.push_back(101);                               // column header and dashes
    expected.insert(expected.end(), {30, 30, 30, 30, 30}); // the table rows
    expected.push_back(62);                                // empty line and closing dashes
    EXPECT_EQ(sizes, expected);
    EXPECT_TRUE(written == goldenTranscript());
}

} // namespace
