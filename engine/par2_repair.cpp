#include "engine/par2_repair.h"

#include "engine/open_file.h"
#include "engine/par2_format.h"
#include "engine/par2_reading.h"
#include "platform/file_functions.h"
#include "platform/output_file.h"
#include "platform/path_parts.h"
#include "platform/recovery_math.h"

#include <algorithm>
#include <cstring>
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

// Each core takes its share of a slice's bytes: the multiply-adds of one slice into every
// rebuilt slice, stripe by stripe, so one lost piece is rebuilt as fast as many.
class StripedMultiplyAdd {
public:
    explicit StripedMultiplyAdd(std::size_t sliceSize) : sliceSize_(sliceSize) {
        const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
        // Stripes of whole 64-byte blocks, no fewer than 256 KiB each: smaller ones cost more in
        // waking the cores than they save.
        const std::size_t blocks = (sliceSize + 63) / 64;
        stripes_ = std::clamp<std::size_t>(blocks / 4096, 1, cores);
        stripeBlocks_ = (blocks + stripes_ - 1) / stripes_;
    }

    // to[k] ^= factors[k] * from for each k.
    void operator()(const std::vector<std::uint16_t>& factors, const unsigned char* from,
                    unsigned char* to, std::size_t stride) const {
        const auto stripe = [&](std::size_t s) {
            const std::size_t begin = s * stripeBlocks_ * 64;
            if (begin >= sliceSize_)
                return;
            const std::size_t bytes = std::min(sliceSize_ - begin, stripeBlocks_ * 64);
            for (std::size_t k = 0; k < factors.size(); ++k)
                if (factors[k] != 0)
                    platform::FieldMultiplyAdd(factors[k], from + begin, to + k * stride + begin,
                                               bytes);
        };
        if (stripes_ == 1)
            return stripe(0);
        std::vector<std::thread> others;
        for (std::size_t s = 1; s < stripes_; ++s)
            others.emplace_back(stripe, s);
        stripe(0);
        for (std::thread& other : others)
            other.join();
    }

private:
    std::size_t sliceSize_;
    std::size_t stripes_ = 1;
    std::size_t stripeBlocks_ = 0;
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

    void checkFiles(const StopRequest* stop, const Advance& advance);
    void chooseRecoverySlices();
    void countShortfall();
};

void SetRecovery::State::checkFiles(const StopRequest* stop, const Advance& advance) {
    const par2::AlignedBuffer buffer = par2::AlignedBufferOf(sliceSize);
    for (std::size_t f = 0; f < described.size(); ++f) {
        if (StopRequested(stop)) {
            report.outcome = RepairOutcome::RepairCancelled;
            return;
        }
        const auto& d = *described[f];
        good[f].assign(d.slices.size(), false);
        OpenFile file(platform::FileOpen(folder + d.file.name));
        const auto facts = file.valid() ? platform::FactsOf(file.get()) : std::nullopt;
        const std::int64_t have = facts ? facts->size : -1;
        platform::Md5 whole;
        for (std::uint64_t s = 0; s < d.slices.size(); ++s) {
            const std::int64_t end = static_cast<std::int64_t>(s * set.sliceSize) + lengthOf(f, s);
            bool ok = end <= have && readSlice(file.get(), f, s, buffer.get());
            if (ok) {
                whole.add(buffer.get(), static_cast<std::size_t>(lengthOf(f, s)));
                ok = platform::Md5Of(buffer.get(), sliceSize) == d.slices[s].md5;
            }
            good[f][s] = ok;
            if (!ok)
                missing.push_back({f, s});
            if (advance)
                advance(lengthOf(f, s));
        }
        files[f].broken =
            have != static_cast<std::int64_t>(d.file.length) || whole.finish() != d.file.hash;
        report.brokenFiles += files[f].broken;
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
    s.set = par2::ReadRecoverySet(par2::RecoveryFilesBeside(piece));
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

void SetRecovery::check(const StopRequest* stop, const Advance& advance) {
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
    s.checkFiles(stop, advance);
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
// c_i^e_j * input_i): each whole slice is read once and added into every lost one.
RepairOutcome SetRecovery::rebuild(const StopRequest* stop, const Advance& advance) {
    State& s = *state_;
    if (s.report.outcome != RepairOutcome::RepairDone)
        return s.report.outcome;
    if (s.rebuiltDone)
        return RepairOutcome::RepairDone;
    const std::size_t d = s.missing.size();
    s.stride = (s.sliceSize + 63) / 64 * 64;
    s.rebuilt = par2::AlignedBufferOf(d * s.stride);
    std::memset(s.rebuilt.get(), 0, d * s.stride);
    const par2::AlignedBuffer buffer = par2::AlignedBufferOf(s.sliceSize);
    const StripedMultiplyAdd multiplyAdd(s.sliceSize);
    std::vector<std::uint16_t> factors(d);
    for (std::size_t j = 0; j < d; ++j) {
        const par2::RecoverySliceAt& slice = s.set.recovery.at(s.chosen[j]);
        OpenFile file(platform::FileOpen(slice.path));
        if (!file.valid() || !ReadWholeAt(file.get(), buffer.get(),
                                          static_cast<std::int64_t>(s.sliceSize), slice.dataOffset))
            return RepairOutcome::RepairReadError;
        for (std::size_t k = 0; k < d; ++k)
            factors[k] = s.inverse[k][j];
        multiplyAdd(factors, buffer.get(), s.rebuilt.get(), s.stride);
    }
    std::vector<std::uint16_t> powers(d);
    for (std::size_t f = 0; f < s.files.size(); ++f) {
        if (StopRequested(stop))
            return RepairOutcome::RepairCancelled;
        OpenFile file(platform::FileOpen(s.folder + s.files[f].name));
        for (std::uint64_t i = 0; i < s.good[f].size(); ++i) {
            if (!s.good[f][i])
                continue;
            if (!s.readSlice(file.get(), f, i, buffer.get()))
                return RepairOutcome::RepairReadError;
            const std::uint16_t c = s.constants[s.firstSlice[f] + i];
            for (std::size_t j = 0; j < d; ++j)
                powers[j] = power(c, s.chosen[j]);
            for (std::size_t k = 0; k < d; ++k) {
                std::uint16_t factor = 0;
                for (std::size_t j = 0; j < d; ++j)
                    factor ^= platform::FieldMultiply(s.inverse[k][j], powers[j]);
                factors[k] = factor;
            }
            multiplyAdd(factors, buffer.get(), s.rebuilt.get(), s.stride);
            if (advance)
                advance(s.lengthOf(f, i));
        }
    }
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
                                 platform::FileHandle from) const {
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
        whole.add(data, length);
        if (!writeBytes(data, length))
            return StopRequested(stop) ? RepairOutcome::RepairCancelled
                                       : RepairOutcome::RepairWriteError;
        if (advance)
            advance(static_cast<std::int64_t>(length));
    }
    return whole.finish() == s.described[f]->file.hash ? RepairOutcome::RepairDone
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

RepairReport RepairSet(const std::string& piece, const StopRequest* stop, bool checkOnly) {
    SetRecovery recovery(piece);
    recovery.check(stop);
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
