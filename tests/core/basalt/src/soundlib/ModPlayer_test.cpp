#include "basalt/src/soundlib/ModPlayer.h"
#include "support/ModFixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

using testsupport::ModFixture;

namespace {

const uint8_t DEFAULT_PANS[32] = {64, 192, 192, 64, 64, 192, 192, 64, 64, 192, 192, 64, 64, 192, 192, 64, 64, 192, 192,
    64, 64, 192, 192, 64, 64, 192, 192, 64, 64, 192, 192, 64};

struct Played {
    std::vector<uint8_t> bytes;
    ModPlayer player;
};

// Mono 16-bit frames of a module played once at 44100 Hz.
std::vector<int16_t> render(const ModFixture& mod, int frames, int loops = 1, int* got = nullptr)
{
    const std::vector<uint8_t> bytes = mod.bytes();
    ModPlayer p;
    EXPECT_TRUE(p.init(bytes.data(), bytes.size(), 44100, false, true, DEFAULT_PANS));
    p.loopCount = loops;
    std::vector<int16_t> out(static_cast<size_t>(frames), 0);
    const int n = p.render(out.data(), frames);
    if (got) {
        *got = n;
    }
    return out;
}

// A ramp sample: byte i holds i, so a mono frame at volume 1 shows the
// position's whole byte.
ModFixture::Sample ramp()
{
    ModFixture::Sample s;
    for (int i = 0; i < 128; ++i) {
        s.data.push_back(static_cast<int8_t>(i));
    }
    s.volume = 1;
    s.repeatLengthWords = 64;
    return s;
}

// Bytes advanced over frames [from, to) of a ramp played at volume 1.
int advanced(const std::vector<int16_t>& out, int from, int to)
{
    int sum = 0;
    for (int f = from; f < to; ++f) {
        sum += (out[f + 1] - out[f] + 128) % 128;
    }
    return sum;
}

}  // namespace

TEST(ModPlayer, SignaturesGiveChannelCounts)
{
    const struct {
        const char* sig;
        int channels;
    } cases[] = {{"M.K.", 4}, {"M!K!", 4}, {"6CHN", 6}, {"8CHN", 8}, {"16CH", 16}, {"32CH", 32}, {"FLT4", 0},
        {"CD81", 0}, {"XCHN", 0}, {"33CH", 33}};
    for (const auto& c : cases) {
        EXPECT_EQ(ModPlayer::channelsOfSignature(reinterpret_cast<const uint8_t*>(c.sig)), c.channels) << c.sig;
    }
}

TEST(ModPlayer, RefusesWhatItCannotPlay)
{
    ModFixture ok;
    std::vector<uint8_t> good = ok.bytes();
    EXPECT_TRUE(ModPlayer::isPlayable(good.data(), good.size()));
    EXPECT_FALSE(ModPlayer::isPlayable(good.data(), 1083));

    ModFixture many("33CH", 33);
    std::vector<uint8_t> tooMany = many.bytes();
    EXPECT_FALSE(ModPlayer::isPlayable(tooMany.data(), tooMany.size()));
    ModFixture none("0CHN", 0);
    std::vector<uint8_t> noChannels = none.bytes();
    EXPECT_FALSE(ModPlayer::isPlayable(noChannels.data(), noChannels.size()));

    ModFixture empty;
    empty.songLength = 0;
    std::vector<uint8_t> noSong = empty.bytes();
    EXPECT_FALSE(ModPlayer::isPlayable(noSong.data(), noSong.size()));

    ModPlayer p;
    EXPECT_FALSE(p.init(good.data(), good.size(), 0, true, true, DEFAULT_PANS));
}

