// Alert scripts and the runner beneath them: the arguments arrive as
// written (no shell expands them), the output is the result, and a
// missing, unsafe, failing or hanging script gives an error.
#include "foundation/AlertScripts.h"
#include "foundation/DataFolders.h"
#include "toolbox/ScriptRunner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ScriptsFolder()
{
    char path[kAppFolderPathSize];
    // Callers append a name directly to the result, so the path has to end in a separator.
    EXPECT_EQ(GetSpecialAppFolderPath(path, 0, kAppFolderAlertAppleScripts), noErr);
    return path;
}

void WriteScript(const std::string& path, const std::string& body)
{
    // The stream closes at the end of this statement, so the script is completely written before
    // its mode changes. The execute bits matter: a script without them is refused with permErr.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A length-prefixed copy of a name.
struct PName {
    // The first byte is the length, which leaves room for 255 characters; a longer name must not
    // be passed. There is no terminating NUL, so readers have to go by the length.
    unsigned char bytes[256];
    explicit PName(const std::string& s)
    {
        bytes[0] = static_cast<unsigned char>(s.size());
        s.copy(reinterpret_cast<char*>(bytes + 1), s.size());
    }
};

class AlertScripts : public testing::Test {
protected:
    void SetUp() override
    {
        folder = ScriptsFolder();
        // The record lies one level above the scripts folder, so it can't be mistaken for a
        // script.
        record = folder + "../args.txt";
        // An old record would hide a script that failed to run, and the refusal tests rely on its
        // absence.
        unlink(record.c_str());
        // Writes its argument count and each argument between brackets.
        WriteScript(folder + "Record",
                    "{ echo \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '" + record + "'\n"
                    "echo result for \"$2\"\n");
    }
    // Takes back the short limit of the hanging-script test, which would otherwise apply to the
    // tests after it.
    void TearDown() override { SetAlertScriptTimeout(0); }
    std::string folder, record;
};

}  // namespace

TEST_F(AlertScripts, ArgumentsArriveUnchangedAsTwoWords)
{
    // The message mixes quotes, a double blank, two forms of command substitution and other shell
    // characters. Passing through a shell would change it, and the touch would leave a file behind
    // as proof.
    const char* message = "AAPL  crossed \"190\" 'now' $(touch /tmp/vantrel-pwned) `id` ; | * ~";
    ASSERT_EQ(RunAppleScript(PName("Record").bytes, message), noErr);
    // The script receives two arguments, the fixed word vtlentry and then the whole message,
    // blanks included.
    EXPECT_EQ(ReadFile(record), std::string("2\n[vtlentry]\n[") + message + "]\n");
    EXPECT_NE(access("/tmp/vantrel-pwned", F_OK), 0);

    ASSERT_EQ(RunAppleScript(PName("Record").bytes, ""), noErr);
    EXPECT_EQ(ReadFile(record), "2\n[vtlentry]\n[]\n") << "an empty message is still one argument";
    ASSERT_EQ(RunAppleScript(PName("Record").bytes, nullptr), noErr);
    EXPECT_EQ(ReadFile(record), "2\n[vtlentry]\n[]\n");
}

TEST_F(AlertScripts, OutputIsTheResultAndErrorOutputOnFailure)
{
    AppleEvent event;
    ASSERT_EQ(CreateMessageEvent(&event, "hello world"), noErr);
    EXPECT_EQ(event.eventClass, FourCC('ascr'));
    EXPECT_EQ(event.eventID, FourCC('psbr'));
    EXPECT_EQ(event.subroutineName, "vtlentry");

    AEDesc script{'scpt', folder + "Record"};
    AEDesc result;
    ASSERT_EQ(ExecuteCompiledAppleScriptEvent(&script, &event, &result), noErr);
    EXPECT_EQ(result.descriptorType, FourCC('TEXT'));
    // The script prints its second argument, so the message comes back in the result, with the
    // final line end kept.
    EXPECT_EQ(result.data, "result for hello world\n");

    // The script writes to both outputs before failing. The error text must then be the result,
    // and the partial normal output is left out.
    WriteScript(folder + "Fails", "echo partial; echo 'no such symbol' >&2; exit 3\n");
    script.data = folder + "Fails";
    EXPECT_EQ(ExecuteCompiledAppleScriptEvent(&script, &event, &result), errOSAScriptError);
    EXPECT_EQ(result.data, "no such symbol\n");
    EXPECT_EQ(RunAppleScript(PName("Fails").bytes, "x"), errOSAScriptError);

    AEDesc notAScript{'TEXT', folder + "Record"};
    // The path leads to a script that runs, so the refusal comes from the descriptor type alone.
    EXPECT_EQ(ExecuteCompiledAppleScriptEvent(&notAScript, &event, &result), paramErr);
}

