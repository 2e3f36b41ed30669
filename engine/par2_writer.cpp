/*
 * Computes PAR2 2.0 recovery slices for a set's pieces and writes two files: an index, and a
 * volume holding every recovery slice followed by the same descriptions. There are two ways in.
 * WriteRecoveryFiles reads finished pieces back from disk, 64 files at a time; it hashes them in
 * parallel, then has workers multiply-add byte stripes into the recovery buffer. RecoveryBuilder
 * is fed slices as a copy produces them; it fills one of two batches while its worker threads hash
 * and multiply-add the other. Both order the pieces by ID with orderOf, which fixes each slice's
 * constant, and both end in writeSetFiles. ReadPieceHeads supplies the head hashes the builder
 * needs before any slice arrives.
 */
#include "engine/par2_writer.h"

#include "engine/cores.h"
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

// Rounds a non-negative count up to a multiple of four, for example 5 to 8 and 8 to 8.
std::int64_t roundUpToFour(std::int64_t n) {
    return (n + 3) / 4 * 4;
}

// Division rounding up, for a non-negative `a` and a positive `b`: 10 and 4 give 2 + 1 = 3.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return a / b + (a % b != 0);
}

// A file being written, hashed as it goes.
class HashedOutput {
public:
    // The hash state is allocated even when the file could not be created, so valid() has to be
    // checked before any write, and the destructor still frees the state. A failed allocation
    // throws rather than leaving a null state.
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
    // The hash and size_ take in every byte handed over before any of it reaches the file. The
    // file writes go out in chunks of at most 1 GiB, and a write that returns zero or less ends
    // the call with false.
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
    // The XXH3 digest leaves the state as it is, so this can be read at any point; it covers every
    // byte passed to write.
    Hash128 hash() const {
        const XXH128_hash_t hash = XXH3_128bits_digest(state_);
        return {hash.high64, hash.low64};
    }

private:
    OpenFile file_;
    XXH3_state_t* state_;
    std::int64_t size_ = 0;
};

// What the index says of one piece: its description, one check for each slice (the last one
// padded), and where its slices begin in the set.
struct PieceFacts {
    par2::FileDescription description;
    std::vector<par2::SliceCheck> slices;
    std::int64_t firstSlice = 0; // its first slice's place in the set's order
};

// The set's order: the pieces sorted by their IDs, which places their slices and gives them
// their constants.
struct SetOrder {
    std::vector<std::size_t> pieces; // indexes into the facts, in the IDs' order
    std::vector<Md5Digest> sortedIds;
    std::vector<std::uint16_t> constants; // of the input slices, by their place
};

// Orders `facts`, whose descriptions hold their IDs and lengths, and sets their firstSlice.
SetOrder orderOf(std::vector<PieceFacts>& facts, std::int64_t sliceSize) {
    // Pieces are sorted by IdBefore on their IDs, and each piece's firstSlice is the running count
    // of slices before it. For example, with sliceSize 10, a piece of 25 bytes sorted first gets
    // firstSlice 0 and three slices, and one of 10 bytes after it gets firstSlice 3. That gives
    // four constants in all, and an empty piece takes no place.
    SetOrder order;
    order.pieces.resize(facts.size());
    for (std::size_t i = 0; i < facts.size(); ++i)
        order.pieces[i] = i;
    std::sort(order.pieces.begin(), order.pieces.end(), [&](std::size_t a, std::size_t b) {
        return par2::IdBefore(facts[a].description.id, facts[b].description.id);
    });
    std::int64_t slicesSoFar = 0;
    for (const std::size_t i : order.pieces) {
        order.sortedIds.push_back(facts[i].description.id);
        facts[i].firstSlice = slicesSoFar;
        slicesSoFar += ceilDiv(static_cast<std::int64_t>(facts[i].description.length), sliceSize);
    }
    order.constants = par2::InputConstants(slicesSoFar);
    return order;
}

