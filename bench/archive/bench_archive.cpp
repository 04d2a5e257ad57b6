// Reads 1,000 entries by name from a 7z (LZMA, one file per folder) and a
// zip (deflate) archive against the bare decoders (LzmaDec, zlib inflate)
// decoding the same compressed bytes from memory, and every entry of the
// game's own "game.dat" (all stored), and of a 7z holding the same files
// as they are (Copy), against a plain copy of the same bytes from memory, in
// alternating rounds; both sides check each entry's CRC-32
// (zlib's crc32) as the archives do; prints the best times and the min and
// median ratios, for the archive read from its file and for the same archive
// mounted from memory.
#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/io/SevenZipDatabase.h"
#include "basalt/src/common/lang/DString.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "bench/common/Compare.h"

#include <LzmaDec.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 1000;
constexpr int kRounds = 11;

std::string entryName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "data/e%04d.bin", i);
    return name;
}

// Text-like entries of 2 to 24 KiB that compress about 3:1.
void makeSources(const fs::path& dir)
{
    static const char* words[] = {"cube", "chain", "match", "bonus", "level", "score", "stone", "lift", "morph", "fire",
        "star", "board", "money", "shop"};
    std::mt19937 rng(12345);
    fs::create_directories(dir / "data");
    for (int i = 0; i < kEntries; i++) {
        size_t size = 2048 + rng() % (22 * 1024);
        std::string text;
        while (text.size() < size) {
            text += words[rng() % std::size(words)];
            text += (rng() % 7 == 0) ? char('0' + rng() % 10) : ' ';
        }
        text.resize(size);
        std::ofstream(dir / entryName(i), std::ios::binary) << text;
    }
}

std::vector<uint8_t> readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void ensureArchives(const fs::path& folder)
{
    if (fs::exists(folder / "bench.7z") && fs::exists(folder / "bench.zip")) {
        return;
    }
    fs::path src = folder / "bench-src";
    makeSources(src);
    std::string cd = "cd '" + src.string() + "' && ";
    if (std::system((cd + "7z a -bd -m0=LZMA -ms=off ../bench.7z data >/dev/null").c_str()) != 0
        || std::system((cd + "zip -q -r ../bench.zip data").c_str()) != 0) {
        std::fprintf(stderr, "could not make the archives (7z and zip are needed)\n");
        std::exit(1);
    }
}

struct Packed {
    std::string name;
    std::vector<uint8_t> props;  // LZMA only
    std::vector<uint8_t> data;
    size_t size;
    uint32_t crc;
};

// The check the archives make of every entry they read.
void checkCrc(const Packed& p, const std::vector<uint8_t>& out)
{
    if (uint32_t(crc32_z(crc32_z(0, nullptr, 0), out.data(), p.size)) != p.crc) {
        std::fprintf(stderr, "CRC mismatch\n");
        std::exit(1);
    }
}

// The 7z's LZMA streams, found through the database reader over memory.
std::vector<Packed> sevenZipStreams(const std::vector<uint8_t>& file)
{
    struct Input {
        SevenZipInStream record;
        const std::vector<uint8_t>* bytes;
        size_t pos;
    } in {{[](SevenZipInStream* s, const void** buf, size_t* size) {
               auto* m = static_cast<Input*>(s->owner);
               *size = std::min(*size, m->bytes->size() - m->pos);
               *buf = m->bytes->data() + m->pos;
               m->pos += *size;
               return 0;
           },
              [](SevenZipInStream* s, uint64_t pos) {
                  static_cast<Input*>(s->owner)->pos = static_cast<size_t>(pos);
                  return 0;
              },
              nullptr},
        &file, 0};
    in.record.owner = &in;
    SevenZipAllocator alloc = {[](size_t n) { return n ? std::malloc(n) : nullptr; }, [](void* p) { std::free(p); }};
    SevenZipDatabase db;
    if (db.open(&in.record, file.size(), &alloc) != 0) {
        std::fprintf(stderr, "bench.7z unreadable\n");
        std::exit(1);
    }
    std::vector<Packed> out;
    for (size_t i = 0; i < db.files.size(); i++) {
        int32_t f = db.fileToFolder[i];
        if (f < 0) {
            continue;
        }
        uint64_t pos = db.folderStreamPos(f, 0);
        uint64_t n = db.folderPackSizes(f)[0];
        out.push_back({db.files[i].name, db.folders[f].coders[0].properties,
            std::vector<uint8_t>(file.begin() + pos, file.begin() + pos + n), static_cast<size_t>(db.files[i].size),
            db.files[i].crc});
    }
    return out;
}

