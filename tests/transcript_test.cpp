// Whole runs of the program as a separate process, started every way a user might start it.
#include "golden.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kTranscriptSize = 835;

std::string bytes(std::initializer_list<unsigned char> list)
{
    return {list.begin(), list.end()};
}

// gtest shows a string that it compares quoted, with every byte outside printable ASCII escaped,
// and then, where its bytes are UTF-8, once more as they are: a program that wrote its Korean in
// UTF-8 would put those bytes into the log of a failed run. Escapes alone keep that log ASCII.
class EscapesOnly : public ::testing::Environment {
public:
    // GTEST_FLAG_SET came with GoogleTest 1.11, and with its Abseil flags, which no longer take
    // an assignment.
    void SetUp() override
    {
#ifdef GTEST_FLAG_SET
        GTEST_FLAG_SET(print_utf8, false);
#else
        ::testing::GTEST_FLAG(print_utf8) = false;
#endif
    }
};
const ::testing::Environment* const kEscapesOnly =
    ::testing::AddGlobalTestEnvironment(new EscapesOnly);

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

const std::string& scratchFolder()
{
    static const ScratchFolder folder;
    if (folder.path().empty()) {
        ADD_FAILURE() << "no scratch folder could be made in " << ::testing::TempDir();
    }
    return folder.path();
}