TEST_F(AlertScripts, MissingAndUnsafeNamesAreRefusedBeforeAnythingRuns)
{
    EXPECT_EQ(RunAppleScript(PName("Nothing here").bytes, "x"), fnfErr);
    // A script outside the folder is never reached.
    WriteScript(folder + "../Outside", "touch '" + record + "'\n");
    // The script named Outside exists and is executable, so the check on the name is what stops
    // it. A refused name gives bdNamErr, which tells it apart from a plain name with no file.
    for (const char* name : {"../Outside", "/bin/sh", "..", ".", "", ".hidden", "a/b"})
        EXPECT_EQ(RunAppleScript(PName(name).bytes, "x"), bdNamErr) << name;
    EXPECT_NE(access(record.c_str(), F_OK), 0);
    EXPECT_EQ(RunAppleScript(nullptr, "x"), bdNamErr);

    std::ofstream(folder + "NotExecutable") << "#!/bin/sh\ntrue\n";
    chmod((folder + "NotExecutable").c_str(), 0644);
    EXPECT_EQ(RunAppleScript(PName("NotExecutable").bytes, "x"), permErr);
}

TEST_F(AlertScripts, AHangingScriptIsKilledWithWhatItStarted)
{
    const std::string pidFile = folder + "../child.pid";
    // The script starts a child in the background, notes its process number and then waits itself.
    // Killing just the shell would leave the child sleeping.
    WriteScript(folder + "Hangs", "sleep 30 & echo $! > '" + pidFile + "'; sleep 30\n");
    SetAlertScriptTimeout(300);
    EXPECT_EQ(RunAppleScript(PName("Hangs").bytes, "x"), errAETimeout);
    const pid_t child = std::stoi(ReadFile(pidFile));
    // Gone, or a zombie waiting for whoever inherited it.
    bool alive = true;
    // The kill may take a moment to show, so this looks up to 50 times at 20 ms intervals, about a
    // second in total.
    for (int i = 0; i < 50 && alive; ++i) {
        const std::string stat = ReadFile("/proc/" + std::to_string(child) + "/stat");
        // The command name stands in parentheses and may itself contain some, so the last one is
        // searched for. In "123 (sleep) S" it is at 10 and the state letter at 12. A process that
        // is gone gives an empty text and no match.
        const size_t close = stat.rfind(')');
        alive = close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
        if (alive)
            usleep(20 * 1000);
    }
    EXPECT_FALSE(alive) << "the script's own child was killed too";
}

TEST(ScriptRunner, OutputIsBoundedAndStandardInputIsEmpty)
{
    const std::string path = std::string(std::getenv("HOME")) + "/runner-big";
    // The cat ends at once only if standard input is empty. The 100000 characters go far over the
    // limit of 1000, and the run must still reach the last echo.
    WriteScript(path, "cat; head -c 100000 /dev/zero | tr '\\0' x; echo done >&2\n");
    toolbox::RunLimits limits;
    limits.maxOutputBytes = 1000;
    toolbox::RunResult result;
    ASSERT_EQ(toolbox::RunExecutable(path, {}, limits, &result), noErr);
    EXPECT_EQ(result.output, std::string(1000, 'x'));
    EXPECT_EQ(result.errorOutput, "done\n");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(toolbox::RunExecutable("/nonexistent/x", {}, limits, &result), fnfErr);
    // A directory exists but can't be run as a program, so the error is permErr and not fnfErr.
    EXPECT_EQ(toolbox::RunExecutable(std::getenv("HOME"), {}, limits, &result), permErr);
}
