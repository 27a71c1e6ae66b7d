// Whole runs of the program as a separate process, started every way a user might start it.
#include "golden.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// CTest may run tests in parallel, each in a process of its own, so each process has a folder of
// its own for the files that its runs leave behind.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = ::testing::TempDir() + "grade-report-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder()
    {
        if (!path_.empty()) {
            std::filesystem::remove_all(path_);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string scratchFile(const char* name)
{
    static const ScratchFolder folder;
    if (folder.path().empty()) {
        ADD_FAILURE() << "no scratch folder could be made in " << ::testing::TempDir();
    }
    return folder.path() + "/" + name;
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
// and error caught in files; redirections inside the command line take precedence. Paths reach
// the shell through the environment, never inside the command line.
Outcome run(const std::string& commandLine)
{
    const std::string out = scratchFile("out");
    const std::string err = scratchFile("err");
    ::setenv("PROG", GRADE_REPORT_PROGRAM, 1);
    ::setenv("COMMAND_LINE", commandLine.c_str(), 1);
    ::setenv("OUT_FILE", out.c_str(), 1);
    ::setenv("ERR_FILE", err.c_str(), 1);
    const int wait =
        std::system(R"(bash -o pipefail -c "$COMMAND_LINE" >"$OUT_FILE" 2>"$ERR_FILE")");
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
    // A shell test for what this way of starting needs from the system, and what it is.
    const char* needs = "true";
    const char* needed = "";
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
    if (run(GetParam().needs).status != 0) {
        GTEST_SKIP() << "this system lacks " << GetParam().needed;
    }
    expectGoldenAndSilentSuccess(run(GetParam().commandLine));
}

// Input never comes from another process through a pipe: the program may end before that writer
// has written, and the writer would then die of SIGPIPE. The shell writes a here-string whole
// before it starts the program.
INSTANTIATE_TEST_SUITE_P(
    Variants, StartedAnyWay,
    ::testing::Values(
        Start{"Plain", R"("$PROG")"},
        Start{"WithArguments",
              R"sh("$PROG" --help '' "$(printf '%0100000d' 0)" 한국어 $'\xC7\xD0')sh"},
        Start{"WithInputGiven", R"("$PROG" <<<$'2005\nTEST9\n100')"},
        Start{"WithInputEmpty", R"("$PROG" </dev/null)"},
        Start{"WithInputClosed", R"("$PROG" <&-)"},
        Start{"WithAnEmptyEnvironment", R"(env -i "$PROG")"},
        Start{"FromAnotherDirectory", R"(cd / && "$PROG")"}, Start{"ToAPipe", R"("$PROG" | cat)"},
        // Raw mode keeps the terminal from turning newlines into CR LF on their way back to us.
        Start{
            "ToATerminal",
            R"(script -qec 'stty raw -echo && test -t 1 && exec "$PROG"' /dev/null </dev/null)",
            R"([[ $(script --version) == *util-linux* ]] && script -qec true /dev/null </dev/null)",
            "util-linux's script, or a terminal for it to open"}),
    [](const ::testing::TestParamInfo<Start>& param) { return std::string(param.param.how); });

struct UsersLocale {
    const char* how;
    const char* source;  // the locale's definition, as localedef reads it
    const char* charmap; // its character set
    const char* name;
};

void PrintTo(const UsersLocale& locale, std::ostream* os)
{
    *os << locale.name;
}

// A locale this program must not apply to what it writes. The test builds it into a folder of
// its own, which the C library searches first when LOCPATH names it, so it needs no root and no
// locale installed on the system; static programs honour LOCPATH as shared ones do.
class InTheUsersLocale : public ::testing::TestWithParam<UsersLocale> {
protected:
    void SetUp() override
    {
        const UsersLocale& locale = GetParam();
        const std::string source = std::string(kLocaleSources) + locale.source;
        if (run("command -v localedef").status != 0 || ::access(source.c_str(), R_OK) != 0) {
            GTEST_SKIP() << "no localedef, or no " << source
                         << " to build the locale from (Debian's package locales has it)";
        }
        const std::string folder = scratchFile("locales");
        std::filesystem::create_directory(folder);
        ::setenv("LOCALE_FOLDER", folder.c_str(), 1);
        ::setenv("LOCALE_SOURCE", locale.source, 1);
        ::setenv("LOCALE_CHARMAP", locale.charmap, 1);
        ::setenv("USERS_LOCALE", locale.name, 1);
        const Outcome built = run(
            R"(localedef -i "$LOCALE_SOURCE" -f "$LOCALE_CHARMAP" "$LOCALE_FOLDER/$USERS_LOCALE")");
        ASSERT_EQ(built.status, 0) << "localedef could not build " << locale.name << ":\n"
                                   << built.err;
        ::setenv("LOCPATH", folder.c_str(), 1);

        // Only a locale that groups thousands can tell whether the program applied it.
        const Outcome separator = run(R"(LC_ALL="$USERS_LOCALE" locale thousands_sep)");
        ASSERT_EQ(separator.status, 0) << separator.err;
        ASSERT_EQ(separator.err, "") << locale.name << " was built but does not load";
        ASSERT_NE(separator.out, "\n") << locale.name << " groups no thousands";
    }

    void TearDown() override { ::unsetenv("LOCPATH"); }

private:
    static constexpr const char* kLocaleSources = "/usr/share/i18n/locales/";
};

TEST_P(InTheUsersLocale, WritesTheGoldenTranscriptUnchanged)
{
    expectGoldenAndSilentSuccess(run(R"(LC_ALL="$USERS_LOCALE" LANG="$USERS_LOCALE" "$PROG")"));
}

// Both group thousands, so a program that applied them would write 2,000 or 2.000 for the first
// student number; the first is also the code page of the program's own texts.
INSTANTIATE_TEST_SUITE_P(
    Grouping, InTheUsersLocale,
    ::testing::Values(UsersLocale{"KoreanEucKr", "ko_KR", "EUC-KR", "ko_KR.EUC-KR"},
                      UsersLocale{"TurkishUtf8", "tr_TR", "UTF-8", "tr_TR.UTF-8"}),
    [](const ::testing::TestParamInfo<UsersLocale>& param) {
        return std::string(param.param.how);
    });

std::string writeError(int cause)
{
    return std::string("grade-report: write error: ") + std::strerror(cause) + "\n";
}

TEST(FailedOutput, OnAFullDeviceIsDiagnosedWithStatusOne)
{
    if (::access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "this system has no /dev/full";
    }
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

// A pipe whose reader has gone before the program starts, so that the first write fails. The
// program inherits what SIGPIPE does from whoever started the tests, which may ignore it.
class ReaderGone : public ::testing::Test {
protected:
    static constexpr int kPipeFd = 9;

    ReaderGone()
    {
        inherited_ = std::signal(SIGPIPE, SIG_DFL);
        int ends[2];
        if (::pipe(ends) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        ::close(ends[0]);
        ::dup2(ends[1], kPipeFd);
        ::close(ends[1]);
    }
    ~ReaderGone() override
    {
        ::close(kPipeFd);
        std::signal(SIGPIPE, inherited_);
    }

private:
    void (*inherited_)(int) = SIG_DFL;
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
    if (run("strace -o /dev/null true").status != 0) {
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    }
    const std::string trace = scratchFile("trace");
    ::setenv("TRACE_FILE", trace.c_str(), 1);
    // The leak checker of a sanitized build cannot work under a tracer.
    const Outcome r = run("ASAN_OPTIONS=detect_leaks=0 strace -qq -e trace=write -e signal=none "
                          R"(-xx -s 4096 -o "$TRACE_FILE" "$PROG")");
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
