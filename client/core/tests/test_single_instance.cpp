// The single-client lock and the bytes a second start hands over.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/init.h>

#include "client/core/InstanceLock.h"
#include "client/core/SingleInstance.h"
#include "client/core/tests/support/InstancePlaces.h"
#include "foundation/DiskDrive.h"
#include "testsupport/TempFiles.h"

using Zorlin::CString;

namespace {

// Tests the bytes a second start hands to the running client and the answer it gets back, the
// instance name per data folder and user, recovery from stale lock files, and that concurrent
// starts let exactly one take the lock. WriteHandOver and ReadHandOver are exercised through
// RoundTrip and Reads. The stale-lock tests write a lock file's contents directly, then expect a
// fresh CSingleInstance to claim without reporting a problem. The race test forks starts that
// block on one pipe until the parent closes it, try the lock together, and hold what they got
// until a second pipe closes.
std::vector<CString> RoundTrip(const std::vector<CString>& files)
{
    const std::vector<char> bytes = WriteHandOver(files);
    std::vector<CString> read;
    // Failure to parse is recorded, and whatever was read is still returned for comparison.
    EXPECT_TRUE(ReadHandOver(bytes.data(), bytes.size(), read));
    return read;
}

bool Reads(const std::string& bytes)
{
    std::vector<CString> files;
    return ReadHandOver(bytes.data(), bytes.size(), files);
}

} // namespace