std::string scratchFile(const char* name)
{
    return scratchFolder() + "/" + name;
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

using Variables = std::vector<std::pair<std::string, std::string>>;

// A run's whole environment, whatever the caller's holds: the caller's PATH, to find the tools,
// the C locale, "$PROG" the program, "$PROG_LIBC_SHARED" the same program with the C library
// linked shared, "$STARTS" a program linked as the first that does nothing,
// "$SCRATCH" a folder for its files, and the test's own variables. From the caller's, LC_ALL, LANG
// or LANGUAGE would change the language of a message, LOCPATH hide the system's locales, BASH_ENV
// add to what bash runs, SHELL change what script starts, and ASAN_OPTIONS how a sanitized program
// behaves.
std::vector<std::string> environmentOfRuns(const Variables& variables)
{
    const char* const path = std::getenv("PATH");
    std::vector<std::string> environment{
        std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"),
        "LC_ALL=C",
        std::string("PROG=") + GRADE_REPORT_PROGRAM,
        std::string("PROG_LIBC_SHARED=") + GRADE_REPORT_PROGRAM_LIBC_SHARED,
        std::string("STARTS=") + GRADE_REPORT_STARTS,
        "SCRATCH=" + scratchFolder()};
    for (const auto& [name, value] : variables) {
        environment.push_back(name + "=" + value);
    }
    return environment;
}

// Starts bash on a command line with that environment, standard input from /dev/null, standard
// output and error into the files, and every signal at its default action and none blocked,
// whatever the caller ignores or blocks. Returns its wait status, or -1 where it could not be
// started or awaited.
int waitForBash(std::string commandLine, std::vector<std::string> environment,
                const std::string& out, const std::string& err)
{
    char bash[] = "bash", option[] = "-o", pipefail[] = "pipefail", command[] = "-c";
    char* const argv[] = {bash, option, pipefail, command, commandLine.data(), nullptr};
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t child = -1;
    const int failed = ::posix_spawnp(&child, bash, &files, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    int wait = -1;
    if (failed != 0) {
        ADD_FAILURE() << "bash could not be started: " << std::strerror(failed);
    } else if (::waitpid(child, &wait, 0) != child) {
        ADD_FAILURE() << "bash could not be awaited: " << std::strerror(errno);
    }
    return wait;
}

// Runs a bash command line in which "$PROG" is the program and "$SCRATCH" a folder for its files,
// with its standard output and error caught; redirections inside the command line take
// precedence. Paths and values reach the command line through the variables, never inside it.
Outcome run(const std::string& commandLine, const Variables& variables = {})
{
    const std::string out = scratchFile("out");
    const std::string err = scratchFile("err");
    const int wait = waitForBash(commandLine, environmentOfRuns(variables), out, err);
    int status = -1;
    if (wait != -1 && WIFEXITED(wait)) {
        status = WEXITSTATUS(wait);
    } else if (wait != -1 && WIFSIGNALED(wait)) {
        status = 128 + WTERMSIG(wait);
    }
    return {takeFile(out), takeFile(err), status};
}

const char* const kStraceMayTrace = "strace -o /dev/null true";
const char* const kStraceMayNotTrace = "strace is not installed, or may not trace here";

// strace makes the chosen calls fail without making them; the leak checker of a sanitized build
// cannot work under a tracer.
std::string underStrace(const std::string& options)
{
    return "ASAN_OPTIONS=detect_leaks=0 strace -qq -e signal=none " + options + R"( "$PROG")";
}

struct Start {
    const char* how;
    std::string commandLine;
    // A shell test for what this way of starting needs from the system, and why the test skips
    // where the system does not have it, followed by what the shell test writes.
    const char* needs = "true";
    const char* unmet = "";
};

void PrintTo(const Start& start, std::ostream* os)
{
    *os << escaped(start.commandLine);
}

void expectGoldenAndSilentSuccess(const Outcome& r)
{
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_PRED_FORMAT2(sameBytes, r.out, goldenTranscript());
}

class StartedAnyWay : public ::testing::TestWithParam<Start> {};

TEST_P(StartedAnyWay, WritesTheGoldenTranscriptAndSucceedsSilently)
{
    const Outcome needs = run(GetParam().needs);
    if (needs.status != 0) {
        GTEST_SKIP() << GetParam().unmet << needs.out;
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
        // Input from a file that the run shares with the shell: a program that read any of it,
        // as one that waits for a key does, would move the file's offset, and leave the shell
        // less to read.
        Start{"LeavingItsInputUnread",
              R"(printf '2005\nTEST9\n' >"$SCRATCH/input" && {
                     "$PROG"; status=$?; left=$(cat)
                     [[ $left == $'2005\nTEST9' ]] || echo "it read its input, leaving ${left@Q}" >&2
                     exit $status
                 } <"$SCRATCH/input")"},
        Start{"WithAnEmptyEnvironment", R"(env -i "$PROG")"},
        // As where ssh passes on a client's LANG that the server never made. Through env, so that
        // bash, which would warn of the missing locale, never applies it.
        Start{"InALocaleTheMachineLacks", R"(env -i LANG=xx_XX.UTF-8 "$PROG")",
              R"([[ $(env -u LC_ALL LANG=xx_XX.UTF-8 locale 2>&1 >/dev/null) ]])",
              "this system has a locale named xx_XX.UTF-8, which the test needs to be missing"},
        Start{"FromAnotherDirectory", R"(cd / && "$PROG")"}, Start{"ToAPipe", R"("$PROG" | cat)"},
        // Raw mode keeps the terminal from turning newlines into CR LF on their way back to us.
        Start{
            "ToATerminal",
            R"(script -qec 'stty raw -echo && test -t 1 && exec "$PROG"' /dev/null </dev/null)",
            R"([[ $(script --version) == *util-linux* ]] && script -qec true /dev/null </dev/null)",
            "this system lacks util-linux's script, or a terminal for it to open"},
        // A run with no descriptor free, where every copy of one fails as it then would. A
        // regular expression, as dup2 is missing on some architectures.
        Start{"WithNoDescriptorToCopyTo",
              underStrace("-o /dev/null -e 'inject=/^dup[23]?$:error=EMFILE'"), kStraceMayTrace,
              kStraceMayNotTrace},
        // No descriptor free for real. Some programs cannot start there at all, whatever they do
        // in main: a dynamically linked one, whose loader needs a fourth descriptor to open the
        // libraries, and any under an emulator, such as qemu-user, that needs one of its own.
        // A program that does nothing, linked alike, shows which.
        Start{"WithOnlyThreeDescriptors", R"(ulimit -n 3 && exec "$PROG")",
              R"(said=$( (ulimit -n 3 && exec "$STARTS") 2>&1 ); status=$?
                 if ((status == 0)); then exit 0; fi
                 if [[ $said == *"error while loading shared libraries"* ]]; then
                     echo "its dynamic loader cannot open the libraries: $said"
                 else
                     echo "it ends with status $status${said:+ ($said)}, as under an emulator"
                 fi
                 exit 1)",
              "a program that does nothing, linked as this one is, cannot start here with only "
              "three descriptors: "}),
    [](const ::testing::TestParamInfo<Start>& param) { return std::string(param.param.how); });

