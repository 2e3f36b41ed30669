/*
 * Tests BulkCopier, which copies a counted stretch of bytes from one handle at a read offset to
 * another at a write offset, reports progress through a callback and returns a CopyStatus. Each
 * test runs once per boolean parameter, named Kernel and Buffer by the instantiation at the end.
 * The cases cover an offset copy, a source shorter than the count, a destination that refuses
 * writes, and a pipe whose reader runs on its own thread.
 */
#include "platform/bulk_copy.h"
#include "platform/file_functions.h"
#include "temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::BulkCopier;
using platform::CopyStatus;
using testing_support::PatternBytes;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Each test runs with the kernel copy and with the buffered copy.
class BulkCopyTest : public ::testing::TestWithParam<bool> {
protected:
    TempFolder folder;
};

TEST_P(BulkCopyTest, CopiesTheStretchBetweenOffsets) {
    // Three whole buffers plus 12345 bytes, so the copy crosses several buffer boundaries and ends
    // partway through a buffer.
    const std::string bytes = PatternBytes(BulkCopier::BufferSize * 3 + 12345);
    WriteFile(folder / "from", bytes);
    const platform::FileHandle from = platform::FileOpen(folder / "from");
    const platform::FileHandle to = platform::FileCreate(folder / "to");
    std::int64_t lastProgress = 0;
    BulkCopier copy([&](std::int64_t moved) { lastProgress = moved; }, GetParam());

    const std::int64_t offset = 777;
    // The stretch starts 777 bytes in and stops 5 bytes short of the end, so neither end lines up
    // with the file or with a buffer.
    const std::int64_t count = static_cast<std::int64_t>(bytes.size()) - offset - 5;
    EXPECT_EQ(copy.copy(from, offset, to, 10, count), CopyStatus::Done);
    platform::FileClose(from);
    platform::FileClose(to);

    const std::string copied = ReadFile(folder / "to");
    ASSERT_EQ(copied.size(), static_cast<std::size_t>(10 + count));
    // Writing at offset 10 into an empty file leaves a gap that POSIX reads back as zero bytes.
    EXPECT_EQ(copied.substr(0, 10), std::string(10, '\0'));
    EXPECT_TRUE(copied.substr(10) == bytes.substr(offset, count));
    // The last progress value reported must equal the whole count.
    EXPECT_EQ(lastProgress, count);
}

TEST_P(BulkCopyTest, ASourceThatEndsEarlyIsAReadFailure) {
    WriteFile(folder / "from", PatternBytes(1000));
    const platform::FileHandle from = platform::FileOpen(folder / "from");
    const platform::FileHandle to = platform::FileCreate(folder / "to");
    BulkCopier copier({}, GetParam());
    // Asking for 2000 bytes from a 1000-byte source runs out of input partway through.
    EXPECT_EQ(copier.copy(from, 0, to, 0, 2000), CopyStatus::ReadFailed);
    platform::FileClose(from);
    platform::FileClose(to);
}

TEST_P(BulkCopyTest, AFullDeviceIsAWriteFailure) {
    WriteFile(folder / "from", PatternBytes(100000));
    const platform::FileHandle from = platform::FileOpen(folder / "from");
    // Every write to /dev/full fails with ENOSPC, so the first write fails.
    const int to = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(to, 0);
    BulkCopier copier({}, GetParam());
    EXPECT_EQ(copier.copy(from, 0, to, 0, 100000), CopyStatus::WriteFailed);
    platform::FileClose(from);
    platform::FileClose(to);
}

TEST_P(BulkCopyTest, WritesInOrderIntoAPipe) {
    const std::string bytes = PatternBytes(300000, 7);
    WriteFile(folder / "from", bytes);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string received;
    // The reader drains the pipe while the copy runs; 300000 bytes is more than a pipe buffer
    // usually holds, so without it the writer would block.
    std::thread reader([&] {
        char chunk[4096];
        for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;)
            received.append(chunk, static_cast<std::size_t>(n));
    });
    const platform::FileHandle from = platform::FileOpen(folder / "from");
    BulkCopier copier({}, GetParam());
    EXPECT_EQ(copier.copy(from, 0, ends[1], 0, 300000), CopyStatus::Done);
    platform::FileClose(from);
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_TRUE(received == bytes);
}

INSTANTIATE_TEST_SUITE_P(KernelAndBuffer, BulkCopyTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Kernel" : "Buffer"; });

} // namespace