// game.dat's files in a 7z archive that holds each as it is (Copy, one
// folder a file), as game.dat may be; made again at every run, from the
// entries read out of game.dat.
void makeCopyArchive(const fs::path& folder, const std::vector<Packed>& entries)
{
    const fs::path src = folder / "game-src";
    fs::remove_all(src);
    fs::remove(folder / "game-copy.7z");
    for (const Packed& p : entries) {
        fs::create_directories((src / p.name).parent_path());
        std::ofstream(src / p.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(p.data.data()), p.data.size());
    }
    const std::string cd = "cd '" + src.string() + "' && ";
    if (std::system((cd + "7z a -bd -m0=Copy -mf=off -ms=off ../game-copy.7z * >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "could not make game-copy.7z (7z is needed)\n");
        std::exit(1);
    }
}

// The zip's entries of one method (8 deflate, 0 stored), found by walking
// its local headers.
std::vector<Packed> zipStreams(const std::vector<uint8_t>& file, size_t method)
{
    auto u16 = [&](size_t at) { return size_t(file[at]) | size_t(file[at + 1]) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<Packed> out;
    for (size_t at = 0; at + 30 <= file.size() && u32(at) == 0x04034B50;) {
        size_t packed = u32(at + 18), size = u32(at + 22);
        size_t data = at + 30 + u16(at + 26) + u16(at + 28);
        if (u16(at + 8) == method) {
            out.push_back({std::string(file.begin() + at + 30, file.begin() + at + 30 + u16(at + 26)), {},
                std::vector<uint8_t>(file.begin() + data, file.begin() + data + packed), size, uint32_t(u32(at + 14))});
        }
        at = data + packed;
    }
    return out;
}

void lzmaAll(const std::vector<Packed>& streams, std::vector<uint8_t>& out)
{
    ISzAlloc alloc = {[](void*, size_t n) { return std::malloc(n); }, [](void*, void* p) { std::free(p); }};
    for (const Packed& p : streams) {
        SizeT outLen = p.size, inLen = p.data.size();
        ELzmaStatus status;
        if (LzmaDecode(out.data(), &outLen, p.data.data(), &inLen, p.props.data(), unsigned(p.props.size()),
                LZMA_FINISH_END, &status, &alloc)
                != SZ_OK
            || outLen != p.size) {
            std::fprintf(stderr, "LzmaDecode failed\n");
            std::exit(1);
        }
        checkCrc(p, out);
    }
}

void inflateAll(const std::vector<Packed>& streams, std::vector<uint8_t>& out)
{
    for (const Packed& p : streams) {
        z_stream zs {};
        inflateInit2(&zs, -MAX_WBITS);
        zs.next_in = const_cast<Bytef*>(p.data.data());
        zs.avail_in = uInt(p.data.size());
        zs.next_out = out.data();
        zs.avail_out = uInt(p.size);
        int r = inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
        if (r != Z_STREAM_END || zs.total_out != p.size) {
            std::fprintf(stderr, "inflate failed\n");
            std::exit(1);
        }
        checkCrc(p, out);
    }
}

// The best way to the same bytes where nothing is compressed: a copy.
void copyAll(const std::vector<Packed>& streams, std::vector<uint8_t>& out)
{
    for (const Packed& p : streams) {
        std::memcpy(out.data(), p.data.data(), p.size);
        checkCrc(p, out);
    }
}

size_t readAll(const DRef<DArchive>& archive, const std::vector<DRef<DString>>& names)
{
    size_t bytes = 0;
    for (const DRef<DString>& name : names) {
        DRef<DInputStream> s = archive->openEntry(name);
        bytes += size_t(s->getDataLength());
    }
    return bytes;
}

// Rounds a side; 1 under callgrind (--callgrind), where one pass of each is
// enough and instruction counts are stable where times are not.
int gRounds = kRounds;

void report(const char* label, const char* file, const std::vector<Packed>& streams,
    void (*bare)(const std::vector<Packed>&, std::vector<uint8_t>&), const char* peer, int rounds, double roundSeconds)
{
    // The zip archive is mounted after the 7z reader's refusal, which logs a line.
    platform::DebugSink previous = platform::swapDebugSink([](std::u16string_view) {});
    DRef<DArchive> archive = openArchive(DString::fromNarrow(file), DString::fromNarrow(""));
    platform::swapDebugSink(previous);
    std::vector<DRef<DString>> names;
    size_t packed = 0, largest = 0;
    for (const Packed& p : streams) {
        names.push_back(DString::fromNarrow(p.name.c_str()));
        packed += p.data.size();
        largest = std::max(largest, p.size);
    }
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    std::vector<uint8_t> out(largest);
    const size_t bytes = readAll(archive, names);
    std::printf(
        "%s: %zu entries, %.1f MiB from %.1f MiB\n", label, streams.size(), bytes / 1048576.0, packed / 1048576.0);
    // One pass over every entry is a call; each round is one call a side.
    bench::print("read every entry", peer,
        bench::compare([&] { readAll(archive, names); }, [&] { bare(streams, out); }, rounds, roundSeconds));
    // The same archive mounted from memory: the readers' cost without the
    // file read that every entry takes.
    const std::vector<uint8_t> image = readFile(fs::path(platform::programFolder()) / file);
    DRef<DbyteArray> held = newRef<DbyteArray>(static_cast<int32_t>(image.size()));
    std::memcpy(held->bytes(), image.data(), image.size());
    previous = platform::swapDebugSink([](std::u16string_view) {});
    DRef<DArchive> inMemory = DArchive::load(newRef<DByteArrayInputStream>(held), DString::fromNarrow(""));
    platform::swapDebugSink(previous);
    bench::print("the same, archive in memory", peer,
        bench::compare([&] { readAll(inMemory, names); }, [&] { bare(streams, out); }, rounds, roundSeconds));
}

}  // namespace

// usage: bench_archive [--callgrind]
int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--callgrind") == 0) {
        gRounds = 1;
    }
    fs::path folder = platform::programFolder();
    ensureArchives(folder);
    std::vector<Packed> lzma = sevenZipStreams(readFile(folder / "bench.7z"));
    std::vector<Packed> deflate = zipStreams(readFile(folder / "bench.zip"), 8);
    // The archive the game ships, as this build made it.
    fs::copy_file(BENCH_GAMEDATA, folder / "game.dat", fs::copy_options::overwrite_existing);
    std::vector<Packed> stored = zipStreams(readFile(folder / "game.dat"), 0);
    makeCopyArchive(folder, stored);
    std::vector<Packed> copied = sevenZipStreams(readFile(folder / "game-copy.7z"));
    if (lzma.size() != kEntries || deflate.size() != kEntries || stored.empty() || copied.size() != stored.size()) {
        std::fprintf(stderr, "unexpected archives: %zu LZMA, %zu deflate, %zu stored and %zu copied entries\n",
            lzma.size(), deflate.size(), stored.size(), copied.size());
        return 1;
    }
    report("7z", "bench.7z", lzma, lzmaAll, "bare decoder", gRounds, 0);
    report("zip", "bench.zip", deflate, inflateAll, "bare decoder", gRounds, 0);
    // A pass over game.dat takes a fraction of a millisecond: a round makes
    // as many as fill 20 ms, and short rounds allow more of them.
    const bool timed = gRounds > 1;
    report("zip stored (game.dat)", "game.dat", stored, copyAll, "copy + crc32", timed ? 3 * gRounds : 1,
        timed ? 0.02 : 0);
    report("7z stored (game.dat's files, Copy)", "game-copy.7z", copied, copyAll, "copy + crc32",
        timed ? 3 * gRounds : 1, timed ? 0.02 : 0);
    return 0;
}
