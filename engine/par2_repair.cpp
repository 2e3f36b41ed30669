#include "engine/par2_repair.h"

#include "engine/cores.h"
#include "engine/open_file.h"
#include "engine/par2_format.h"
#include "engine/par2_naming.h"
#include "engine/par2_reading.h"
#include "engine/piece_naming.h"
#include "engine/set_digest.h"
#include "platform/file_functions.h"
#include "platform/output_file.h"
#include "platform/path_parts.h"
#include "platform/recovery_math.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace engine {
namespace {

using par2::Md5Digest;
using Row = std::vector<std::uint16_t>;

struct SliceAt {
    std::size_t file = 0; // in the set's order
    std::uint64_t index = 0;
};

std::uint16_t power(std::uint16_t base, std::uint32_t exponent) {
    std::uint16_t result = 1;
    for (; exponent != 0; exponent >>= 1, base = platform::FieldMultiply(base, base))
        if (exponent & 1)
            result = platform::FieldMultiply(result, base);
    return result;
}

// Reduces `row` by the echelon rows so far; false when nothing is left of it (it depends on
// them), else it joins them.
bool addIndependent(Row row, std::vector<Row>& echelon, std::vector<std::size_t>& pivots) {
    for (std::size_t r = 0; r < echelon.size(); ++r) {
        const std::uint16_t factor = row[pivots[r]];
        if (factor == 0)
            continue;
        for (std::size_t k = 0; k < row.size(); ++k)
            row[k] ^= platform::FieldMultiply(factor, echelon[r][k]);
    }
    const auto pivot = std::find_if(row.begin(), row.end(), [](std::uint16_t v) { return v; });
    if (pivot == row.end())
        return false;
    const std::uint16_t inverse = platform::FieldDivide(1, *pivot);
    for (auto& v : row)
        v = platform::FieldMultiply(v, inverse);
    pivots.push_back(static_cast<std::size_t>(pivot - row.begin()));
    echelon.push_back(std::move(row));
    return true;
}

// The inverse of independent rows, by Gauss-Jordan.
std::vector<Row> inverseOf(std::vector<Row> a) {
    const std::size_t d = a.size();
    std::vector<Row> inv(d, Row(d, 0));
    for (std::size_t i = 0; i < d; ++i)
        inv[i][i] = 1;
    for (std::size_t c = 0; c < d; ++c) {
        std::size_t p = c;
        while (a[p][c] == 0)
            ++p;
        std::swap(a[p], a[c]);
        std::swap(inv[p], inv[c]);
        const std::uint16_t scale = platform::FieldDivide(1, a[c][c]);
        for (std::size_t k = 0; k < d; ++k) {
            a[c][k] = platform::FieldMultiply(a[c][k], scale);
            inv[c][k] = platform::FieldMultiply(inv[c][k], scale);
        }
        for (std::size_t r = 0; r < d; ++r) {
            const std::uint16_t factor = a[r][c];
            if (r == c || factor == 0)
                continue;
            for (std::size_t k = 0; k < d; ++k) {
                a[r][k] ^= platform::FieldMultiply(factor, a[c][k]);
                inv[r][k] ^= platform::FieldMultiply(factor, inv[c][k]);
            }
        }
    }
    return inv;
}

// Runs `work(worker)` on `workers` threads of its own. Meanwhile this thread tells `advance` the
// bytes they count in `done` (so the caller hears of progress on its own thread) until all have
// ended.
void onCores(std::size_t workers, const std::function<void(std::size_t)>& work,
             std::atomic<std::int64_t>& done, const SetRecovery::Advance& advance) {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t running = workers;
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            work(w);
            const std::lock_guard<std::mutex> lock(mutex);
            --running;
            ended.notify_one();
        });
    std::int64_t told = 0;
    const auto tell = [&] {
        const std::int64_t now = done.load();
        if (advance && now != told)
            advance(now - told);
        told = now;
    };
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return running == 0; })) {
            lock.unlock();
            tell();
            lock.lock();
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    tell();
}

// The first failure of any worker, kept for the caller.
class FirstFailure {
public:
    void set(RepairOutcome outcome) {
        RepairOutcome none = RepairOutcome::RepairDone;
        outcome_.compare_exchange_strong(none, outcome);
    }
    bool failed() const { return outcome_.load() != RepairOutcome::RepairDone; }
    RepairOutcome outcome() const { return outcome_.load(); }

private:
    std::atomic<RepairOutcome> outcome_{RepairOutcome::RepairDone};
};

} // namespace

