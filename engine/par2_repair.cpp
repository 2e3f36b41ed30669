#include "engine/par2_repair.h"

#include "engine/open_file.h"
#include "engine/par2_format.h"
#include "engine/piece_naming.h"
#include "platform/file_functions.h"
#include "platform/path_parts.h"
#include "platform/recovery_math.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <vector>

namespace engine {
namespace {

using par2::Md5Digest;

// Bounds on what a PAR2 file may claim, beyond which it is not believed.
constexpr std::uint64_t LargestSlice = std::uint64_t{1} << 31;
constexpr std::uint64_t LargestDescriptionPacket = 1 << 20;
constexpr std::uint64_t LargestFile = std::uint64_t{1} << 50;

std::uint64_t little(const unsigned char* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

Md5Digest digestAt(const unsigned char* at) {
    Md5Digest digest;
    std::memcpy(digest.data(), at, digest.size());
    return digest;
}

struct RecoverySlice {
    std::string path;
    std::int64_t dataOffset = 0;
};

struct Description {
    par2::FileDescription file;
    std::vector<par2::SliceCheck> slices;
    bool described = false, checked = false;
};

// What the PAR2 files say, by recovery set: the first set whose main packet is found in the
// files, in the order of their names.
struct ParsedSet {
    std::optional<Md5Digest> setId;
    std::uint64_t sliceSize = 0;
    std::vector<Md5Digest> ids; // the recovery set's files, in their order
    std::map<Md5Digest, Description> files;
    std::map<std::uint32_t, RecoverySlice> recovery; // by exponent: the first whose hash holds
};

struct Packet {
    std::int64_t offset = 0;
    std::uint64_t length = 0;
    Md5Digest hash{}, setId{};
    std::string type;
};

// Reads every packet of `path` whose header is whole and whose hash holds. Damaged stretches are
// passed over four bytes at a time, as packets begin on four-byte boundaries.
void parseFile(const std::string& path, std::vector<std::pair<Packet, std::string>>& small,
               std::vector<std::pair<Packet, RecoverySlice>>& slices) {
    OpenFile file(platform::FileOpen(path));
    platform::FileFacts facts;
    if (!file.valid())
        return;
    const auto size = platform::FileSeek(file.get(), 0, platform::SeekOrigin::End);
    if (size < 0)
        return;
    (void)facts;
    std::vector<unsigned char> buffer(1 << 20);
    for (std::int64_t at = 0; at + static_cast<std::int64_t>(par2::HeaderSize) <= size;) {
        unsigned char head[par2::HeaderSize];
        if (!ReadWholeAt(file.get(), head, sizeof head, at))
            return;
        Packet packet;
        packet.offset = at;
        packet.length = little(head + 8, 8);
        const bool framed = std::memcmp(head, "PAR2\0PKT", 8) == 0 &&
                            packet.length >= par2::HeaderSize + 4 && packet.length % 4 == 0 &&
                            packet.length <= static_cast<std::uint64_t>(size - at);
        if (!framed) {
            at += 4;
            continue;
        }
        packet.hash = digestAt(head + 16);
        packet.setId = digestAt(head + 32);
        packet.type.assign(reinterpret_cast<const char*>(head + 48), 16);
        // The hash covers the set ID, the type and the body.
        platform::Md5 md5;
        md5.add(head + 32, 32);
        std::string body;
        const bool isRecovery = packet.type == std::string(par2::RecoveryType, 16);
        const std::uint64_t bodyLength = packet.length - par2::HeaderSize;
        if (!isRecovery && bodyLength > LargestDescriptionPacket) {
            at += 4;
            continue;
        }
        bool read = true;
        for (std::uint64_t done = 0; done < bodyLength && read;) {
            const auto now = static_cast<std::int64_t>(
                std::min<std::uint64_t>(buffer.size(), bodyLength - done));
            read = ReadWholeAt(file.get(), buffer.data(), now,
                               at + static_cast<std::int64_t>(par2::HeaderSize + done));
            md5.add(buffer.data(), static_cast<std::size_t>(now));
            if (!isRecovery)
                body.append(reinterpret_cast<const char*>(buffer.data()),
                            static_cast<std::size_t>(now));
            else if (done == 0)
                body.assign(reinterpret_cast<const char*>(buffer.data()), 4);
            done += static_cast<std::uint64_t>(now);
        }
        if (!read || md5.finish() != packet.hash) {
            at += 4;
            continue;
        }
        if (isRecovery)
            slices.push_back(
                {packet, {path, at + static_cast<std::int64_t>(par2::HeaderSize) + 4}});
        else
            small.push_back({packet, body});
        at += static_cast<std::int64_t>(packet.length);
    }
}

ParsedSet parseSet(const std::vector<std::string>& paths) {
    std::vector<std::pair<Packet, std::string>> small;
    std::vector<std::pair<Packet, RecoverySlice>> slices;
    for (const std::string& path : paths)
        parseFile(path, small, slices);
    ParsedSet set;
    const std::string mainType(par2::MainType, 16), descType(par2::FileDescriptionType, 16),
        checksType(par2::SliceChecksType, 16);
    for (const auto& [packet, body] : small) {
        if (packet.type != mainType || set.setId || body.size() < 12)
            continue;
        const auto* at = reinterpret_cast<const unsigned char*>(body.data());
        const std::uint64_t sliceSize = little(at, 8);
        const std::uint64_t count = little(at + 8, 4);
        // The set ID is the hash of the main packet's body.
        if (sliceSize == 0 || sliceSize % 4 != 0 || sliceSize > LargestSlice || count == 0 ||
            count > static_cast<std::uint64_t>(par2::MaxInputSlices) ||
            body.size() < 12 + 16 * count || (body.size() - 12) % 16 != 0 ||
            platform::Md5Of(body.data(), body.size()) != packet.setId)
            continue;
        set.setId = packet.setId;
        set.sliceSize = sliceSize;
        for (std::uint64_t i = 0; i < count; ++i)
            set.ids.push_back(digestAt(at + 12 + 16 * i));
    }
    if (!set.setId)
        return set;
    for (const Md5Digest& id : set.ids)
        set.files[id];
    for (const auto& [packet, body] : small) {
        if (packet.setId != *set.setId)
            continue;
        const auto* at = reinterpret_cast<const unsigned char*>(body.data());
        if (packet.type == descType && body.size() >= 56) {
            const auto found = set.files.find(digestAt(at));
            if (found == set.files.end() || found->second.described)
                continue;
            par2::FileDescription file;
            file.id = digestAt(at);
            file.hash = digestAt(at + 16);
            file.headHash = digestAt(at + 32);
            file.length = little(at + 48, 8);
            file.name = body.substr(56);
            file.name.erase(std::find(file.name.begin(), file.name.end(), '\0'), file.name.end());
            // Only a plain name beside the PAR2 files: never a path that leads elsewhere.
            if (file.length > LargestFile || file.name.empty() || file.name == "." ||
                file.name == ".." || file.name.find_first_of("/\\:") != std::string::npos)
                continue;
            found->second.file = file;
            found->second.described = true;
        }
    }
    for (const auto& [packet, body] : small) {
        if (packet.setId != *set.setId || packet.type != checksType || body.size() < 16)
            continue;
        const auto* at = reinterpret_cast<const unsigned char*>(body.data());
        const auto found = set.files.find(digestAt(at));
        if (found == set.files.end() || !found->second.described || found->second.checked)
            continue;
        const std::uint64_t count = (found->second.file.length + set.sliceSize - 1) / set.sliceSize;
        if (body.size() != 16 + 20 * count)
            continue;
        for (std::uint64_t i = 0; i < count; ++i)
            found->second.slices.push_back(
                {digestAt(at + 16 + 20 * i),
                 static_cast<std::uint32_t>(little(at + 32 + 20 * i, 4))});
        found->second.checked = true;
    }
    for (const auto& [packet, slice] : slices) {
        if (packet.setId != *set.setId || packet.length != par2::HeaderSize + 4 + set.sliceSize)
            continue;
        // The exponent was read into the slice's path-less head; read it again from the file.
        OpenFile file(platform::FileOpen(slice.path));
        unsigned char exponent[4];
        if (!file.valid() || !ReadWholeAt(file.get(), exponent, 4, slice.dataOffset - 4))
            continue;
        const auto e = static_cast<std::uint32_t>(little(exponent, 4));
        if (e < par2::MaxRecoverySlices)
            set.recovery.emplace(e, slice);
    }
    return set;
}

// The set's name: the piece's without ".3h<number>" (or another tool's ".<number>").
std::string setNameOf(const std::string& piece) {
    const std::string name = platform::NameOf(piece);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return name;
    std::string suffix = name.substr(dot + 1);
    if (suffix.starts_with("3h"))
        suffix = suffix.substr(2);
    if (!suffix.empty() && suffix.find_first_not_of("0123456789") == std::string::npos)
        return name.substr(0, dot);
    return name;
}

// `name` is one of the set's pieces (NAME.3h<number>) or volumes (NAME.<digits>).
bool isFileOfSet(const std::string& name, const std::string& setName) {
    return name != setName && setNameOf(name) == setName;
}

struct SliceAt {
    std::size_t file = 0; // in the set's order
    std::uint64_t index = 0;
};

} // namespace

RepairReport RepairSet(const std::string& piece, const StopRequest* stop, bool checkOnly) {
    RepairReport report;
    if (!platform::RecoveryMathAvailable()) {
        report.outcome = RepairOutcome::NoRecoveryFiles;
        return report;
    }
    const std::string folder = platform::FolderOf(piece);
    const std::string setName = setNameOf(piece);
    const auto names = platform::ListFolder(folder, [&](const std::string& name) {
        return name.starts_with(setName) && name.size() > 5 && name.ends_with(".par2");
    });
    std::vector<std::string> paths;
    if (names)
        for (const std::string& name : *names)
            paths.push_back(folder + name);
    std::sort(paths.begin(), paths.end());
    const ParsedSet set = parseSet(paths);
    const bool whole =
        set.setId && std::all_of(set.files.begin(), set.files.end(), [](const auto& f) {
            return f.second.described && f.second.checked;
        });
    if (!whole) {
        report.outcome = RepairOutcome::NoRecoveryFiles;
        return report;
    }
    const auto sliceSize = static_cast<std::size_t>(set.sliceSize);
    report.usableRecovery = static_cast<std::int64_t>(set.recovery.size());

    // Each file checked: whole by its hash, or slice by slice where it is not.
    std::vector<const Description*> files;
    for (const Md5Digest& id : set.ids)
        files.push_back(&set.files.at(id));
    std::vector<std::vector<bool>> good(files.size());
    std::vector<SliceAt> missing;
    std::vector<bool> broken(files.size(), false);
    const par2::AlignedBuffer buffer = par2::AlignedBufferOf(sliceSize);
    for (std::size_t f = 0; f < files.size(); ++f) {
        if (StopRequested(stop)) {
            report.outcome = RepairOutcome::RepairCancelled;
            return report;
        }
        const auto& d = *files[f];
        good[f].assign(d.slices.size(), false);
        OpenFile file(platform::FileOpen(folder + d.file.name));
        platform::FileFacts facts;
        const bool opened = file.valid() && platform::FactsOf(file.get()) &&
                            (facts = *platform::FactsOf(file.get()), true);
        const std::int64_t have = opened ? facts.size : -1;
        platform::Md5 whole;
        for (std::uint64_t s = 0; s < d.slices.size(); ++s) {
            const std::int64_t offset = static_cast<std::int64_t>(s * set.sliceSize);
            const std::int64_t want =
                std::min<std::int64_t>(static_cast<std::int64_t>(sliceSize),
                                       static_cast<std::int64_t>(d.file.length) - offset);
            bool ok = opened && offset + want <= have &&
                      ReadWholeAt(file.get(), buffer.get(), want, offset);
            if (ok) {
                whole.add(buffer.get(), static_cast<std::size_t>(want));
                std::memset(buffer.get() + want, 0, sliceSize - static_cast<std::size_t>(want));
                ok = platform::Md5Of(buffer.get(), sliceSize) == d.slices[s].md5;
            }
            good[f][s] = ok;
            if (!ok)
                missing.push_back({f, s});
        }
        broken[f] = !opened || have != static_cast<std::int64_t>(d.file.length) ||
                    whole.finish() != d.file.hash;
        report.brokenFiles += broken[f];
    }
    report.missingSlices = static_cast<std::int64_t>(missing.size());
    if (report.brokenFiles == 0) {
        report.outcome = RepairOutcome::NothingToRepair;
        return report;
    }
    if (missing.size() > set.recovery.size()) {
        report.outcome = RepairOutcome::NotEnough;
        return report;
    }
    if (checkOnly) {
        report.outcome = RepairOutcome::RepairDone;
        return report;
    }
    // Every input slice's constant, in the set's order.
    std::vector<std::size_t> firstSlice(files.size());
    std::size_t total = 0;
    for (std::size_t f = 0; f < files.size(); ++f) {
        firstSlice[f] = total;
        total += files[f]->slices.size();
    }
    const std::vector<std::uint16_t> constants =
        par2::InputConstants(static_cast<std::int64_t>(total));
    auto power = [](std::uint16_t base, std::uint32_t e) {
        std::uint16_t result = 1;
        for (; e != 0; e >>= 1, base = platform::FieldMultiply(base, base))
            if (e & 1)
                result = platform::FieldMultiply(result, base);
        return result;
    };
    const std::size_t d = missing.size();
    // Recovery slices chosen one by one, each kept only where its row is independent of those
    // kept so far: a pattern the first exponents leave singular is answered by later ones.
    std::vector<std::uint32_t> chosen;
    std::vector<std::vector<std::uint16_t>> rows;    // chosen rows, as they are
    std::vector<std::vector<std::uint16_t>> reduced; // echelon form, for the test
    std::vector<std::size_t> pivots;
    for (const auto& [exponent, slice] : set.recovery) {
        if (chosen.size() == d)
            break;
        std::vector<std::uint16_t> row(d);
        for (std::size_t k = 0; k < d; ++k)
            row[k] = power(constants[firstSlice[missing[k].file] + missing[k].index], exponent);
        std::vector<std::uint16_t> test = row;
        for (std::size_t r = 0; r < reduced.size(); ++r) {
            const std::uint16_t factor = test[pivots[r]];
            if (factor == 0)
                continue;
            for (std::size_t k = 0; k < d; ++k)
                test[k] ^= platform::FieldMultiply(factor, reduced[r][k]);
        }
        const auto pivot =
            std::find_if(test.begin(), test.end(), [](std::uint16_t v) { return v != 0; });
        if (pivot == test.end())
            continue;
        const std::uint16_t inverse = platform::FieldDivide(1, *pivot);
        for (auto& v : test)
            v = platform::FieldMultiply(v, inverse);
        pivots.push_back(static_cast<std::size_t>(pivot - test.begin()));
        reduced.push_back(test);
        rows.push_back(row);
        chosen.push_back(exponent);
    }
    if (chosen.size() < d) {
        report.outcome = RepairOutcome::NotEnough;
        return report;
    }
    // The inverse of the chosen rows, by Gauss-Jordan: the rows are independent.
    std::vector<std::vector<std::uint16_t>> a = rows, inv(d, std::vector<std::uint16_t>(d, 0));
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
    // Missing slice k = sum_j inv[k][j] * (recovery_j + sum over known i of c_i^e_j * input_i).
    const std::size_t stride = (sliceSize + 63) / 64 * 64;
    const par2::AlignedBuffer rebuilt = par2::AlignedBufferOf(d * stride);
    std::memset(rebuilt.get(), 0, d * stride);
    std::vector<std::uint16_t> factors(d);
    for (std::size_t j = 0; j < d; ++j) {
        const RecoverySlice& slice = set.recovery.at(chosen[j]);
        OpenFile file(platform::FileOpen(slice.path));
        if (!file.valid() || !ReadWholeAt(file.get(), buffer.get(),
                                          static_cast<std::int64_t>(sliceSize), slice.dataOffset)) {
            report.outcome = RepairOutcome::RepairReadError;
            return report;
        }
        for (std::size_t k = 0; k < d; ++k)
            platform::FieldMultiplyAdd(inv[k][j], buffer.get(), rebuilt.get() + k * stride,
                                       sliceSize);
    }
    for (std::size_t f = 0; f < files.size(); ++f) {
        if (StopRequested(stop)) {
            report.outcome = RepairOutcome::RepairCancelled;
            return report;
        }
        OpenFile file(platform::FileOpen(folder + files[f]->file.name));
        for (std::uint64_t s = 0; s < good[f].size(); ++s) {
            if (!good[f][s])
                continue;
            const std::int64_t offset = static_cast<std::int64_t>(s * set.sliceSize);
            const std::int64_t want =
                std::min<std::int64_t>(static_cast<std::int64_t>(sliceSize),
                                       static_cast<std::int64_t>(files[f]->file.length) - offset);
            if (!file.valid() || !ReadWholeAt(file.get(), buffer.get(), want, offset)) {
                report.outcome = RepairOutcome::RepairReadError;
                return report;
            }
            std::memset(buffer.get() + want, 0, sliceSize - static_cast<std::size_t>(want));
            const std::uint16_t c = constants[firstSlice[f] + s];
            for (std::size_t k = 0; k < d; ++k) {
                std::uint16_t factor = 0;
                for (std::size_t j = 0; j < d; ++j)
                    factor ^= platform::FieldMultiply(inv[k][j], power(c, chosen[j]));
                factors[k] = factor;
            }
            for (std::size_t k = 0; k < d; ++k)
                platform::FieldMultiplyAdd(factors[k], buffer.get(), rebuilt.get() + k * stride,
                                           sliceSize);
        }
    }
    // Each rebuilt slice must hash as described before any file is written.
    for (std::size_t k = 0; k < d; ++k)
        if (platform::Md5Of(rebuilt.get() + k * stride, sliceSize) !=
            files[missing[k].file]->slices[missing[k].index].md5) {
            report.outcome = RepairOutcome::NotEnough;
            return report;
        }
    // Only the set's own files are ever written, whatever the PAR2 files describe beside them.
    for (std::size_t f = 0; f < files.size(); ++f)
        if (broken[f] && !isFileOfSet(files[f]->file.name, setName)) {
            report.outcome = RepairOutcome::ForeignFile;
            report.foreignFile = files[f]->file.name;
            return report;
        }
    // Each broken file written anew beside its name, checked whole, then given the name.
    for (std::size_t f = 0; f < files.size(); ++f) {
        if (!broken[f])
            continue;
        const auto& desc = files[f]->file;
        const std::string target = folder + desc.name;
        const std::string draft = folder + "." + desc.name + ".rebuilt";
        OpenFile old(platform::FileOpen(target));
        OpenFile out(platform::CreateNewFile(draft, platform::Permissions{0644}));
        bool written = out.valid();
        platform::Md5 whole;
        for (std::uint64_t s = 0; s < good[f].size() && written; ++s) {
            const std::int64_t offset = static_cast<std::int64_t>(s * set.sliceSize);
            const std::int64_t want =
                std::min<std::int64_t>(static_cast<std::int64_t>(sliceSize),
                                       static_cast<std::int64_t>(desc.length) - offset);
            const unsigned char* data = buffer.get();
            if (good[f][s]) {
                written = old.valid() && ReadWholeAt(old.get(), buffer.get(), want, offset);
            } else {
                const auto k = static_cast<std::size_t>(
                    std::find_if(missing.begin(), missing.end(),
                                 [&](const SliceAt& m) { return m.file == f && m.index == s; }) -
                    missing.begin());
                data = rebuilt.get() + k * stride;
            }
            whole.add(data, static_cast<std::size_t>(want));
            for (std::int64_t done = 0; written && done < want;) {
                const std::int64_t n = platform::FileWrite(out.get(), data + done, want - done);
                written = n > 0;
                done += n;
            }
        }
        written = written && platform::FlushFile(out.get());
        written = out.close() && written && whole.finish() == desc.hash;
        old.close();
        if (!written || !platform::RenameFile(draft, target)) {
            platform::DeleteFile(draft);
            report.outcome = RepairOutcome::RepairWriteError;
            return report;
        }
    }
    report.outcome = RepairOutcome::RepairDone;
    return report;
}

} // namespace engine