std::string writeError(int cause)
{
    return std::string("grade-report: write error: ") + std::strerror(cause) + "\n";
}

// Shell tests that a program applying a locale would show it: by grouping thousands, or by the C
// library's message for a full device, which bash, as it applies the user's locale, then gives in
// another language. This process applies none, so its strerror gives the English.
const char* const kTranslatesMessages =
    R"([[ $(LC_ALL="$USERS_LOCALE" bash -c 'echo >/dev/full' 2>&1) != *"$ENGLISH_ENOSPC"* ]])";
const char* const kGroupsThousands = R"([[ $(LC_ALL="$USERS_LOCALE" locale thousands_sep) ]])";

// A run in a locale that this program must not apply: neither to the numbers it writes nor to
// the C library's message in its diagnostic.
struct UsersLocale {
    const char* how;
    const char* name;
    const char* commandLine; // run with LC_ALL and LANG naming the locale
    const char* shows;       // a shell test that a program applying the locale would show it
    const char* shown;       // what that test looks for
    bool onAFullDevice;      // the run must then say the C library's English, with status 1
};

void PrintTo(const UsersLocale& locale, std::ostream* os)
{
    *os << locale.name << ": " << escaped(locale.commandLine);
}

// The build makes each locale with localedef in a folder of its own, where the C library looks
// for locales, and only there, when LOCPATH names it; so they need no root and no locale
// installed on the system. The messages come from the system (Debian's libc-l10n, which the
// package locales brings).
class InTheUsersLocale : public ::testing::TestWithParam<UsersLocale> {
protected:
    void SetUp() override
    {
        const UsersLocale& locale = GetParam();
        const std::string folder = std::string(GRADE_REPORT_LOCALES) + "/" + locale.name;
        if (!std::filesystem::is_directory(folder)) {
            GTEST_SKIP() << locale.name << " was not built: this build found no localedef, or no "
                         << "locale sources (Debian's package locales has them), when configured";
        }
        const Outcome loads = run(R"(LC_ALL="$USERS_LOCALE" locale >/dev/null)", variables());
        ASSERT_EQ(loads.err, "") << locale.name << " was built but does not load";
        if (run(locale.shows, variables()).status != 0) {
            GTEST_SKIP() << "in " << locale.name << " this system shows no " << locale.shown;
        }
    }

    static Variables variables()
    {
        return {{"LOCPATH", GRADE_REPORT_LOCALES},
                {"USERS_LOCALE", GetParam().name},
                {"ENGLISH_ENOSPC", std::strerror(ENOSPC)}};
    }
};

TEST_P(InTheUsersLocale, WritesWhatItWritesInTheCLocale)
{
    const UsersLocale& locale = GetParam();
    const Outcome r =
        run(std::string(R"(LC_ALL="$USERS_LOCALE" LANG="$USERS_LOCALE" )") + locale.commandLine,
            variables());
    if (locale.onAFullDevice) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, writeError(ENOSPC));
    } else {
        expectGoldenAndSilentSuccess(r);
    }
}