struct SetRecovery::State {
    std::string folder;
    std::string setName;
    par2::RecoverySet set;
    std::vector<const par2::DescribedFile*> described;
    std::vector<File> files;
    std::vector<std::vector<bool>> good; // by file, by slice
    std::vector<SliceAt> missing;
    RepairReport report;
    std::size_t sliceSize = 0;
    std::vector<std::uint16_t> constants; // every input slice's, in the set's order
    std::vector<std::size_t> firstSlice;  // each file's first input slice
    // The recovery slices chosen (independent rows) and the inverse of their rows.
    std::vector<std::uint32_t> chosen;
    std::vector<Row> inverse;
    std::size_t stride = 0;
    par2::AlignedBuffer rebuilt; // the lost slices, `stride` apart
    bool checked = false;
    bool rebuiltDone = false;

    std::int64_t lengthOf(std::size_t f, std::uint64_t s) const {
        const auto offset = static_cast<std::int64_t>(s * set.sliceSize);
        return std::min<std::int64_t>(static_cast<std::int64_t>(sliceSize),
                                      static_cast<std::int64_t>(described[f]->file.length) -
                                          offset);
    }
    // Reads slice `s` of the open file `f` into `buffer`, padded with zeros to a whole slice.
    bool readSlice(platform::FileHandle file, std::size_t f, std::uint64_t s,
                   unsigned char* buffer) const {
        const std::int64_t want = lengthOf(f, s);
        if (file == platform::InvalidHandle ||
            !ReadWholeAt(file, buffer, want, static_cast<std::int64_t>(s * set.sliceSize)))
            return false;
        std::memset(buffer + want, 0, sliceSize - static_cast<std::size_t>(want));
        return true;
    }

    void checkFiles(const StopRequest* stop, const Advance& advance, const VouchedFiles& vouched);
    void chooseRecoverySlices();
    void countShortfall();
};

// Each core takes the next file to check. A file is whole when it has its length and every
// slice hashes as described.
void SetRecovery::State::checkFiles(const StopRequest* stop, const Advance& advance,
                                    const VouchedFiles& vouched) {
    const bool byRecord = set.setId && *set.setId == vouched.setId;
    for (std::size_t f = 0; f < described.size(); ++f)
        good[f].assign(described[f]->slices.size(), false);
    std::atomic<std::size_t> next{0};
    std::atomic<std::int64_t> done{0};
    FirstFailure failure;
    const auto checkNext = [&](std::size_t) {
        const par2::AlignedBuffer buffer = par2::AlignedBufferOf(sliceSize);
        for (std::size_t f; !failure.failed() && (f = next++) < described.size();) {
            const auto& d = *described[f];
            OpenFile file(platform::FileOpen(folder + d.file.name));
            const auto facts = file.valid() ? platform::FactsOf(file.get()) : std::nullopt;
            const std::int64_t have = facts ? facts->size : -1;
            bool whole = have == static_cast<std::int64_t>(d.file.length);
            if (const auto line = vouched.hashes.find(d.file.name);
                whole && byRecord && line != vouched.hashes.end() &&
                HashOfFileStart(file.get(), have, stop) == line->second) {
                good[f].assign(d.slices.size(), true);
                done += have;
                continue;
            }
            for (std::uint64_t s = 0; s < d.slices.size(); ++s) {
                if (StopRequested(stop))
                    return failure.set(RepairOutcome::RepairCancelled);
                const std::int64_t end =
                    static_cast<std::int64_t>(s * set.sliceSize) + lengthOf(f, s);
                good[f][s] = end <= have && readSlice(file.get(), f, s, buffer.get()) &&
                             platform::Md5Of(buffer.get(), sliceSize) == d.slices[s].md5;
                whole = whole && good[f][s];
                done += lengthOf(f, s);
            }
            files[f].broken = !whole;
        }
    };
    onCores(std::min(std::size_t{CoreCount()}, described.size()), checkNext, done, advance);
    if (failure.failed()) {
        report.outcome = failure.outcome();
        return;
    }
    for (std::size_t f = 0; f < described.size(); ++f) {
        report.brokenFiles += files[f].broken;
        for (std::uint64_t s = 0; s < good[f].size(); ++s)
            if (!good[f][s])
                missing.push_back({f, s});
    }
    report.missingSlices = static_cast<std::int64_t>(missing.size());
}