// Each slice's factor for each recovery exponent: its constant to that power.
void factorsOf(std::uint16_t constant, std::uint16_t* factors, std::size_t recoveryCount) {
    // Factor e is constant to the power e in the field, starting from 1 at e = 0; constant 2 gives
    // 1, 2, 4, 8.
    std::uint16_t power = 1;
    for (std::size_t e = 0; e < recoveryCount; ++e) {
        factors[e] = power;
        power = platform::FieldMultiply(power, constant);
    }
}

// The columns of the slices the multiply-adds take at a time: every recovery slice's part of one
// stays in the core's cache while the input slices' parts stream past.
std::size_t columnOf(std::size_t recoveryCount) {
    // About 1 MiB divided among the recovery slices, rounded down to a multiple of 64 and held
    // between 4096 and 262144. For 100 recovery slices, 1048576 / 100 = 10485 becomes 10432; for 1
    // or 0 recovery slices the result is 262144; for 1000 it rises to 4096.
    return std::clamp<std::size_t>(
        (std::size_t{1} << 20) / std::max<std::size_t>(recoveryCount, 1) / 64 * 64, 4096, 1 << 18);
}

// The index and the volume from the facts and the recovery slices (`stride` bytes apart).
RecoveryStatus writeSetFiles(const RecoveryPlan& plan, const std::vector<PieceFacts>& facts,
                             const SetOrder& order, const unsigned char* recovery,
                             std::size_t stride,
                             const std::function<std::string(const std::string&)>& pathOf,
                             platform::Permissions permissions, const StopRequest* stop,
                             std::vector<WrittenRecoveryFile>& written) {
    const auto sliceSize = static_cast<std::size_t>(plan.sliceSize);
    const auto recoveryCount = static_cast<std::size_t>(plan.recoverySlices);
    // The descriptions every file holds, in the IDs' order.
    const std::string mainBody =
        par2::MainBody(static_cast<std::uint64_t>(plan.sliceSize), order.sortedIds);
    // The set's ID is the MD5 of the main body, so it follows from the slice size and the sorted
    // piece IDs alone.
    const Md5Digest setId = platform::Md5Of(mainBody.data(), mainBody.size());
    // `described` is written whole as the index and again after the recovery packets in the
    // volume, so both files carry every description.
    std::string described = par2::Packet(setId, par2::MainType, mainBody);
    for (const std::size_t i : order.pieces) {
        described += par2::FileDescriptionPacket(setId, facts[i].description);
        described += par2::SliceChecksPacket(setId, facts[i].description.id, facts[i].slices);
    }
    described += par2::CreatorPacket(setId);

    // A file is added to `written` as soon as it is created, even if its body then fails. That way
    // the caller learns of a partial file. The close is tried even after a failed body, and size
    // and hash are recorded either way.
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
    // The index goes first. With no recovery slices it is the only file written.
    if (!writeFile(RecoveryIndexPart, [&](HashedOutput& out) { return out.write(described); }))
        return RecoveryStatus::WriteFailed;
    if (recoveryCount == 0)
        return RecoveryStatus::Done;
    const bool volume =
        writeFile(RecoveryVolumePart(0, plan.recoverySlices), [&](HashedOutput& out) {
            for (std::size_t e = 0; e < recoveryCount; ++e) {
                const unsigned char* data = recovery + e * stride;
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

} // namespace

std::optional<RecoveryPlan> PlanRecovery(std::int64_t pieceSize, std::int64_t totalSize,
                                         std::int64_t lostPieces) {
    // For example, pieceSize 100, totalSize 250 and lostPieces 1 give count 3 and last 50. Where
    // LargestSlice is at least 100, perPiece is 1, the slice size is 100, there are 2 + 1 = 3
    // input slices and 1 recovery slice.
    if (pieceSize <= 0 || totalSize <= 0)
        return std::nullopt;
    const std::int64_t count = ceilDiv(totalSize, pieceSize);
    const std::int64_t last = totalSize - (count - 1) * pieceSize;
    // Slices of a whole piece, unless that would number more slices than PAR2 can.
    std::int64_t perPiece = ceilDiv(pieceSize, LargestSlice);
    // Cuts a piece's slices so that count times perPiece stays within MaxInputSlices, but never
    // below one a piece. When count alone exceeds the limit, the check below turns the plan down.
    perPiece = std::max<std::int64_t>(1, std::min(perPiece, par2::MaxInputSlices / count));
    RecoveryPlan plan;
    plan.sliceSize = roundUpToFour(ceilDiv(pieceSize, perPiece));
    // Counted again after rounding, because rounding can leave a piece fewer slices than planned.
    // For pieceSize 9 and perPiece 4, ceilDiv gives 3, rounding gives 4, and ceilDiv(9, 4) is 3
    // slices.
    plan.slicesPerPiece = ceilDiv(pieceSize, plan.sliceSize);
    plan.inputSlices = (count - 1) * plan.slicesPerPiece + ceilDiv(last, plan.sliceSize);
    // Enough recovery slices to rebuild `lostPieces` whole pieces, capped at the number of pieces;
    // zero lost pieces means an index alone.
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
            // The ID comes from the MD5 of at most HeadLength bytes from the start, the length and
            // the name. All of that is known before the full hashes, so the order and constants
            // are settled before the content pass.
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
    const SetOrder order = orderOf(facts, plan.sliceSize);
    const std::vector<std::uint16_t>& constants = order.constants;

    const std::size_t stride = par2::SliceStride(sliceSize);
    const par2::AlignedBuffer recovery = par2::AlignedBufferOf(recoveryCount * stride);
    // Zeroed because every input slice's products are added into these bytes.
    std::memset(recovery.get(), 0, recoveryCount * stride);

    const unsigned workers = CoreCount();
    // The stripe of a slice each worker adds up, in chunks that keep every recovery slice's part
    // of one chunk in the core's cache.
    const std::size_t stripe = std::max<std::size_t>(64, (sliceSize / workers + 63) / 64 * 64);
    const std::size_t chunk = columnOf(recoveryCount);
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
            // A piece whose size now differs from the length it was planned with is a read
            // failure, since its slices and description would not agree.
            if (!files.back().valid() || seen.size != pieces[i].length)
                return RecoveryStatus::ReadFailed;
        }
        // The hashes, a file per worker at a time.
        std::atomic<std::size_t> next = batchStart;
        // Each worker takes whole files through `next`, so only one thread appends to a given
        // piece's slice checks. The buffer is at least one slice long so that the zero padding
        // fits.
        OnEveryCore(workers, [&](unsigned) {
            const par2::AlignedBuffer buffer =
                par2::AlignedBufferOf(std::max(HashChunk, sliceSize));
            // Once any worker fails, the others stop taking new files.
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
                    // The padded slice's MD5 and CRC32 cover sliceSize bytes, while the whole
                    // file's MD5 covers only its real bytes.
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
        // The batch's slices, with their factors.
        struct BatchSlice {
            platform::FileHandle file;
            std::int64_t offset, length;
            std::vector<std::uint16_t> factors;
        };
        std::vector<BatchSlice> slices;
        for (std::size_t i = batchStart; i < batchEnd; ++i)
            for (std::int64_t offset = 0, s = 0; offset < pieces[i].length;
                 offset += plan.sliceSize, ++s) {
                // A slice's constant is found by its place in the set's order, that is, the
                // piece's firstSlice plus the slice's number within the piece.
                BatchSlice slice{files[i - batchStart].get(), offset,
                                 std::min(plan.sliceSize, pieces[i].length - offset),
                                 std::vector<std::uint16_t>(recoveryCount)};
                factorsOf(constants[static_cast<std::size_t>(facts[i].firstSlice + s)],
                          slice.factors.data(), recoveryCount);
                slices.push_back(std::move(slice));
            }
        // Workers write disjoint byte ranges of every recovery slice, so they add without locks.
        // Each worker reads the same offsets of every slice in turn, chunk by chunk.
        OnEveryCore(workers, [&](unsigned worker) {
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
                    // A short slice's tail is treated as zeros, as in its checks.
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
    // Checked once more after the last batch, so that a stop during the content pass writes no
    // file.
    if (StopRequested(stop))
        return RecoveryStatus::Stopped;

    return writeSetFiles(plan, facts, order, recovery.get(), stride, pathOf, permissions, stop,
                         written);
}

// Piece i starts at i * pieceSize in `source` and is at most pieceSize long. With pieceSize 100,
// size 250 and count 3, the lengths are 100, 100 and 50. The head hashes give a RecoveryBuilder
// its IDs, and so its order, before any slice is copied.
RecoveryStatus ReadPieceHeads(platform::FileHandle source, std::int64_t pieceSize,
                              std::int64_t size, std::int64_t count,
                              const std::function<std::string(std::int64_t)>& nameOf,
                              const StopRequest* stop, std::vector<RecoveryPiece>& pieces) {
    std::vector<char> head(par2::HeadLength);
    for (std::int64_t i = 0; i < count; ++i) {
        if (StopRequested(stop))
            return RecoveryStatus::Stopped;
        RecoveryPiece piece{nameOf(i), std::min(pieceSize, size - i * pieceSize), {}};
        const std::int64_t length = std::min(piece.length, par2::HeadLength);
        if (!ReadWholeAt(source, head.data(), length, i * pieceSize))
            return RecoveryStatus::ReadFailed;
        piece.headHash = platform::Md5Of(head.data(), static_cast<std::size_t>(length));
        pieces.push_back(std::move(piece));
    }
    return RecoveryStatus::Done;
}

struct RecoveryBuilder::State {
    // A slice in a batch: its piece, its number there and where it starts in it.
    struct Slot {
        std::size_t piece;
        std::int64_t number;
        std::int64_t offset;
        std::size_t length;
    };
    // Slots are `stride` bytes apart in memory, and the factors sit in the same order as the
    // slots.
    struct Batch {
        par2::AlignedBuffer memory;
        std::vector<Slot> slots;
        std::vector<std::uint16_t> factors; // recoveryCount per slot
    };
    // What a worker takes at a time. Whole: a piece's MD5 (and its head's, and its first slice's)
    // over its run of slots [first, end); Check: a slot's CRC32 (and its MD5 where it is not a
    // piece's first); Column: the multiply-adds of every slot's bytes [at, at + column).
    struct Task {
        enum Kind { Whole, Check, Column } kind;
        // For Whole and Check, the range of slots covered. For Column, `first` is the byte offset
        // where the column starts, and `end` is not read.
        std::size_t first, end;
    };

    RecoveryPlan plan;
    std::vector<RecoveryPiece> pieces;
    std::vector<PieceFacts> facts;
    SetOrder order;
    // slotsPerBatch is at least 1 and at most the plan's input slices.
    std::size_t sliceSize, stride, recoveryCount, column, slotsPerBatch;
    par2::AlignedBuffer recovery;
    // Each piece's MD5s, continued batch after batch; and its head's, as the copy gave it.
    std::vector<platform::Md5> whole, head;
    // The head MD5 as the copy gave it; headsAsRead compares it with the head read beforehand.
    std::vector<Md5Digest> headSeen;

    Batch batches[2];
    int filling = 0;                // the batch the copy fills
    std::size_t piece = 0;          // of the next slice
    std::int64_t offsetInPiece = 0; // of the next slice
    std::size_t given = 0;          // its length

    std::mutex mutex;
    std::condition_variable started, ended;
    int computing = -1; // the batch the workers are at, or -1
    // Raised by each submit. A worker wakes when it differs from the generation it last ran, so no
    // batch is run twice by the same worker.
    std::uint64_t generation = 0;
    // Handed out through nextTask. It is rebuilt only once every worker is through with the batch
    // before.
    std::vector<Task> tasks;
    std::atomic<std::size_t> nextTask = 0;
    // Counted under the mutex; the worker that completes the count clears `computing` and wakes
    // the submitter.
    unsigned through = 0; // workers through with the batch
    unsigned workers = 0;
    std::atomic<bool> quit = false; // set with the mutex held

    void run(const Task& task, const Batch& batch);
};

void RecoveryBuilder::State::run(const Task& task, const Batch& batch) {
    const auto memoryOf = [&](std::size_t slot) { return batch.memory.get() + slot * stride; };
    switch (task.kind) {
    // A piece's MD5s run through its slots in order within one task. A batch is computed only
    // after the one before it is through, so the running states in `whole` and `head` continue
    // correctly across batches.
    case Task::Whole:
        for (std::size_t s = task.first; s < task.end; ++s) {
            const Slot& slot = batch.slots[s];
            const unsigned char* bytes = memoryOf(s);
            const std::int64_t length = pieces[slot.piece].length;
            const std::int64_t headLength = std::min(length, par2::HeadLength);
            // A head that ends inside a later slice gets the rest of its bytes from that slice,
            // and is finished only when it reaches its full length.
            if (slot.offset < headLength) {
                const auto part = static_cast<std::size_t>(std::min<std::int64_t>(
                    static_cast<std::int64_t>(slot.length), headLength - slot.offset));
                head[slot.piece].add(bytes, part);
                if (slot.offset + static_cast<std::int64_t>(part) == headLength)
                    headSeen[slot.piece] = head[slot.piece].finish();
            }
            whole[slot.piece].add(bytes, slot.length);
            // Slice 0 starts at the piece's start, so the running MD5 after it already covers that
            // slice. A copy of it, plus the padding sliceFilled put in the slot, gives the padded
            // slice's MD5 without another pass.
            if (slot.number == 0) { // the piece's MD5 so far is its first slice's, less padding
                platform::Md5 first = whole[slot.piece];
                first.add(bytes + slot.length, sliceSize - slot.length);
                facts[slot.piece].slices[0].md5 = first.finish();
            }
            if (slot.offset + static_cast<std::int64_t>(slot.length) == length)
                facts[slot.piece].description.hash = whole[slot.piece].finish();
        }
        return;
    case Task::Check: {
        const Slot& slot = batch.slots[task.first];
        // Over the slice padded with zeros, as they lie in the slot.
        par2::SliceCheck& check = facts[slot.piece].slices[static_cast<std::size_t>(slot.number)];
        // The CRC32 here, and the MD5 of every slice but the first, are taken over sliceSize
        // bytes, zero padding included.
        check.crc = platform::Crc32(0, memoryOf(task.first), sliceSize);
        if (slot.number != 0)
            check.md5 = platform::Md5Of(memoryOf(task.first), sliceSize);
        return;
    }
    case Task::Column: {
        const std::size_t at = task.first;
        // The last column can be short: with sliceSize 10000 and column 4096, the one at 8192
        // spans 1808 bytes.
        const std::size_t span = std::min(column, sliceSize - at);
        for (std::size_t s = 0; s < batch.slots.size(); ++s) {
            if (at >= batch.slots[s].length)
                continue; // zeros add nothing
            const std::uint16_t* factors = batch.factors.data() + s * recoveryCount;
            for (std::size_t e = 0; e < recoveryCount; ++e)
                platform::FieldMultiplyAdd(factors[e], memoryOf(s) + at,
                                           recovery.get() + e * stride + at, span);
        }
        return;
    }
    }
}

// Each piece's slice checks are sized here, so the tasks can write them by index from any thread
// without the vector growing.
RecoveryBuilder::RecoveryBuilder(const RecoveryPlan& plan, std::vector<RecoveryPiece> pieces)
    : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.plan = plan;
    state.pieces = std::move(pieces);
    state.sliceSize = static_cast<std::size_t>(plan.sliceSize);
    state.stride = par2::SliceStride(state.sliceSize);
    state.recoveryCount = static_cast<std::size_t>(plan.recoverySlices);
    state.column = columnOf(state.recoveryCount);
    state.facts.resize(state.pieces.size());
    for (std::size_t i = 0; i < state.pieces.size(); ++i) {
        auto& description = state.facts[i].description;
        description.headHash = state.pieces[i].headHash;
        description.length = static_cast<std::uint64_t>(state.pieces[i].length);
        description.name = state.pieces[i].name;
        description.id = par2::FileIdOf(description.headHash, description.length, description.name);
        state.facts[i].slices.resize(
            static_cast<std::size_t>(ceilDiv(state.pieces[i].length, plan.sliceSize)));
    }
    state.order = orderOf(state.facts, plan.sliceSize);
    state.whole.resize(state.pieces.size());
    state.head.resize(state.pieces.size());
    state.headSeen.resize(state.pieces.size());
    state.recovery = par2::AlignedBufferOf(state.recoveryCount * state.stride);
    std::memset(state.recovery.get(), 0, state.recoveryCount * state.stride);
    // A batch of BatchBytes, and factors of at most a few MiB where the slices are many and small.
    const std::size_t byFactors = std::max<std::size_t>(
        1, (std::size_t{2} << 20) / std::max<std::size_t>(state.recoveryCount, 1));
    state.slotsPerBatch = std::clamp<std::size_t>(
        std::min(BatchBytes / state.stride, byFactors), 1,
        static_cast<std::size_t>(std::max<std::int64_t>(plan.inputSlices, 1)));
    for (State::Batch& batch : state.batches) {
        batch.memory = par2::AlignedBufferOf(state.slotsPerBatch * state.stride);
        batch.slots.reserve(state.slotsPerBatch);
        batch.factors.resize(state.slotsPerBatch * state.recoveryCount);
    }
    state.workers = CoreCount();
    // If a thread cannot be started, the ones already running are told to quit and joined before
    // the error passes on, so no thread is left using a half-built builder.
    try {
        for (unsigned w = 0; w < state.workers; ++w)
            workers_.emplace_back([this] { work(); });
    } catch (...) {
        state.workers = static_cast<unsigned>(workers_.size());
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            state.quit = true;
        }
        state.started.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
        throw;
    }
}

// Quit is set under the mutex so that no waiting worker misses it. A worker in the middle of a
// batch leaves after its current task.
RecoveryBuilder::~RecoveryBuilder() {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->quit = true;
    }
    state_->started.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

// The batch is chosen under the lock, and then tasks are taken through the atomic counter without
// it. A worker counts itself through only after its last task; submit waits for that count, so
// every worker passes through every generation.
void RecoveryBuilder::work() {
    State& state = *state_;
    std::uint64_t seen = 0;
    for (;;) {
        std::unique_lock<std::mutex> lock(state.mutex);
        state.started.wait(lock, [&] { return state.quit || state.generation != seen; });
        if (state.quit)
            return;
        seen = state.generation;
        const State::Batch& batch = state.batches[state.computing];
        lock.unlock();
        for (std::size_t t; (t = state.nextTask.fetch_add(1)) < state.tasks.size();) {
            state.run(state.tasks[t], batch);
            // An abandoned builder's batch need not be finished, only left.
            if (state.quit.load(std::memory_order_relaxed))
                break;
        }
        lock.lock();
        if (++state.through == state.workers) {
            state.computing = -1;
            state.ended.notify_all();
        }
    }
}

// Returns the next slot for the caller to fill with sliceLength() bytes, and sliceFilled must
// follow before the next call, since only that advances the piece and offset. A 25-byte piece with
// sliceSize 10 is given as 10, 10 and 5 bytes, numbered 0, 1 and 2. Calling it after every piece
// has been given is not allowed.
char* RecoveryBuilder::nextSlice() {
    State& state = *state_;
    State::Batch& batch = state.batches[state.filling];
    const std::int64_t length = state.pieces[state.piece].length;
    state.given =
        static_cast<std::size_t>(std::min(state.plan.sliceSize, length - state.offsetInPiece));
    const std::size_t slot = batch.slots.size();
    batch.slots.push_back({state.piece, state.offsetInPiece / state.plan.sliceSize,
                           state.offsetInPiece, state.given});
    return reinterpret_cast<char*>(batch.memory.get() + slot * state.stride);
}

std::int64_t RecoveryBuilder::sliceLength() const {
    return static_cast<std::int64_t>(state_->given);
}

void RecoveryBuilder::sliceFilled() {
    State& state = *state_;
    State::Batch& batch = state.batches[state.filling];
    const std::size_t slot = batch.slots.size() - 1;
    const State::Slot& filled = batch.slots[slot];
    // The last slice of a piece is padded with zeros, in its slot, for the hashes and the field.
    std::memset(batch.memory.get() + slot * state.stride + filled.length, 0,
                state.sliceSize - filled.length);
    // The slot's factors come from its place in the ID order, not from the order in which the copy
    // delivers pieces.
    const auto place =
        static_cast<std::size_t>(state.facts[filled.piece].firstSlice + filled.number);
    factorsOf(state.order.constants[place], batch.factors.data() + slot * state.recoveryCount,
              state.recoveryCount);
    state.offsetInPiece += static_cast<std::int64_t>(filled.length);
    if (state.offsetInPiece == state.pieces[state.piece].length) {
        ++state.piece;
        state.offsetInPiece = 0;
    }
    // A full batch goes to the workers now; this call can block until they are through with the
    // batch before.
    if (batch.slots.size() == state.slotsPerBatch)
        submit();
}

// Must be called with the state's mutex held in `lock`.
void RecoveryBuilder::waitForBatch(std::unique_lock<std::mutex>& lock) {
    state_->ended.wait(lock, [&] { return state_->computing < 0; });
}

// Hands the batch filled to the workers, once they are through with the one before; the copy
// then fills that one.
void RecoveryBuilder::submit() {
    State& state = *state_;
    std::unique_lock<std::mutex> lock(state.mutex);
    waitForBatch(lock);
    const State::Batch& batch = state.batches[state.filling];
    state.tasks.clear();
    // The MD5s first: each is one worker's from start to end, while the columns share out.
    for (std::size_t s = 0; s < batch.slots.size();) {
        std::size_t end = s + 1;
        while (end < batch.slots.size() && batch.slots[end].piece == batch.slots[s].piece)
            ++end;
        state.tasks.push_back({State::Task::Whole, s, end});
        s = end;
    }
    for (std::size_t s = 0; s < batch.slots.size(); ++s)
        state.tasks.push_back({State::Task::Check, s, s + 1});
    // The Column tasks touch disjoint ranges of the recovery slices, so they can run in any order
    // and at the same time.
    for (std::size_t at = 0; at < state.sliceSize; at += state.column)
        state.tasks.push_back({State::Task::Column, at, at});
    state.nextTask = 0;
    state.through = 0;
    // `computing` and the new generation are set under the lock before the workers are woken, so a
    // worker never reads a stale batch index.
    state.computing = state.filling;
    ++state.generation;
    lock.unlock();
    state.started.notify_all();
    // The batch that now starts filling was computed by the previous submit, and the wait above
    // made sure that is finished, so its slots can be cleared.
    state.filling ^= 1;
    state.batches[state.filling].slots.clear();
}

// Sends any partly filled batch and waits until the workers are through. It must come before
// headsAsRead and write, which read what the workers computed.
void RecoveryBuilder::finish() {
    if (!state_->batches[state_->filling].slots.empty())
        submit();
    std::unique_lock<std::mutex> lock(state_->mutex);
    waitForBatch(lock);
}

bool RecoveryBuilder::headsAsRead() const {
    for (std::size_t i = 0; i < state_->pieces.size(); ++i)
        if (state_->headSeen[i] != state_->pieces[i].headHash)
            return false;
    // True only when every head the copy delivered hashed as it had been read beforehand, and
    // every piece was given in full.
    return state_->piece == state_->pieces.size();
}

RecoveryStatus RecoveryBuilder::write(const std::function<std::string(const std::string&)>& pathOf,
                                      platform::Permissions permissions, const StopRequest* stop,
                                      std::vector<WrittenRecoveryFile>& written) {
    const State& state = *state_;
    // Uses the slice checks, piece hashes and recovery bytes the workers filled in, so finish()
    // has to have returned first.
    return writeSetFiles(state.plan, state.facts, state.order, state.recovery.get(), state.stride,
                         pathOf, permissions, stop, written);
}

} // namespace engine