// A program that applied either locale to its numbers would write 2,000 or 2.000 for the first
// student number; the first locale is also the code page of the program's own texts. One that
// set the C library's locale, as setlocale(LC_ALL, "") and std::locale::global do, would say
// "Aygıt üzerinde boş yer yok" for a full device. A statically linked C library gives a C++
// locale made before setlocale the C locale's numbers, so there std::cout.imbue(std::locale(""))
// alone groups nothing: the program built with the C library shared shows that fault.
INSTANTIATE_TEST_SUITE_P(
    NumbersAndMessages, InTheUsersLocale,
    ::testing::Values(UsersLocale{"KoreanEucKrNumbers", "ko_KR.EUC-KR", R"("$PROG")",
                                  kGroupsThousands, "grouping of thousands", false},
                      UsersLocale{"TurkishUtf8Numbers", "tr_TR.UTF-8", R"("$PROG")",
                                  kGroupsThousands, "grouping of thousands", false},
                      UsersLocale{"KoreanEucKrNumbersWithTheCLibraryShared", "ko_KR.EUC-KR",
                                  R"("$PROG_LIBC_SHARED")", kGroupsThousands,
                                  "grouping of thousands", false},
                      UsersLocale{"TurkishUtf8NumbersWithTheCLibraryShared", "tr_TR.UTF-8",
                                  R"("$PROG_LIBC_SHARED")", kGroupsThousands,
                                  "grouping of thousands", false},
                      UsersLocale{"TurkishUtf8Diagnostic", "tr_TR.UTF-8", R"("$PROG" >/dev/full)",
                                  kTranslatesMessages,
                                  "Turkish messages of the C library (Debian's libc-l10n)", true}),
    [](const ::testing::TestParamInfo<UsersLocale>& param) {
        return std::string(param.param.how);
    });

// The size of each write of a run: one per end of line, the empty line above a line of dashes
// and the column header each going out together with the dashes that follow them.
std::vector<std::size_t> writeSizes()
{
    std::vector<std::size_t> sizes;
    for (int student = 0; student < 5; ++student) {
        sizes.insert(sizes.end(), {17, 18, 19, 19, 19}); // number, name and three scores
    }
    sizes.push_back(62);                             // empty line and dashes
    sizes.push_back(101);                            // column header and dashes
    sizes.insert(sizes.end(), {30, 30, 30, 30, 30}); // the table rows
    sizes.push_back(62);                             // empty line and closing dashes
    return sizes;
}

std::string listed(const std::vector<std::size_t>& sizes)
{
    std::ostringstream list;
    for (const std::size_t size : sizes) {
        list << ' ' << size;
    }
    return list.str();
}

// For EXPECT_PRED_FORMAT2: the same writes, or else how many there were, the first that differs,
// and the sizes of both whole.
::testing::AssertionResult sameWrites(const char* actualExpression, const char* expectedExpression,
                                      const std::vector<std::size_t>& actual,
                                      const std::vector<std::size_t>& expected)
{
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    std::size_t parted = 0;
    while (parted < actual.size() && parted < expected.size() &&
           actual[parted] == expected[parted]) {
        ++parted;
    }
    return ::testing::AssertionFailure()
           << actualExpression << " are " << actual.size() << " writes, " << expectedExpression
           << " " << expected.size() << "; they part at write " << parted + 1
           << "\n  expected sizes:" << listed(expected) << "\n  actual sizes:  " << listed(actual);
}

bool straceMayTrace()
{
    return run(kStraceMayTrace).status == 0;
}

// The calls to fail are counted among all of the run's calls of their kind, which include those
// of the dynamic loader and of a sanitizer's runtime; a plain run, traced, tells their place.
enum class Injected { nothing, write, close };

// The calls of a plain run that write, copy or close a descriptor, in order, as strace writes
// them.
std::vector<std::string> tracedCalls()
{
    const std::string trace = scratchFile("calls");
    const Outcome r =
        run(underStrace(R"(-e 'trace=/^(write|dup[23]?|fcntl(64)?|close)$' -o "$TRACE_FILE")"),
            {{"TRACE_FILE", trace}});
    std::istringstream log(takeFile(trace));
    if (r.status != 0) {
        ADD_FAILURE() << "the traced run failed: " << escaped(r.err);
        return {};
    }
    std::vector<std::string> calls;
    for (std::string line; std::getline(log, line);) {
        calls.push_back(line);
    }
    return calls;
}

bool startsWith(const std::string& text, const std::string& start)
{
    return text.rfind(start, 0) == 0;
}