// Recovery slices taken one by one, each kept only where its row is independent of those kept
// so far: a pattern the first exponents leave singular is answered by later ones.
void SetRecovery::State::chooseRecoverySlices() {
    const std::size_t d = missing.size();
    std::vector<Row> rows, echelon;
    std::vector<std::size_t> pivots;
    for (const auto& [exponent, slice] : set.recovery) {
        if (chosen.size() == d)
            break;
        Row row(d);
        for (std::size_t k = 0; k < d; ++k)
            row[k] = power(constants[firstSlice[missing[k].file] + missing[k].index], exponent);
        if (!addIndependent(row, echelon, pivots))
            continue;
        rows.push_back(std::move(row));
        chosen.push_back(exponent);
    }
    if (chosen.size() == d)
        inverse = inverseOf(std::move(rows));
}

// How many broken files would have to be whole again: the most damaged first.
void SetRecovery::State::countShortfall() {
    std::vector<std::int64_t> lost(files.size(), 0);
    for (const SliceAt& slice : missing)
        ++lost[slice.file];
    std::sort(lost.begin(), lost.end(), std::greater<>());
    auto left = static_cast<std::int64_t>(missing.size());
    // What the recovery slices can rebuild: as many as were found independent, where there were
    // enough to look.
    const auto capacity = static_cast<std::int64_t>(
        missing.size() <= set.recovery.size() ? chosen.size() : set.recovery.size());
    for (std::size_t i = 0; i < lost.size() && left > capacity; ++i) {
        left -= lost[i];
        ++report.filesShort;
    }
    report.filesShort = std::max<std::int64_t>(1, report.filesShort);
}

SetRecovery::SetRecovery(const std::string& piece) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.report.outcome = RepairOutcome::NoRecoveryFiles;
    if (!platform::RecoveryMathAvailable())
        return;
    s.folder = platform::FolderOf(piece);
    s.setName = par2::SetNameOf(piece);
    s.set = par2::ReadRecoverySet(par2::RecoveryFilesBeside(piece), platform::NameOf(piece));
    if (!s.set.whole())
        return;
    s.sliceSize = static_cast<std::size_t>(s.set.sliceSize);
    s.report.usableRecovery = static_cast<std::int64_t>(s.set.recovery.size());
    for (const Md5Digest& id : s.set.ids) {
        const par2::DescribedFile& d = s.set.files.at(id);
        s.described.push_back(&d);
        s.files.push_back({d.file.name, static_cast<std::int64_t>(d.file.length), false});
    }
    s.good.resize(s.files.size());
}

void SetRecovery::check(const StopRequest* stop, const Advance& advance,
                        const VouchedFiles& vouched) {
    State& s = *state_;
    if (s.described.empty() || s.checked)
        return;
    s.checked = true;
    std::size_t total = 0;
    for (const par2::DescribedFile* d : s.described) {
        s.firstSlice.push_back(total);
        total += d->slices.size();
    }
    s.report.outcome = RepairOutcome::RepairDone;
    s.checkFiles(stop, advance, vouched);
    if (s.report.outcome != RepairOutcome::RepairDone)
        return;
    if (s.report.brokenFiles == 0) {
        s.report.outcome = RepairOutcome::NothingToRepair;
        return;
    }
    if (s.missing.size() <= s.set.recovery.size()) {
        s.constants = par2::InputConstants(static_cast<std::int64_t>(total));
        s.chooseRecoverySlices();
    }
    if (s.chosen.size() < s.missing.size()) {
        // Enough slices that depend on each other (the code is not MDS) are as good as fewer.
        if (s.missing.size() <= s.set.recovery.size())
            s.report.usableRecovery = static_cast<std::int64_t>(s.chosen.size());
        s.report.outcome = RepairOutcome::NotEnough;
        s.countShortfall();
    }
}

SetRecovery::~SetRecovery() = default;

const RepairReport& SetRecovery::report() const {
    return state_->report;
}

const std::vector<SetRecovery::File>& SetRecovery::files() const {
    return state_->files;
}

