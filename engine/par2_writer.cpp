#include "engine/par2_writer.h"

#include "engine/open_file.h"
#include "engine/par2_format.h"
#include "engine/par2_naming.h"
#include "platform/recovery_math.h"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

namespace engine {
namespace {

using par2::Md5Digest;

std::int64_t roundUpToFour(std::int64_t n) {
    return (n + 3) / 4 * 4;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return a / b + (a % b != 0);
}

unsigned workerCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs `work(worker)` on every worker at once and waits for them.
void onEveryCore(unsigned workers, const std::function<void(unsigned)>& work) {
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers; ++w)
        threads.emplace_back(work, w);
    work(0);
    for (std::thread& thread : threads)
        thread.join();
}

// A file being written, hashed as it goes.
class HashedOutput {
public:
    HashedOutput(const std::string& path, platform::Permissions permissions)
        : file_(platform::CreateNewFile(path, permissions)), state_(XXH3_createState()) {
        if (!state_)
            throw std::bad_alloc();
        XXH3_128bits_reset(state_);
    }
    ~HashedOutput() { XXH3_freeState(state_); }
    HashedOutput(const HashedOutput&) = delete;
    HashedOutput& operator=(const HashedOutput&) = delete;

    bool valid() const { return file_.valid(); }
    bool write(const void* data, std::size_t size) {
        XXH3_128bits_update(state_, data, size);
        size_ += static_cast<std::int64_t>(size);
        const auto* at = static_cast<const char*>(data);
        while (size > 0) {
            const std::int64_t now = platform::FileWrite(
                file_.get(), at, static_cast<std::int64_t>(std::min<std::size_t>(size, 1 << 30)));
            if (now <= 0)
                return false;
            at += now;
            size -= static_cast<std::size_t>(now);
        }
        return true;
    }
    bool write(const std::string& text) { return write(text.data(), text.size()); }
    bool close() { return file_.close(); }
    std::int64_t size() const { return size_; }
    Hash128 hash() const {
        const XXH128_hash_t hash = XXH3_128bits_digest(state_);
        return {hash.high64, hash.low64};
    }

private:
    OpenFile file_;
    XXH3_state_t* state_;
    std::int64_t size_ = 0;
};

struct PieceFacts {
    par2::FileDescription description;
    std::vector<par2::SliceCheck> slices;
    std::int64_t firstSlice = 0; // its first slice's place in the set's order
};

} // namespace

std::optional<RecoveryPlan> PlanRecovery(std::int64_t pieceSize, std::int64_t totalSize,
                                         std::int64_t lostPieces) {
    if (pieceSize <= 0 || totalSize <= 0)
        return std::nullopt;
    const std::int64_t count = ceilDiv(totalSize, pieceSize);
    const std::int64_t last = totalSize - (count - 1) * pieceSize;
    // Slices of a whole piece, unless that would number more slices than PAR2 can.
    std::int64_t perPiece = ceilDiv(pieceSize, LargestSlice);
    perPiece = std::max<std::int64_t>(1, std::min(perPiece, par2::MaxInputSlices / count));
    RecoveryPlan plan;
    plan.sliceSize = roundUpToFour(ceilDiv(pieceSize, perPiece));
    plan.slicesPerPiece = ceilDiv(pieceSize, plan.sliceSize);
    plan.inputSlices = (count - 1) * plan.slicesPerPiece + ceilDiv(last, plan.sliceSize);
    plan.recoverySlices = std::min(lostPieces, count) * plan.slicesPerPiece;
    if (plan.inputSlices > par2::MaxInputSlices || plan.recoverySlices > par2::MaxRecoverySlices)
        return std::nullopt;
    return plan;
}