TEST(HandOver, FilesArriveAsTheirBytes)
{
    // An empty list round-trips as empty.
    EXPECT_TRUE(RoundTrip({}).empty()) << "a start without files only raises the client";
    // Names with spaces and bytes above 0x7F must come back byte for byte.
    const std::vector<CString> files = {"/home/ann/club night.pgn", "/tmp/\xe9t\xe9/turn.rwf", "/x"};
    const std::vector<CString> read = RoundTrip(files);
    ASSERT_EQ(read.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(read[i], files[i]);
}

TEST(HandOver, WhatNoStartOfOursSendsIsRefused)
{
    const std::vector<char> good = WriteHandOver({"/a.pgn"});
    // "/a.pgn" plus its terminating zero is 7 bytes, so dropping 7 from the end leaves only the
    // tag that comes before the names.
    const std::string tag(good.data(), good.size() - 7);
    EXPECT_TRUE(Reads(tag + "/a.pgn" + std::string(1, '\0')));
    EXPECT_FALSE(Reads(""));
    // "other" with length 6 includes its zero byte: a well-formed tag, but not this one.
    EXPECT_FALSE(Reads(std::string("other", 6) + "/a.pgn" + std::string(1, '\0'))) << "another tag";
    EXPECT_FALSE(Reads(tag + "a.pgn" + std::string(1, '\0'))) << "a relative name";
    EXPECT_FALSE(Reads(tag + "/a.pgn")) << "an unended name";
    // "/a" ends with a zero byte, and the second zero byte is an empty name.
    EXPECT_FALSE(Reads(tag + "/a" + std::string(2, '\0'))) << "an empty name";
    std::string many = tag;
    // kMaxHandedFiles + 1 names, one more than allowed.
    for (int i = 0; i <= kMaxHandedFiles; ++i)
        many += "/f" + std::string(1, '\0');
    EXPECT_FALSE(Reads(many)) << "too many files";
    // A single name longer than the whole bound.
    EXPECT_FALSE(Reads(tag + "/" + std::string(kMaxHandOverBytes, 'a') + std::string(1, '\0'))) << "too long";
}

TEST(HandOver, AStartWithMoreFilesThanFitNamesEachOneLeftOutOnALineOfItsOwn)
{
    std::vector<CString> files;
    for (int i = 0; i < 200; ++i) {
        CString name;
        name.AppendFormat("/home/ann/game %03d.pgn", i);
        files.push_back(name);
    }
    // A name with a newline in it must not split the report into two lines.
    files[150] = "/home/ann/two\nlines.pgn";
    const std::vector<CString> fit = FitHandOver(files);
    ASSERT_EQ(fit.size(), size_t(kMaxHandedFiles));
    const std::string text = LeftOutText(files, fit.size()).GetText();
    std::vector<std::string> lines;
    // The text is split at each newline. Anything after the last newline would be dropped, which
    // the check that the text ends in a newline rules out.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    // One header line plus one line for each of the 136 files after the first 64.
    ASSERT_EQ(lines.size(), 1u + 200 - 64) << text;
    EXPECT_EQ(lines[0], "Of 200 files, the first 64 are handed over; Rookwell opens the first.");
    EXPECT_EQ(lines[1], "Left out: /home/ann/game 064.pgn");
    EXPECT_EQ(lines[1 + 150 - 64], "Left out: /home/ann/two\\x0alines.pgn") << "a name stays one line";
    EXPECT_EQ(lines.back(), "Left out: /home/ann/game 199.pgn");
    EXPECT_EQ(text.back(), '\n');

    EXPECT_EQ(LeftOutText(fit, fit.size()), "") << "nothing is said when all fit";
    // The first name alone exceeds the byte bound, so nothing fits, the header changes, and even
    // /b.pgn is listed as left out.
    const std::vector<CString> huge = {CString(("/" + std::string(kMaxHandOverBytes, 'a')).c_str()), "/b.pgn"};
    const std::string none = LeftOutText(huge, FitHandOver(huge).size()).GetText();
    EXPECT_EQ(none.substr(0, none.find('\n')), "None of the 2 files is handed over; Rookwell is only raised.");
    EXPECT_NE(none.find("\nLeft out: /b.pgn\n"), std::string::npos) << none.substr(none.size() - 40);
}

TEST(HandOver, AnswersTellRefusalsAndNothingElse)
{
    bool accepted = false;
    CString why;
    const std::vector<char> yes = WriteAnswer(true);
    ASSERT_TRUE(ReadAnswer(yes.data(), yes.size(), accepted, why));
    EXPECT_TRUE(accepted);
    const std::vector<char> no = WriteAnswer(false, "it was sent from another account");
    ASSERT_TRUE(ReadAnswer(no.data(), no.size(), accepted, why));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(why, "it was sent from another account");
    // A 5000-byte reason must be cut so that the whole answer stays within kMaxAnswerBytes.
    const std::vector<char> long_ = WriteAnswer(false, CString(std::string(5000, 'a').c_str()));
    EXPECT_LE(long_.size(), kMaxAnswerBytes) << "a reason is cut to the bound";
    std::string escape(no.data(), no.size());
    // A valid refusal followed by a terminal escape sequence is refused as a whole.
    escape += "\x1b[2J";
    EXPECT_FALSE(ReadAnswer(escape.data(), escape.size(), accepted, why)) << "control bytes in a reason";
    // "done" with length 5 includes its zero byte.
    EXPECT_FALSE(ReadAnswer("done", 5, accepted, why)) << "what the toolkit's channel answered";
}

TEST(InstanceName, OnePerDataFolderAndUser)
{
    // A trailing slash does not change the name; a different folder or user id does.
    EXPECT_EQ(InstanceName("/opt/rookwell", 1000), InstanceName("/opt/rookwell/", 1000));
    EXPECT_NE(InstanceName("/opt/rookwell", 1000), InstanceName("/tmp/copy/program", 1000));
    EXPECT_NE(InstanceName("/opt/rookwell", 1000), InstanceName("/opt/rookwell", 1001));
}

TEST(InstanceName, ADataFolderIsKnownByWhereItIsBeforeAndAfterItIsMade)
{
    // The first start makes the data folder; one beside it may name it
    // through a link (a home reached as /home/ann and /data/home/ann).
    const std::string base = RookwellTest::MakeTempFolder("identity");
    ASSERT_FALSE(base.empty());
    char real[PATH_MAX];
    // The temporary base may itself be reached through a link, so the expected path is built from
    // its resolved form.
    ASSERT_NE(realpath(base.c_str(), real), nullptr);
    ASSERT_EQ(mkdir((base + "/disk").c_str(), 0700), 0);
    ASSERT_EQ(symlink((base + "/disk").c_str(), (base + "/link").c_str()), 0);
    // Before the folder exists, the identity is still resolved through the link to disk.
    const CString before = DataFolderIdentity(CString((base + "/link/share/rookwell").c_str()));
    EXPECT_EQ(std::string(before.GetText()), std::string(real) + "/disk/share/rookwell");
    ASSERT_TRUE(Zorlin::MakePrivateFolders(CString((base + "/disk/share/rookwell").c_str())));
    // After the folder is made, the link and a trailing slash give the same identity as before.
    EXPECT_EQ(DataFolderIdentity(CString((base + "/link/share/rookwell").c_str())), before);
    EXPECT_EQ(DataFolderIdentity(CString((base + "/disk/share/rookwell/").c_str())), before);
    RookwellTest::RemoveTree(base);
}

class StaleLock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_places.IsReady()); }
    // What a client left in its lock: its socket's path, or, as older
    // clients did, the holder's process number as text; none for a file cut
    // before it was written.
    void WriteLock(const std::string& text)
    {
        // Parent folders are made first, so a lock can be written before any client has run.
        const std::string path = m_places.LockPath();
        ASSERT_TRUE(Zorlin::MakePrivateFolders(CString(path.substr(0, path.rfind('/')).c_str())));
        RookwellTest::WriteWholeFile(path, text);
    }
    bool Claim()
    {
        CSingleInstance instance(m_places.m_program.c_str());
        CString problem;
        // No files, and a receiver that ignores anything handed over.
        const bool claimed = instance.Claim({}, [](const std::vector<CString>&) {}, problem);
        EXPECT_TRUE(problem.IsEmpty()) << problem.GetText();
        return claimed;
    }

    // Declared first, so the toolkit is initialised before m_places and stays so for the whole
    // test.
    wxInitializer m_toolkit;
    InstanceTest::CInstancePlaces m_places;
};