// The place of the run's nth write to standard output among all its writes; 0 where it has none.
std::size_t placeOfWrite(const std::vector<std::string>& calls, std::size_t nth)
{
    std::size_t writes = 0, writesToOutput = 0;
    for (const std::string& call : calls) {
        if (!startsWith(call, "write(")) {
            continue;
        }
        ++writes;
        if (startsWith(call, "write(1,") && ++writesToOutput == nth) {
            return writes;
        }
    }
    return 0;
}

// The place, among all of the run's closes, of its last close of standard output: of descriptor
// 1 itself or of a copy of it, however made. 0 where it makes none.
std::size_t placeOfLastCloseOfOutput(const std::vector<std::string>& calls)
{
    const std::regex copy(R"(^(?:dup[23]?\((\d+)|fcntl(?:64)?\((\d+), F_DUPFD).*= (\d+)$)");
    const std::regex close(R"(^close\((\d+)\))");
    std::set<std::string> output{"1"};
    std::size_t closes = 0, last = 0;
    for (const std::string& call : calls) {
        std::smatch m;
        if (std::regex_search(call, m, copy)) {
            const std::string from = m[1].matched ? m[1] : m[2];
            if (output.count(from) != 0) {
                output.insert(m[3]);
            } else {
                output.erase(m[3]);
            }
        } else if (std::regex_search(call, m, close)) {
            ++closes;
            if (output.erase(m[1]) != 0) {
                last = closes;
            }
        }
    }
    return last;
}

// Where the output fails, and what the run must then do: write nothing after the failure, say why
// once on standard error, and exit with status 1, or die of SIGPIPE where that is the default.
struct Failure {
    const char* where;
    std::string commandLine; // where strace injects the failure, "$PLACE" is the call's place
    // How many of the run's writes reach the output before the failure, where the test reads
    // the output; none where it goes to a full device, a closed descriptor or a gone reader.
    std::optional<std::size_t> writesDone;
    int status;
    int cause; // the error that the diagnostic names, or 0 for no diagnostic
    Injected injected = Injected::nothing;
};

void PrintTo(const Failure& failure, std::ostream* os)
{
    *os << escaped(failure.commandLine);
}

class FailedOutput : public ::testing::TestWithParam<Failure> {};

TEST_P(FailedOutput, StopsTheOutputThereAndIsReportedOnce)
{
    const Failure& failure = GetParam();
    Variables variables;
    if (failure.injected != Injected::nothing) {
        if (!straceMayTrace()) {
            GTEST_SKIP() << kStraceMayNotTrace;
        }
        const std::vector<std::string> calls = tracedCalls();
        const bool atAWrite = failure.injected == Injected::write;
        const std::size_t place = atAWrite ? placeOfWrite(calls, failure.writesDone.value() + 1)
                                           : placeOfLastCloseOfOutput(calls);
        std::string made;
        for (const std::string& call : calls) {
            made += "\n  " + call;
        }
        ASSERT_NE(place, 0U) << "the traced run made "
                             << (atAWrite ? "no write to standard output numbered " +
                                                std::to_string(failure.writesDone.value() + 1)
                                          : std::string("no close of standard output, nor of a "
                                                        "copy of it"))
                             << "; it made these calls:" << made;
        variables.emplace_back("PLACE", std::to_string(place));
    }
    const Outcome r = run(failure.commandLine, variables);

    EXPECT_EQ(r.status, failure.status);
    EXPECT_EQ(r.err, failure.cause != 0 ? writeError(failure.cause) : "");
    if (failure.writesDone) {
        const std::vector<std::size_t> sizes = writeSizes();
        ASSERT_LE(*failure.writesDone, sizes.size());
        std::size_t written = 0;
        for (std::size_t i = 0; i < *failure.writesDone; ++i) {
            written += sizes[i];
        }
        EXPECT_PRED_FORMAT2(sameBytes, r.out, goldenTranscript().substr(0, written));
    }
}