TEST(ModPlayer, OneShotSquareAtPeriod428)
{
    ModFixture mod;
    ModFixture::Sample square;
    square.data.assign(32, 100);
    square.data.resize(64, -100);
    mod.samples.push_back(square);
    mod.at(0, 0, 0, {1, 428});
    const std::vector<int16_t> out = render(mod, 400);
    // Step 776 (20.12) over 64 bytes: 338 frames, the edge after 169.
    for (int f = 0; f < 400; ++f) {
        const int want = f < 169 ? 6400 : f < 338 ? -6400 : 0;
        ASSERT_EQ(out[f], want) << "frame " << f;
    }
}

TEST(ModPlayer, ArpeggioStepsChangePerTick)
{
    ModFixture mod;
    mod.samples.push_back(ramp());
    mod.at(0, 0, 0, {1, 428, 0, 0x47});
    const std::vector<int16_t> out = render(mod, 6 * 883 + 2);
    // Periods 428, 339 and 285 give steps 776, 980 and 1166: bytes per 883-frame tick.
    const int perTick[3] = {776 * 883 / 4096, 980 * 883 / 4096, 1166 * 883 / 4096};
    for (int t = 0; t < 6; ++t) {
        EXPECT_NEAR(advanced(out, t * 883, (t + 1) * 883), perTick[t % 3], 1) << "tick " << t;
    }
}

TEST(ModPlayer, RowTimingFollowsSpeedAndTempo)
{
    const struct {
        int param;
        int rowFrames;
    } cases[] = {
        {0x00, 5299},  // nothing changes: 6 ticks of 883 frames and one
        {0x7D, 5299},  // 125 is 50 ticks per second
        {0x96, 6 * 736 + 1},  // 60 ticks per second
        {0x03, 3 * 883 + 1}, {0x20, 32 * 883 + 1},  // 0x20 is still a speed
    };
    for (const auto& c : cases) {
        ModFixture mod;
        mod.flat(50, 64);
        mod.at(0, 0, 0, {1, 428, 15, c.param}).at(0, 1, 0, {1, 214});
        const std::vector<int16_t> out = render(mod, c.rowFrames + 2);
        // The second note (period 214, twice as fast) restarts the sample:
        // before it the first one has already ended.
        EXPECT_EQ(out[c.rowFrames - 1], 0) << std::hex << c.param;
        EXPECT_EQ(out[c.rowFrames], 64 * 50) << std::hex << c.param;
    }
}

// An empty module played once: 64 rows at 22050 Hz, 441 frames per tick
// (2653 a row at speed 6) until F96 sets 60 ticks per second, 367 frames per
// tick (2209 a row) from the first tick of the row that sets it.
TEST(ModPlayer, TempoHoldsFromTheRowThatSetsIt)
{
    const struct {
        int tempoRow;  // -1: no tempo effect
        int frames;
    } cases[] = {{-1, 64 * 2653}, {0, 64 * 2209}, {1, 2653 + 63 * 2209}, {63, 63 * 2653 + 2209}};
    for (const auto& c : cases) {
        ModFixture mod;
        if (c.tempoRow >= 0) {
            mod.at(0, c.tempoRow, 2, {0, 0, 15, 0x96});
        } else {
            mod.at(0, 0, 0, {});
        }
        const std::vector<uint8_t> bytes = mod.bytes();
        ModPlayer p;
        ASSERT_TRUE(p.init(bytes.data(), bytes.size(), 22050, false, true, DEFAULT_PANS));
        p.loopCount = 1;
        std::vector<int16_t> out(200000);
        EXPECT_EQ(p.render(out.data(), static_cast<int>(out.size())), c.frames) << "tempo on row " << c.tempoRow;
    }
}

TEST(ModPlayer, PatternLoopPlaysSectionAgain)
{
    ModFixture mod;
    mod.flat(10, 2).flat(20, 2).flat(30, 2);
    mod.at(0, 0, 0, {1, 428, 15, 1})
        .at(0, 0, 1, {0, 0, 14, 0x60})
        .at(0, 1, 0, {2, 428})
        .at(0, 1, 1, {0, 0, 14, 0x62})
        .at(0, 2, 0, {3, 428});
    const int row = 884;
    const std::vector<int16_t> out = render(mod, 8 * row);
    std::vector<int> heard;
    for (int r = 0; r < 7; ++r) {
        heard.push_back(out[r * row] / 64);
    }
    EXPECT_EQ(heard, (std::vector<int> {10, 20, 10, 20, 10, 20, 30}));
}