// Lost slice k = sum over j of inverse[k][j] * (recovery_j + sum over whole slices i of
// c_i^e_j * input_i). Two ways to the same bytes: each whole slice added into every lost one
// with its factors folded through the inverse (d^2 field products per slice), or into one sum
// per recovery slice (d products per slice), the sums then combined through the inverse (d^2
// multiply-adds of whole slices, once). The second wins where slices are small and many.
//
// Each core takes a stripe of every slice's bytes and reads only that stripe of each, so one
// lost piece is rebuilt as fast as many. A file is opened once, for all of them (an open locks
// it): the files come in batches, each opened before the cores go through it.
RepairOutcome SetRecovery::rebuild(const StopRequest* stop, const Advance& advance) {
    State& s = *state_;
    if (s.report.outcome != RepairOutcome::RepairDone)
        return s.report.outcome;
    if (s.rebuiltDone)
        return RepairOutcome::RepairDone;
    const std::size_t d = s.missing.size();
    std::size_t wholeSlices = 0;
    for (const auto& slices : s.good)
        wholeSlices += static_cast<std::size_t>(std::count(slices.begin(), slices.end(), true));
    // A field product costs about as much as a multiply-add of 20 bytes.
    const bool bySums = s.sliceSize < 20 * wholeSlices;
    s.stride = par2::SliceStride(s.sliceSize);
    s.rebuilt = par2::AlignedBufferOf(d * s.stride);
    std::memset(s.rebuilt.get(), 0, d * s.stride);
    par2::AlignedBuffer sums;
    if (bySums) {
        sums = par2::AlignedBufferOf(d * s.stride);
        std::memset(sums.get(), 0, d * s.stride);
    }
    unsigned char* const rows = bySums ? sums.get() : s.rebuilt.get();
    // Stripes of whole 64-byte blocks, 64 KiB at least: smaller reads cost more than they share.
    const std::size_t blocks = s.stride / 64;
    const std::size_t workers = std::clamp<std::size_t>(blocks / 1024, 1, std::size_t{CoreCount()});
    const std::size_t stripeBlocks = (blocks + workers - 1) / workers;
    std::atomic<std::int64_t> done{0};
    FirstFailure failure;
    struct Stripe {
        std::size_t worker, begin, bytes;
        unsigned char* buffer;
    };
    // rows[k] ^= factors[k] * from, over the stripe.
    const auto addInto = [&](const Stripe& stripe, const std::vector<std::uint16_t>& factors,
                             const unsigned char* from, unsigned char* into) {
        for (std::size_t k = 0; k < factors.size(); ++k)
            platform::FieldMultiplyAdd(factors[k], from, into + k * s.stride + stripe.begin,
                                       stripe.bytes);
    };
    // Runs `add` on every core, each with its stripe.
    const auto onStripes = [&](const std::function<void(const Stripe&)>& add) {
        onCores(
            workers,
            [&](std::size_t w) {
                const std::size_t begin = w * stripeBlocks * 64;
                if (begin >= s.sliceSize)
                    return;
                const std::size_t bytes = std::min(s.sliceSize - begin, stripeBlocks * 64);
                const par2::AlignedBuffer buffer = par2::AlignedBufferOf(bytes);
                add({w, begin, bytes, buffer.get()});
            },
            done, advance);
    };

    std::map<std::string, OpenFile> recoveryFiles;
    for (const std::uint32_t exponent : s.chosen) {
        const std::string& path = s.set.recovery.at(exponent).path;
        if (!recoveryFiles.count(path) &&
            !recoveryFiles.emplace(path, OpenFile(platform::FileOpen(path))).first->second.valid())
            return RepairOutcome::RepairReadError;
    }
    onStripes([&](const Stripe& stripe) {
        std::vector<std::uint16_t> factors(d);
        for (std::size_t j = 0; j < d; ++j) {
            const par2::RecoverySliceAt& slice = s.set.recovery.at(s.chosen[j]);
            if (!ReadWholeAt(recoveryFiles.at(slice.path).get(), stripe.buffer,
                             static_cast<std::int64_t>(stripe.bytes),
                             slice.dataOffset + static_cast<std::int64_t>(stripe.begin)))
                return failure.set(RepairOutcome::RepairReadError);
            for (std::size_t k = 0; k < d; ++k)
                factors[k] = bySums ? k == j : s.inverse[k][j];
            addInto(stripe, factors, stripe.buffer, rows);
        }
    });
    recoveryFiles.clear();

    constexpr std::size_t Batch = 32;
    std::vector<OpenFile> batch;
    for (std::size_t first = 0; first < s.files.size() && !failure.failed(); first += Batch) {
        if (StopRequested(stop))
            return RepairOutcome::RepairCancelled;
        const std::size_t end = std::min(s.files.size(), first + Batch);
        batch.clear();
        for (std::size_t f = first; f < end; ++f)
            batch.emplace_back(platform::FileOpen(s.folder + s.files[f].name));
        onStripes([&](const Stripe& stripe) {
            std::vector<std::uint16_t> factors(d), powers(d);
            for (std::size_t f = first; f < end; ++f)
                for (std::uint64_t i = 0; i < s.good[f].size(); ++i) {
                    if (!s.good[f][i])
                        continue;
                    if (failure.failed() || StopRequested(stop))
                        return failure.set(RepairOutcome::RepairCancelled);
                    // The stripe as it lies in the slice padded with zeros.
                    const auto at = static_cast<std::int64_t>(i * s.set.sliceSize + stripe.begin);
                    const std::int64_t length = s.lengthOf(f, i);
                    const std::int64_t have =
                        std::clamp<std::int64_t>(length - static_cast<std::int64_t>(stripe.begin),
                                                 0, static_cast<std::int64_t>(stripe.bytes));
                    const OpenFile& file = batch[f - first];
                    if (!file.valid() ||
                        (have > 0 && !ReadWholeAt(file.get(), stripe.buffer, have, at)))
                        return failure.set(RepairOutcome::RepairReadError);
                    std::memset(stripe.buffer + have, 0,
                                stripe.bytes - static_cast<std::size_t>(have));
                    const std::uint16_t c = s.constants[s.firstSlice[f] + i];
                    for (std::size_t j = 0; j < d; ++j)
                        powers[j] = power(c, s.chosen[j]);
                    if (!bySums)
                        for (std::size_t k = 0; k < d; ++k) {
                            std::uint16_t factor = 0;
                            for (std::size_t j = 0; j < d; ++j)
                                factor ^= platform::FieldMultiply(s.inverse[k][j], powers[j]);
                            factors[k] = factor;
                        }
                    addInto(stripe, bySums ? powers : factors, stripe.buffer, rows);
                    if (stripe.worker == 0)
                        done += length;
                }
        });
    }
    batch.clear();
    if (bySums && !failure.failed())
        onStripes([&](const Stripe& stripe) {
            std::vector<std::uint16_t> factors(d);
            for (std::size_t j = 0; j < d; ++j) {
                for (std::size_t k = 0; k < d; ++k)
                    factors[k] = s.inverse[k][j];
                addInto(stripe, factors, sums.get() + j * s.stride + stripe.begin, s.rebuilt.get());
            }
        });
    if (failure.failed())
        return failure.outcome();
    // A slice read again may differ from the one checked: the result is believed only when it
    // hashes as described.
    for (std::size_t k = 0; k < d; ++k) {
        const SliceAt& at = s.missing[k];
        if (platform::Md5Of(s.rebuilt.get() + k * s.stride, s.sliceSize) !=
            s.described[at.file]->slices[at.index].md5)
            return RepairOutcome::RepairReadError;
    }
    s.rebuiltDone = true;
    return RepairOutcome::RepairDone;
}