RecoveryStatus WriteRecoveryFiles(const std::vector<RecoveryInput>& pieces,
                                  const RecoveryPlan& plan,
                                  const std::function<std::string(const std::string&)>& pathOf,
                                  platform::Permissions permissions, const StopRequest* stop,
                                  std::vector<WrittenRecoveryFile>& written) {
    const auto sliceSize = static_cast<std::size_t>(plan.sliceSize);
    const auto recoveryCount = static_cast<std::size_t>(plan.recoverySlices);
    // Each piece's head first: the IDs, sorted, order the slices and give them their constants.
    std::vector<PieceFacts> facts(pieces.size());
    {
        std::vector<char> head(par2::HeadLength);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            OpenFile file(platform::FileOpen(pieces[i].path));
            const std::int64_t length = std::min(pieces[i].length, par2::HeadLength);
            if (!file.valid() || !ReadWholeAt(file.get(), head.data(), length, 0))
                return RecoveryStatus::ReadFailed;
            auto& description = facts[i].description;
            description.headHash = platform::Md5Of(head.data(), static_cast<std::size_t>(length));
            description.length = static_cast<std::uint64_t>(pieces[i].length);
            description.name = pieces[i].name;
            description.id =
                par2::FileIdOf(description.headHash, description.length, description.name);
        }
    }
    std::vector<std::size_t> order(pieces.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return par2::IdBefore(facts[a].description.id, facts[b].description.id);
    });
    std::vector<Md5Digest> sortedIds;
    std::int64_t slicesSoFar = 0;
    for (const std::size_t i : order) {
        sortedIds.push_back(facts[i].description.id);
        facts[i].firstSlice = slicesSoFar;
        slicesSoFar += ceilDiv(pieces[i].length, plan.sliceSize);
    }
    const std::vector<std::uint16_t> constants = par2::InputConstants(slicesSoFar);

    // Each recovery slice starts on a 64-byte boundary, as the field's vector paths need.
    const std::size_t stride = (sliceSize + 63) / 64 * 64;
    const par2::AlignedBuffer recovery = par2::AlignedBufferOf(recoveryCount * stride);
    std::memset(recovery.get(), 0, recoveryCount * stride);

    const unsigned workers = workerCount();
    // The stripe of a slice each worker adds up, in chunks that keep every recovery slice's part
    // of one chunk in the core's cache.
    const std::size_t stripe = std::max<std::size_t>(64, (sliceSize / workers + 63) / 64 * 64);
    const std::size_t chunk = std::clamp<std::size_t>(
        (std::size_t{1} << 20) / std::max<std::size_t>(recoveryCount, 1) / 64 * 64, 4096, 1 << 18);
    constexpr std::size_t HashChunk = 1 << 20;
    constexpr std::size_t BatchFiles = 64; // open at once

    std::atomic<bool> failed = false;
    for (std::size_t batchStart = 0; batchStart < pieces.size(); batchStart += BatchFiles) {
        if (StopRequested(stop))
            return RecoveryStatus::Stopped;
        const std::size_t batchEnd = std::min(pieces.size(), batchStart + BatchFiles);
        std::vector<OpenFile> files;
        for (std::size_t i = batchStart; i < batchEnd; ++i) {
            platform::FileFacts seen;
            files.emplace_back(platform::FileOpen(pieces[i].path, &seen));
            if (!files.back().valid() || seen.size != pieces[i].length)
                return RecoveryStatus::ReadFailed;
        }
        // The hashes, a file per worker at a time.
        std::atomic<std::size_t> next = batchStart;
        onEveryCore(workers, [&](unsigned) {
            const par2::AlignedBuffer buffer =
                par2::AlignedBufferOf(std::max(HashChunk, sliceSize));
            for (std::size_t i; (i = next.fetch_add(1)) < batchEnd && !failed;) {
                const platform::FileHandle file = files[i - batchStart].get();
                platform::Md5 whole;
                const std::int64_t length = pieces[i].length;
                for (std::int64_t offset = 0; offset < length; offset += plan.sliceSize) {
                    const auto have =
                        static_cast<std::size_t>(std::min(plan.sliceSize, length - offset));
                    platform::Md5 slice;
                    std::uint32_t crc = 0;
                    for (std::size_t done = 0; done < have;) {
                        const std::size_t now = std::min(HashChunk, have - done);
                        if (!ReadWholeAt(file, buffer.get(), static_cast<std::int64_t>(now),
                                         offset + static_cast<std::int64_t>(done))) {
                            failed = true;
                            return;
                        }
                        whole.add(buffer.get(), now);
                        slice.add(buffer.get(), now);
                        crc = platform::Crc32(crc, buffer.get(), now);
                        done += now;
                    }
                    if (have < sliceSize) { // the last slice, padded with zeros
                        std::memset(buffer.get(), 0, sliceSize - have);
                        slice.add(buffer.get(), sliceSize - have);
                        crc = platform::Crc32(crc, buffer.get(), sliceSize - have);
                    }
                    facts[i].slices.push_back({slice.finish(), crc});
                }
                facts[i].description.hash = whole.finish();
            }
        });
        if (failed)
            return RecoveryStatus::ReadFailed;
        // Each slice's factor for each recovery exponent: its constant to that power.
        struct BatchSlice {
            platform::FileHandle file;
            std::int64_t offset, length;
            std::vector<std::uint16_t> factors;
        };
        std::vector<BatchSlice> slices;
        for (std::size_t i = batchStart; i < batchEnd; ++i)
            for (std::int64_t offset = 0, s = 0; offset < pieces[i].length;
                 offset += plan.sliceSize, ++s) {
                BatchSlice slice{files[i - batchStart].get(), offset,
                                 std::min(plan.sliceSize, pieces[i].length - offset),
                                 std::vector<std::uint16_t>(recoveryCount)};
                const std::uint16_t constant =
                    constants[static_cast<std::size_t>(facts[i].firstSlice + s)];
                std::uint16_t power = 1;
                for (std::size_t e = 0; e < recoveryCount; ++e) {
                    slice.factors[e] = power;
                    power = platform::FieldMultiply(power, constant);
                }
                slices.push_back(std::move(slice));
            }
        onEveryCore(workers, [&](unsigned worker) {
            const std::size_t from = std::min(sliceSize, worker * stripe);
            const std::size_t to = std::min(sliceSize, from + stripe);
            const par2::AlignedBuffer buffer = par2::AlignedBufferOf(chunk);
            for (std::size_t at = from; at < to && !failed; at += chunk) {
                const std::size_t span = std::min(chunk, to - at);
                for (const BatchSlice& slice : slices) {
                    const auto offset = static_cast<std::int64_t>(at);
                    if (offset >= slice.length)
                        continue; // zeros add nothing
                    const auto have = static_cast<std::size_t>(
                        std::min<std::int64_t>(span, slice.length - offset));
                    if (!ReadWholeAt(slice.file, buffer.get(), static_cast<std::int64_t>(have),
                                     slice.offset + offset)) {
                        failed = true;
                        return;
                    }
                    std::memset(buffer.get() + have, 0, span - have);
                    for (std::size_t e = 0; e < recoveryCount; ++e)
                        platform::FieldMultiplyAdd(slice.factors[e], buffer.get(),
                                                   recovery.get() + e * stride + at, span);
                }
            }
        });
        if (failed)
            return RecoveryStatus::ReadFailed;
    }
    if (StopRequested(stop))
        return RecoveryStatus::Stopped;

    // The descriptions every file holds, in the IDs' order.
    const std::string mainBody =
        par2::MainBody(static_cast<std::uint64_t>(plan.sliceSize), sortedIds);
    const Md5Digest setId = platform::Md5Of(mainBody.data(), mainBody.size());
    std::string described = par2::Packet(setId, par2::MainType, mainBody);
    for (const std::size_t i : order) {
        described += par2::FileDescriptionPacket(setId, facts[i].description);
        described += par2::SliceChecksPacket(setId, facts[i].description.id, facts[i].slices);
    }
    described += par2::CreatorPacket(setId);

    auto writeFile = [&](const std::string& part, auto&& body) {
        WrittenRecoveryFile file{part, pathOf(part), 0, {}};
        HashedOutput output(file.path, permissions);
        if (!output.valid())
            return false;
        written.push_back(file);
        bool done = body(output);
        done = output.close() && done;
        written.back().size = output.size();
        written.back().hash = output.hash();
        return done;
    };
    if (!writeFile(RecoveryIndexPart, [&](HashedOutput& out) { return out.write(described); }))
        return RecoveryStatus::WriteFailed;
    if (recoveryCount == 0)
        return RecoveryStatus::Done;
    const bool volume =
        writeFile(RecoveryVolumePart(0, plan.recoverySlices), [&](HashedOutput& out) {
            for (std::size_t e = 0; e < recoveryCount; ++e) {
                const unsigned char* data = recovery.get() + e * stride;
                if (StopRequested(stop) ||
                    !out.write(par2::RecoveryPacketHead(setId, static_cast<std::uint32_t>(e), data,
                                                        sliceSize)) ||
                    !out.write(data, sliceSize))
                    return false;
            }
            return out.write(described);
        });
    if (!volume)
        return StopRequested(stop) ? RecoveryStatus::Stopped : RecoveryStatus::WriteFailed;
    return RecoveryStatus::Done;
}

} // namespace engine