TEST(ModPlayer, PatternBreakContinuesAtRowOfNextOrder)
{
    const struct {
        const char* sig;
        int channels;
        int param;
        int row;
    } cases[] = {{"M.K.", 4, 0x32, 32}, {"8CHN", 8, 0x32, 32}, {"M.K.", 4, 0x70, 0}};
    for (const auto& c : cases) {
        ModFixture mod(c.sig, c.channels);
        mod.songLength = 2;
        mod.orders = {0, 1};
        mod.flat(10, 2).flat(20, 2);
        mod.at(0, 0, 0, {1, 428, 13, c.param}).at(1, c.row, 0, {2, 428}).at(1, 63, 0, {1, 428});
        const std::vector<int16_t> out = render(mod, 5299 + 1);
        EXPECT_EQ(out[5299], 20 * 64) << c.sig << " D" << std::hex << c.param;
    }
}

TEST(ModPlayer, PassesEndTheSong)
{
    const int row = 884;  // speed 1
    const struct {
        int loops;
        int jumpParam;  // Bxx on row 1, or -1 for none
        int frames;
    } cases[] = {
        {1, -1, 64 * row},  // the last row is heard in full
        {2, -1, 2 * 64 * row}, {1, 0x00, 2 * row},  // jump back: the pass is over
        {2, 0x00, 4 * row}, {1, 0x05, 2 * row},  // beyond the song: the sound ends after that row
    };
    for (const auto& c : cases) {
        ModFixture mod;
        mod.flat(10, 2);
        mod.at(0, 0, 0, {1, 428, 15, 1});
        if (c.jumpParam >= 0) {
            mod.at(0, 1, 0, {1, 428, 11, c.jumpParam});
        }
        const std::vector<uint8_t> bytes = mod.bytes();
        ModPlayer p;
        ASSERT_TRUE(p.init(bytes.data(), bytes.size(), 44100, false, true, DEFAULT_PANS));
        p.loopCount = c.loops;
        std::vector<int16_t> out(static_cast<size_t>(c.frames + 1000));
        EXPECT_EQ(p.render(out.data(), static_cast<int>(out.size())), c.frames) << c.loops << " " << c.jumpParam;
        EXPECT_EQ(p.loopCount, 0);
        EXPECT_EQ(p.render(out.data(), 10), 0);
    }
}