RepairOutcome SetRecovery::write(std::size_t f,
                                 const std::function<bool(const void*, std::size_t)>& writeBytes,
                                 const StopRequest* stop, const Advance& advance,
                                 platform::FileHandle from, bool hashed) const {
    const State& s = *state_;
    if (!s.rebuiltDone && s.files[f].broken)
        return RepairOutcome::RepairReadError;
    const par2::AlignedBuffer buffer = par2::AlignedBufferOf(s.sliceSize);
    const OpenFile own(from == platform::InvalidHandle
                           ? platform::FileOpen(s.folder + s.files[f].name)
                           : platform::InvalidHandle);
    const platform::FileHandle file = from == platform::InvalidHandle ? own.get() : from;
    platform::Md5 whole;
    std::size_t k = 0; // the next lost slice of the set, in the order they were found
    while (k < s.missing.size() && s.missing[k].file < f)
        ++k;
    for (std::uint64_t i = 0; i < s.good[f].size(); ++i) {
        if (StopRequested(stop))
            return RepairOutcome::RepairCancelled;
        const unsigned char* data = buffer.get();
        if (s.good[f][i]) {
            if (!s.readSlice(file, f, i, buffer.get()))
                return RepairOutcome::RepairReadError;
        } else {
            data = s.rebuilt.get() + k++ * s.stride;
        }
        const auto length = static_cast<std::size_t>(s.lengthOf(f, i));
        if (!hashed)
            whole.add(data, length);
        if (!writeBytes(data, length))
            return StopRequested(stop) ? RepairOutcome::RepairCancelled
                                       : RepairOutcome::RepairWriteError;
        if (advance)
            advance(static_cast<std::int64_t>(length));
    }
    return hashed || whole.finish() == s.described[f]->file.hash ? RepairOutcome::RepairDone
                                                                 : RepairOutcome::RepairReadError;
}