TEST_F(StaleLock, ADeadClientsLockNeverStopsAStart)
{
    // This child exits at once; once it is reaped, its process number names no running process.
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    // A process number written as text with a zero byte after it.
    WriteLock(std::to_string(ended) + std::string(1, '\0'));
    EXPECT_TRUE(Claim());
    // Its process number now names another program that holds no lock.
    const pid_t other = fork();
    if (other == 0) {
        pause();
        _exit(0);
    }
    WriteLock(std::to_string(other) + std::string(1, '\0'));
    EXPECT_TRUE(Claim());
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    // An empty lock file, as left by a cut write.
    WriteLock("");
    EXPECT_TRUE(Claim());
    // A socket path inside a folder that does not exist.
    WriteLock(m_places.m_runtime + "/rookwell-gone/hand-over\n");
    EXPECT_TRUE(Claim()) << "the socket of a client long gone";
}

TEST_F(StaleLock, AKilledClientsLockAndFolderGoAtTheNextStart)
{
    // A client that took the lock and made its socket, then was killed.
    InstanceTest::CChild killed([this] {
        CSingleInstance instance(m_places.m_program.c_str());
        CString problem;
        instance.Claim({}, [](const std::vector<CString>&) {}, problem);
        // SIGKILL leaves no chance to remove the lock or the socket.
        kill(getpid(), SIGKILL);
        return std::string();
    });
    killed.Wait();
    const std::string left = m_places.Record();
    ASSERT_TRUE(RookwellTest::FileExists(left)) << "the killed client's socket: " << left;
    EXPECT_TRUE(Claim());
    // The folder that held the dead client's socket is removed along with the socket itself.
    EXPECT_FALSE(RookwellTest::FileExists(left.substr(0, left.rfind('/')))) << "its folder is cleared away";
}

TEST(InstanceLock, OfManyStartsAtOnceExactlyOneTakesIt)
{
    InstanceTest::CInstancePlaces places;
    ASSERT_TRUE(places.IsReady());
    const CString folder((places.m_base + "/locks").c_str());
    // Ten starts race in each of five rounds.
    const int kStarts = 10;
    for (int round = 0; round < 5; ++round) {
        int go[2], results[2], end[2];
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(results), 0);
        ASSERT_EQ(pipe(end), 0);
        std::vector<pid_t> starts;
        for (int i = 0; i < kStarts; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                // Each child closes its copies of the write ends, so the parent's close alone
                // brings end of file; otherwise the reads would never return.
                close(go[1]);
                close(end[1]);
                char c;
                // read returns 0 at end of file, which is the go signal; it is retried only when a
                // signal interrupts it.
                while (read(go[0], &c, 1) < 0 && errno == EINTR) {
                }
                CInstanceLock lock(folder, "race.lock");
                // 'f' means the open failed, 't' the lock was taken, and 'h' it was already held.
                const char result = !lock.Open() ? 'f' : lock.Take() ? 't' : 'h';
                ssize_t n = write(results[1], &result, 1);
                (void)n;
                // Held until every start has tried.
                while (read(end[0], &c, 1) < 0 && errno == EINTR) {
                }
                _exit(0);
            }
            starts.push_back(pid);
        }
        close(go[0]);
        // Closing the only remaining write end wakes every child at once.
        close(go[1]); // all go at once
        // With its own write end closed, the parent's reads reach end of file if the children die
        // early.
        close(results[1]);
        std::string seen;
        char piece[16];
        // Reading stops after ten answers or at end of file.
        for (ssize_t n; seen.size() < size_t(kStarts) && (n = read(results[0], piece, sizeof piece)) > 0;)
            seen.append(piece, size_t(n));
        // Closing the end pipe lets the children exit, which releases the lock before the next
        // round.
        close(end[1]);
        for (pid_t pid : starts)
            waitpid(pid, nullptr, 0);
        close(results[0]);
        close(end[0]);
        // Exactly one 't' and nine 'h', so an 'f' also fails the round.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 't'), 1) << seen;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 'h'), kStarts - 1) << seen;
    }
}
