// A 5 GiB source cut and joined back: sizes and offsets past 32 bits. The source is sparse with
// marks at the places where 32-bit arithmetic would go wrong, so it costs no disk to make.

#include "engine/join.h"
#include "engine/piece_naming.h"
#include "engine/split.h"
#include "temp_folder.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Kept 64-bit so that products such as 5 * GiB and 4 * GiB + 1 are never worked out in int, where
// they would overflow.
constexpr std::int64_t GiB = std::int64_t{1} << 30;
// 5 × 1,073,741,824 + 12,345 = 5,368,721,465 bytes; the odd tail keeps the last piece from being a
// round size.
constexpr std::int64_t SourceSize = 5 * GiB + 12345;
// One byte on each side of 2^31 and of 2^32, where signed and unsigned 32-bit offsets wrap, plus
// the first and last byte.
const std::int64_t Marks[] = {0,       2 * GiB - 1, 2 * GiB,       4 * GiB - 1,
                              4 * GiB, 4 * GiB + 1, SourceSize - 1};

std::int64_t sizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

bool sameBytes(const std::string& a, const std::string& b) {
    const int fa = ::open(a.c_str(), O_RDONLY), fb = ::open(b.c_str(), O_RDONLY);
    constexpr std::size_t Chunk = 4 << 20;
    auto ba = std::make_unique<char[]>(Chunk), bb = std::make_unique<char[]>(Chunk);
    bool same = fa >= 0 && fb >= 0;
    while (same) {
        const ssize_t na = ::read(fa, ba.get(), Chunk), nb = ::read(fb, bb.get(), Chunk);
        // Both reads must return the same count. At end of file both return 0, a memcmp of zero
        // bytes compares equal, and the loop ends with true.
        same = na == nb && na >= 0 && std::memcmp(ba.get(), bb.get(), static_cast<size_t>(na)) == 0;
        if (na <= 0)
            break;
    }
    ::close(fa);
    ::close(fb);
    return same;
}

TEST(LargeFile, FiveGibibytesSplitAndJoinedBackIdentical) {
    testing_support::TempFolder folder;
    const std::string source = folder / "huge.img";
    {
        const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, SourceSize), 0);
        for (std::int64_t mark : Marks) {
            // Neighbouring marks get different bytes: 2 GiB − 1 leaves 58 modulo 61 and 2 GiB
            // leaves 59, giving 0x7A and 0x7B, so a byte copied to a shifted offset shows as a
            // mismatch. The rest of the sparse file reads as zeros.
            const char byte = static_cast<char>(0x40 + (mark % 61));
            ASSERT_EQ(::pwrite(fd, &byte, 1, mark), 1);
        }
        ::close(fd);
    }

    // 1,900,000 KB pieces: two full pieces and a third of 1.3 GB.
    const auto split = engine::SplitFile(source, "1900000");
    ASSERT_EQ(split.outcome, engine::SplitOutcome::SplitDone);
    ASSERT_EQ(split.pieceCount, 3);
    // Each piece is 1,945,600,000 bytes. Piece 1 spans the 2 GiB marks and ends at 3,891,200,000,
    // which leaves 1,477,521,465 bytes, including the 4 GiB marks, for piece 2.
    const std::int64_t piece = 1'900'000 * std::int64_t{1024};
    EXPECT_EQ(sizeOf(engine::PiecePath(source, 0)), piece);
    EXPECT_EQ(sizeOf(engine::PiecePath(source, 1)), piece);
    EXPECT_EQ(sizeOf(engine::PiecePath(source, 2)), SourceSize - 2 * piece);

    const std::string output = folder / "rejoined.img";
    const auto join = engine::JoinFiles(engine::PiecePath(source, 0), output);
    ASSERT_EQ(join.outcome, engine::JoinOutcome::JoinDone);
    EXPECT_EQ(join.bytes, SourceSize);
    EXPECT_EQ(sizeOf(output), SourceSize);
    EXPECT_TRUE(sameBytes(source, output));
}

} // namespace