// A pipe whose reader has gone: a FIFO opened for reading and writing, then for writing, and its
// first descriptor closed. No process has to end first, so nothing depends on timing.
std::string toAPipeWhoseReaderHasGone(const std::string& starter)
{
    return R"(rm -f "$SCRATCH/fifo" && mkfifo "$SCRATCH/fifo" && )"
           R"(exec 8<>"$SCRATCH/fifo" 9>"$SCRATCH/fifo" 8<&- && )" +
           starter + R"( "$PROG" >&9)";
}

const std::string kFailingWrite =
    underStrace("-o /dev/null -e inject=write:error=ENOSPC:when=$PLACE");

INSTANTIATE_TEST_SUITE_P(
    Where, FailedOutput,
    ::testing::Values(
        Failure{"AtTheFirstWrite", kFailingWrite, 0, 1, ENOSPC, Injected::write},
        Failure{"AtAMiddleWrite", kFailingWrite, 19, 1, ENOSPC, Injected::write},
        Failure{"AtTheLastWrite", kFailingWrite, 32, 1, ENOSPC, Injected::write},
        // Some file systems (NFS, a full quota) report a failed write only at the close.
        Failure{"AtTheClose", underStrace("-o /dev/null -e inject=close:error=EIO:when=$PLACE"), 33,
                1, EIO, Injected::close},
        Failure{"OnAFullDevice", R"("$PROG" >/dev/full)", std::nullopt, 1, ENOSPC},
        Failure{"WithStandardOutputClosed", R"("$PROG" >&-)", std::nullopt, 1, EBADF},
        Failure{"ToAPipeWhoseReaderHasGone", toAPipeWhoseReaderHasGone("env --default-signal=PIPE"),
                std::nullopt, 128 + SIGPIPE, 0},
        Failure{"ToAPipeWhoseReaderHasGoneWithSigpipeIgnored",
                toAPipeWhoseReaderHasGone("env --ignore-signal=PIPE"), std::nullopt, 1, EPIPE}),
    [](const ::testing::TestParamInfo<Failure>& param) { return std::string(param.param.where); });

// Where the output goes, after the program on the command line.
struct Destination {
    const char* what;
    const char* after;
};

void PrintTo(const Destination& destination, std::ostream* os)
{
    *os << destination.what;
}

class Flushing : public ::testing::TestWithParam<Destination> {};

// Each end of line hands everything written so far to the system, in one write.
TEST_P(Flushing, HandsTheTranscriptToTheSystemInOneWritePerEndOfLine)
{
    if (!straceMayTrace()) {
        GTEST_SKIP() << kStraceMayNotTrace;
    }
    const std::string trace = scratchFile("trace");
    const Outcome r =
        run(underStrace(R"(-e trace=write -xx -s 4096 -o "$TRACE_FILE")") + GetParam().after,
            {{"TRACE_FILE", trace}});
    ASSERT_EQ(r.status, 0) << escaped(r.err);

    std::vector<std::size_t> sizes;
    std::string written;
    std::istringstream log(takeFile(trace));
    // strace pads a short call with spaces to a column before its result.
    const std::regex call(R"re(write\(1, "((?:\\x[0-9a-f]{2})*)", \d+\)\s*=\s*(\d+))re");
    for (std::string line; std::getline(log, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, call)) {
            if (startsWith(line, "write(1,")) {
                ADD_FAILURE() << "a write to standard output that this test cannot read: " << line;
            }
            continue;
        }
        const std::string hex = m[1];
        const std::size_t size = std::stoul(m[2]);
        for (std::size_t at = 0; at < hex.size() && at < 4 * size; at += 4) {
            written.push_back(static_cast<char>(std::stoi(hex.substr(at + 2, 2), nullptr, 16)));
        }
        sizes.push_back(size);
    }
    EXPECT_PRED_FORMAT2(sameWrites, sizes, writeSizes());
    EXPECT_PRED_FORMAT2(sameBytes, written, goldenTranscript());
}

INSTANTIATE_TEST_SUITE_P(Into, Flushing,
                         ::testing::Values(Destination{"AFile", ""},
                                           Destination{"APipe", " | cat"}),
                         [](const ::testing::TestParamInfo<Destination>& param) {
                             return std::string(param.param.what);
                         });

} // namespace