TEST(ModPlayer, VolumeEffectsPerTick)
{
    const struct {
        int sampleVolume;
        int effect;
        int param;
        int ticks[6];
    } cases[] = {
        {64, 10, 0x0F, {64, 49, 34, 19, 4, 0}},
        {60, 10, 0x10, {60, 61, 62, 63, 64, 64}},
        {64, 12, 0x50, {64, 64, 64, 64, 64, 64}},
        {30, 14, 0xA9, {39, 39, 39, 39, 39, 39}},
        {30, 14, 0xBF, {15, 15, 15, 15, 15, 15}},
        {40, 14, 0xC2, {40, 40, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ModFixture mod;
        mod.flat(100, 2, 0, 1, c.sampleVolume);
        mod.samples[0].data.assign(20000, 100);
        mod.at(0, 0, 0, {1, 428, c.effect, c.param});
        const std::vector<int16_t> out = render(mod, 6 * 883);
        for (int t = 0; t < 6; ++t) {
            EXPECT_EQ(out[t * 883 + 1], 100 * c.ticks[t]) << c.effect << "/" << std::hex << c.param << " tick " << t;
        }
    }
}

TEST(ModPlayer, StereoPansAndOutputWidths)
{
    ModFixture mod;
    mod.flat(-128, 200);
    mod.at(0, 0, 0, {1, 428}).at(0, 0, 1, {1, 428});
    const std::vector<uint8_t> bytes = mod.bytes();

    ModPlayer stereo;
    ASSERT_TRUE(stereo.init(bytes.data(), bytes.size(), 44100, true, true, DEFAULT_PANS));
    stereo.loopCount = 1;
    int16_t frame[2];
    ASSERT_EQ(stereo.render(frame, 2), 2);
    // Channel 0 at pan 64 puts a quarter right, channel 1 at 192 three quarters.
    EXPECT_EQ(frame[0], (48 + 16) * 2 * -128);
    EXPECT_EQ(frame[1], (16 + 48) * 2 * -128);

    uint8_t left[32] = {};
    ModPlayer allLeft;
    ASSERT_TRUE(allLeft.init(bytes.data(), bytes.size(), 44100, true, true, left));
    allLeft.loopCount = 1;
    ASSERT_EQ(allLeft.render(frame, 2), 2);
    EXPECT_EQ(frame[0], 2 * 2 * 64 * -128);
    EXPECT_EQ(frame[1], 0);

    ModPlayer mono8;
    ASSERT_TRUE(mono8.init(bytes.data(), bytes.size(), 44100, false, false, DEFAULT_PANS));
    mono8.loopCount = 1;
    int8_t m;
    ASSERT_EQ(mono8.render(&m, 1), 1);
    EXPECT_EQ(m, -64);  // two channels of -8192, shifted by 8
}

TEST(ModPlayer, SampleLoopsAndFileEnd)
{
    // Repeat start 1 word, length 2 words: after the first pass the bytes 2..5 repeat.
    ModFixture mod;
    ModFixture::Sample s;
    s.data = {1, 2, 3, 4, 5, 6, 7, 8};
    s.volume = 1;
    s.repeatStartWords = 1;
    s.repeatLengthWords = 2;
    mod.samples.push_back(s);
    mod.at(0, 0, 0, {1, 107});  // period 107: step 3108, about three quarters of a byte
    std::vector<uint8_t> bytes = mod.bytes();
    ModPlayer p;
    ASSERT_TRUE(p.init(bytes.data(), bytes.size(), 44100, false, true, DEFAULT_PANS));
    p.loopCount = 1;
    std::vector<int16_t> out(40);
    p.render(out.data(), 40);
    for (int f = 8; f < 40; ++f) {
        EXPECT_GE(out[f], 3);
        EXPECT_LE(out[f], 6);
    }

    // Sample data cut by the end of the file plays only what is there.
    ModFixture cut;
    cut.flat(100, 64);
    cut.at(0, 0, 0, {1, 428});
    bytes = cut.bytes();
    bytes.resize(bytes.size() - 32);
    ModPlayer q;
    ASSERT_TRUE(q.init(bytes.data(), bytes.size(), 44100, false, true, DEFAULT_PANS));
    q.loopCount = 1;
    std::vector<int16_t> half(400);
    q.render(half.data(), 400);
    EXPECT_EQ(half[168], 6400);
    EXPECT_EQ(half[169], 0);
}

namespace {

// A module of random samples, orders and pattern entries: every effect and
// extended effect, notes on and off the period table, samples past 31, loops
// longer than their sample, restarts past the song's end.
ModFixture randomModule(std::mt19937& rng)
{
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const struct {
        const char* signature;
        int channels;
    } layouts[] = {{"M.K.", 4}, {"1CHN", 1}, {"2CHN", 2}, {"6CHN", 6}, {"8CHN", 8}, {"12CH", 12}, {"32CH", 32}};
    const auto& layout = layouts[below(7)];
    ModFixture mod(layout.signature, layout.channels);
    mod.songLength = 1 + below(6);
    mod.restart = below(3) == 0 ? 127 : below(mod.songLength + 1);
    const int patterns = 1 + below(3);
    mod.orders.clear();
    for (int i = 0; i < mod.songLength; ++i) {
        mod.orders.push_back(static_cast<uint8_t>(below(patterns)));
    }
    for (int k = 0; k < 31; ++k) {
        ModFixture::Sample s;
        s.data.resize(static_cast<size_t>(below(4) == 0 ? 0 : 2 * below(600)));
        for (int8_t& b : s.data) {
            b = static_cast<int8_t>(rng());
        }
        s.volume = below(80);
        s.finetune = below(16);
        s.repeatStartWords = below(static_cast<int>(s.data.size() / 2) + 2);
        s.repeatLengthWords = below(3) == 0 ? 0 : below(static_cast<int>(s.data.size() / 2) + 4);
        mod.samples.push_back(s);
    }
    static const int periods[] = {1712, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 339,
        320, 285, 254, 226, 214, 190, 170, 160, 143, 127, 113, 107, 95, 85, 71, 60, 53, 45, 40, 34, 28};
    mod.patterns.assign(static_cast<size_t>(patterns), std::vector<ModFixture::Entry>(64 * mod.channels));
    for (auto& pattern : mod.patterns) {
        for (ModFixture::Entry& e : pattern) {
            e.sample = below(3) == 0 ? 0 : below(4) == 0 ? below(256) : 1 + below(31);
            e.period = below(3) == 0 ? 0
                : below(5) == 0      ? below(4096)
                                     : periods[below(static_cast<int>(std::size(periods)))];
            e.effect = below(3) == 0 ? 0 : below(16);
            e.param = below(3) == 0 ? 0 : below(256);
            // Parameters that keep jumps, breaks, loops and speeds in reach.
            if (e.effect == 14 && below(2)) {
                e.param = below(16) << 4 | below(4);
            } else if (e.effect == 11 && below(3)) {
                e.param = below(mod.songLength + 1);
            } else if (e.effect == 13 && below(2)) {
                e.param = below(8) << 4 | below(10);
            } else if (e.effect == 15 && below(2)) {
                e.param = below(40);
            }
        }
    }
    return mod;
}

uint64_t fold(uint64_t hash, const void* data, size_t size)
{
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ b[i]) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

// Seeded random modules played in every output format, in pieces of random
// size, sometimes cut short or re-panned, all folded into one hash: a change
// to any sample the player writes fails here.
TEST(ModPlayer, SeededModulesRenderPinned)
{
    uint64_t hash = 1469598103934665603ull;
    for (unsigned seed = 0; seed < 400; ++seed) {
        std::mt19937 rng(seed);
        auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::vector<uint8_t> bytes = randomModule(rng).bytes();
        if (below(5) == 0) {
            bytes.resize(ModPlayer::HEADER_SIZE + below(static_cast<int>(bytes.size() - ModPlayer::HEADER_SIZE) + 1));
        }
        uint8_t pans[32];
        for (uint8_t& p : pans) {
            p = static_cast<uint8_t>(rng());
        }
        static const int rates[] = {3000, 8000, 11025, 22050, 44100, 48000};
        const bool stereo = below(2), sixteenBit = below(2);
        ModPlayer player;
        ASSERT_TRUE(player.init(bytes.data(), bytes.size(), rates[below(6)], stereo, sixteenBit, pans));
        player.loopCount = below(4) - 1;
        std::vector<uint8_t> out(2 * 4096);
        for (int left = 60000; left > 0;) {
            const int got = player.render(out.data(), 1 + below(4096));
            hash = fold(hash, &got, sizeof got);
            hash = fold(hash, out.data(), static_cast<size_t>(got) * (sixteenBit ? 2 : 1));
            if (got == 0) {
                break;
            }
            left -= got;
            if (below(50) == 0) {
                for (uint8_t& p : pans) {
                    p = static_cast<uint8_t>(rng());
                }
                player.setPans(pans);
            }
        }
    }
    EXPECT_EQ(hash, 0xdb58687f8341fa54ull);
}
