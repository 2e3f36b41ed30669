/*
 * Checks that the recovery files a split writes during its single pass over the source are byte
 * for byte the ones the stand-alone writer produces from the finished pieces, and that a split
 * ending early leaves nothing but the source. The fixture fixes the decimal separator for the size
 * texts and lists the recovery names in the test folder.
 */
#include "engine/par2_naming.h"
#include "engine/par2_writer.h"
#include "engine/piece_naming.h"
#include "engine/split.h"
#include "engine/stop_request.h"
#include "platform/file_functions.h"
#include "platform/locale_facts.h"
#include "temp_folder.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::SplitFile;
using engine::SplitOutcome;
using testing_support::PatternBytes;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

class RecoveryWriterTest : public ::testing::Test {
protected:
    // The size texts below use a dot, as in "0.001", so the separator is fixed before each test
    // instead of taken from the machine's locale.
    void SetUp() override { platform::SetDecimalSeparator("."); }

    // The recovery files' names in the folder, sorted.
    std::vector<std::string> recoveryNames() const {
        std::vector<std::string> names;
        // The length check keeps a bare ".par2" out; only names with something before the suffix
        // count.
        for (const std::string& name : folder.names())
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".par2") == 0)
                names.push_back(name);
        return names;
    }

    TempFolder folder;
};

// The split computes the recovery files in its copy; the writer that reads the pieces back is
// the reference: over the same pieces, the same bytes.
TEST_F(RecoveryWriterTest, TheSplitsOnePassWritesTheBytesOfTheWriterThatReadsThePiecesBack) {
    const struct {
        std::size_t sourceSize;
        const char* sizeText;
        std::int64_t lostPieces;
        const char* why;
    } cases[] = {
        {1, "1", 1, "one byte: a slice of 4, padded"},
        {5, "0.001", 2, "pieces of one byte"},
        {16383, "0.5", 3, "pieces shorter than the 16 KiB head, a short last one"},
        {300000, "64", 2, "a head inside every piece, a short last piece"},
        {9437184 + 777, "9000", 1, "pieces of several slices, the last slice short"},
        {40u << 20, "1024", 2, "more slices than one batch holds"},
        {5000 * 100, "0.09765625", 500, "many small slices: batches bounded by their factors"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Wiping the folder drops the previous case's pieces and recovery files, so the count
        // compared later only sees this case's output.
        fs::remove_all(folder.path());
        fs::create_directories(folder.path() / "ref");
        const std::string source = folder / "f";
        // Seeding the pattern with the size gives every case different content.
        WriteFile(source, PatternBytes(c.sourceSize, static_cast<unsigned>(c.sourceSize)));
        engine::SplitOptions options;
        options.recoveryPieces = c.lostPieces;
        const auto report = SplitFile(source, c.sizeText, options);
        ASSERT_EQ(report.outcome, SplitOutcome::SplitDone);
        const std::int64_t pieceSize = *report.pieceSize;
        const auto plan =
            engine::PlanRecovery(pieceSize, static_cast<std::int64_t>(c.sourceSize), c.lostPieces);
        ASSERT_TRUE(plan);

        std::vector<engine::RecoveryInput> pieces;
        // Each piece's length is the full piece size except the last: with a piece size of 100 and
        // a source of 250, piece 2 gets min(100, 250 - 200) = 50.
        for (std::int64_t i = 0; i < report.pieceCount; ++i)
            pieces.push_back(
                {engine::PiecePath(source, i), platform::NameOf(engine::PiecePath(source, i)),
                 std::min<std::int64_t>(pieceSize,
                                        static_cast<std::int64_t>(c.sourceSize) - i * pieceSize)});
        std::vector<engine::WrittenRecoveryFile> written;
        // The reference files go to the "ref" subfolder under the names the split would use, so
        // each written file can be matched to the split's file by name.
        const auto pathOf = [&](const std::string& part) {
            return (folder.path() / "ref" / platform::NameOf(engine::RecoveryPathOf(source, part)))
                .string();
        };
        ASSERT_EQ(engine::WriteRecoveryFiles(pieces, *plan, pathOf, platform::Permissions{0644},
                                             nullptr, written),
                  engine::RecoveryStatus::Done);

        const auto names = recoveryNames();
        // The split must have made exactly as many recovery files as the writer did.
        ASSERT_EQ(names.size(), written.size());
        for (const engine::WrittenRecoveryFile& file : written) {
            const std::string name = platform::NameOf(file.path);
            SCOPED_TRACE(name);
            ASSERT_TRUE(fs::exists(folder / name));
            const std::string ours = ReadFile(folder / name);
            // An empty file would make the byte comparison pass on two empty reads.
            EXPECT_FALSE(ours.empty());
            EXPECT_TRUE(ours == ReadFile(file.path));
        }
    }
}

// A source written while it is cut voids the recovery files with the pieces; so does a stop.
TEST_F(RecoveryWriterTest, ASplitThatDoesNotFinishLeavesNoRecoveryFile) {
    const std::string source = folder / "v";
    const struct {
        bool write; // into a later piece's head, or a stop asked
        const char* why;
    } cases[] = {{true, "written during the split"}, {false, "stopped"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Rewriting the source restores the content the previous case may have changed.
        WriteFile(source, PatternBytes(6 << 20));
        engine::StopRequest stop;
        engine::SplitOptions options;
        options.recoveryPieces = 2;
        options.stop = &stop;
        bool done = false;
        options.progress = [&](std::int64_t moved, std::int64_t) {
            // The flag makes the action run once, on the first report of at least 1 MiB moved.
            if (done || moved < (1 << 20))
                return;
            done = true;
            if (!c.write) {
                stop.request();
                return;
            }
            const int fd = ::open(source.c_str(), O_WRONLY);
            // An ASSERT inside the lambda only leaves the lambda; the test carries on to the
            // checks after the split.
            ASSERT_GE(fd, 0);
            // The offset of 5 MiB lies past the part already moved, so the split meets bytes that
            // differ from the ones it started with.
            EXPECT_EQ(::pwrite(fd, "changed", 7, 5 << 20), 7);
            ::close(fd);
        };
        const auto report = SplitFile(source, "1024", options);
        EXPECT_EQ(report.outcome,
                  c.write ? SplitOutcome::SourceChanged : SplitOutcome::SplitCancelled);
        // Neither pieces nor recovery files may remain: the source must be the folder's only name.
        EXPECT_EQ(folder.names(), std::vector<std::string>{"v"});
    }
}

} // namespace