namespace {

// Writes file `f` anew at its name as the join writes its output: into a file of its own that
// takes the name only when it is complete and hashes as described.
RepairOutcome replaceFile(const SetRecovery& recovery, std::size_t f, const std::string& target,
                          const StopRequest* stop) {
    // A device or a pipe at a piece's name is no piece to replace, nor to wait on for a reader.
    if (const auto facts = platform::FactsOf(target);
        (facts && facts->kind != platform::FileKind::Regular) ||
        platform::OutputWritesInPlace(target))
        return RepairOutcome::RepairWriteError;
    platform::OutputFile output;
    if (!output.open(target, StopCheckOf(stop)) || output.writesInPlace())
        return RepairOutcome::RepairWriteError;
    const RepairOutcome written = recovery.write(
        f,
        [&](const void* data, std::size_t size) {
            const auto* at = static_cast<const unsigned char*>(data);
            for (std::size_t done = 0; done < size;) {
                const std::int64_t n = platform::FileWrite(output.handle(), at + done,
                                                           static_cast<std::int64_t>(size - done));
                if (n <= 0)
                    return false;
                done += static_cast<std::size_t>(n);
            }
            return true;
        },
        stop, {}, output.replaced());
    if (written != RepairOutcome::RepairDone)
        return written;
    return output.commit() ? RepairOutcome::RepairDone : RepairOutcome::RepairWriteError;
}

} // namespace

VouchedFiles VouchedByRecord(const std::string& piece) {
    VouchedFiles vouched;
    const std::string source = platform::FolderOf(piece) + par2::SetNameOf(piece);
    const std::string setName = platform::NameOf(source);
    const auto record = ReadRecord(RecordPathOf(source), setName);
    const std::string index = RecoveryPathOf(source, RecoveryIndexPart);
    if (!record)
        return vouched;
    const auto listed = std::find_if(
        record->recoveryFiles.begin(), record->recoveryFiles.end(),
        [&](const RecordedFile& file) { return file.name == platform::NameOf(index); });
    const auto facts = platform::FactsOf(index);
    OpenFile file(platform::FileOpen(index));
    if (listed == record->recoveryFiles.end() || !facts || !file.valid() ||
        HashOfFileStart(file.get(), facts->size) != listed->hash)
        return vouched;
    file.close();
    const par2::RecoverySet indexed = par2::ReadRecoverySet({index});
    if (!indexed.setId)
        return vouched;
    vouched.setId = *indexed.setId;
    for (std::size_t i = 0; i < record->pieces.size(); ++i)
        vouched.hashes.emplace(platform::NameOf(PiecePath(source, static_cast<std::int64_t>(i))),
                               record->pieces[i]);
    return vouched;
}

RepairReport RepairSet(const std::string& piece, const StopRequest* stop, bool checkOnly) {
    SetRecovery recovery(piece);
    recovery.check(stop, {}, VouchedByRecord(piece));
    RepairReport report = recovery.report();
    if (report.outcome != RepairOutcome::RepairDone || checkOnly)
        return report;
    // Only the set's own files are ever written, whatever the PAR2 files describe beside them.
    const std::string setName = par2::SetNameOf(piece);
    for (const SetRecovery::File& file : recovery.files())
        if (file.broken && !par2::IsFileOfSet(file.name, setName)) {
            report.outcome = RepairOutcome::ForeignFile;
            report.foreignFile = file.name;
            return report;
        }
    if ((report.outcome = recovery.rebuild(stop)) != RepairOutcome::RepairDone)
        return report;
    const std::string folder = platform::FolderOf(piece);
    for (std::size_t f = 0; f < recovery.files().size(); ++f)
        if (recovery.files()[f].broken &&
            (report.outcome = replaceFile(recovery, f, folder + recovery.files()[f].name, stop)) !=
                RepairOutcome::RepairDone)
            return report;
    return report;
}

} // namespace engine
