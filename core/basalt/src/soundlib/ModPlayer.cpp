/*
 * Plays a module held in memory. init checks it and sets up tables and pointers into the caller's
 * bytes, which must outlive the player; render then produces audio on demand. Its clock counts
 * frames into ticks and ticks into rows: a due row goes through rowDue and readRow to the effect
 * handlers, the ticks between rows go to tickEffects, and mixFrames turns the resulting channel
 * state into sound. Sample positions and steps are fixed-point with 12 fractional bits. Handlers
 * only request jumps, through jumpTarget_ and breakPos_, and rowDue acts on them once the whole
 * row is read.
 */
#include "basalt/src/soundlib/ModPlayer.h"

#include "basalt/src/soundlib/ModTables.h"

#include <algorithm>
#include <cstring>

using namespace modtables;

namespace {

constexpr int ROWS = 64;
// Byte offsets into the header: 31 sample records of 30 bytes fill 20 to 949, then come two single
// bytes and the 128 orders, which end at 1079, just before the signature.
constexpr int SAMPLE_RECORD = 20;
constexpr int SONG_LENGTH = 950;
constexpr int RESTART = 951;
constexpr int ORDERS = 952;
constexpr int MAX_ORDERS = 128;

// Sample lengths and repeats are stored as big-endian counts of 16-bit words, hence the doubling
// at each use: bytes 0x01 0x00 give 256 words, or 512 bytes.
uint32_t be16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

bool isDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

int ModPlayer::channelsOfSignature(const uint8_t* sig)
{
    if (sig[0] == 'M' && sig[2] == 'K') {
        return 4;
    }
    // The digits before the C give the count: "8CHN" is 8, "16CH" is 1 * 10 + 6 = 16. The result
    // can be anything from 0 to 99, so probe and isPlayable check its range.
    if ((sig[1] == 'C' || sig[2] == 'C') && isDigit(sig[0])) {
        int n = sig[0] - '0';
        if (isDigit(sig[1])) {
            n = n * 10 + (sig[1] - '0');
        }
        return n;
    }
    return 0;
}

bool ModPlayer::isPlayable(const uint8_t* bytes, size_t size)
{
    // The size test comes first because the signature and song length are then read without
    // further checks. A song without orders is refused, since init takes orders_[0] as its first
    // pattern.
    if (bytes == nullptr || size < HEADER_SIZE) {
        return false;
    }
    const int channels = channelsOfSignature(bytes + SIGNATURE_OFFSET);
    return channels >= 1 && channels <= MAX_CHANNELS && bytes[SONG_LENGTH] != 0;
}

size_t ModPlayer::declaredSize(const uint8_t* bytes, size_t size)
{
    if (!isPlayable(bytes, size)) {
        return 0;
    }
    const int songLength = std::min<int>(bytes[SONG_LENGTH], MAX_ORDERS);
    int patterns = 0;
    for (int i = 0; i < songLength; ++i) {
        // The pattern count is taken as the highest number among the orders in use plus one:
        // orders 0, 2, 1 mean three patterns. With 4 channels a pattern takes 4 * 64 * 4 = 1024
        // bytes. init places the samples by the same rule, so the two must change together.
        patterns = std::max(patterns, bytes[ORDERS + i] + 1);
    }
    size_t at = HEADER_SIZE + static_cast<size_t>(patterns) * channelsOfSignature(bytes + SIGNATURE_OFFSET) * ROWS * 4;
    for (int k = 1; k <= 31; ++k) {
        at += be16(bytes + SAMPLE_RECORD + (k - 1) * 30 + 22) * 2;
    }
    return at;
}

bool ModPlayer::init(
    const uint8_t* bytes, size_t size, int rate, bool stereo, bool sixteenBit, const uint8_t pans[MAX_CHANNELS])
{
    if (!isPlayable(bytes, size) || rate <= 0) {
        return false;
    }
    bytes_ = bytes;
    size_ = size;
    rate_ = rate;
    stereo_ = stereo;
    sixteenBit_ = sixteenBit;
    channels_ = channelsOfSignature(bytes + SIGNATURE_OFFSET);
    songLength_ = std::min<int>(bytes[SONG_LENGTH], MAX_ORDERS);
    restart_ = bytes[RESTART];
    // A restart order outside the song falls back to the first order, which keeps restart_ valid
    // as an index into the orders in use.
    if (restart_ == 127 || restart_ >= songLength_) {
        restart_ = 0;
    }
    orders_ = bytes + ORDERS;

    steps_[0] = 0;
    for (int p = 1; p <= MAX_PERIOD; ++p) {
        // Sample bytes to advance per output frame. Period 428 at 44100 Hz gives 7159090 / 856 =
        // 8363, then 8363 * 4096 / 44100 = 776, about 0.19 of a byte. The product needs 64 bits
        // for short periods, and entry 0 is set apart to avoid dividing by zero.
        steps_[p] = static_cast<uint32_t>(static_cast<uint64_t>(7159090 / (2 * p)) * 4096 / rate);
    }

    int patterns = 0;
    for (int i = 0; i < songLength_; ++i) {
        patterns = std::max(patterns, orders_[i] + 1);
    }
    // Sample data follows the pattern data; whatever lies beyond the end of
    // the file is cut off.
    size_t at = patternStart_ + static_cast<size_t>(patterns) * channels_ * ROWS * 4;
    for (int k = 1; k <= 31; ++k) {
        const uint8_t* rec = bytes + SAMPLE_RECORD + (k - 1) * 30;
        Sample& s = samples_[k];
        const size_t declared = be16(rec + 22) * 2;
        // The comparison guards the subtraction, which would wrap around for a sample that starts
        // past the end of the file.
        const size_t avail = at < size ? std::min(declared, size - at) : 0;
        s = Sample {};
        s.finetune = rec[24] & 0x0F;
        s.volume = std::min<int>(rec[25], 64);
        if (avail > 0) {
            s.data = reinterpret_cast<const int8_t*>(bytes + at);
            // The longest possible sample, 131070 bytes, becomes 536862720 here, so positions and
            // lengths fit 32 bits.
            s.length = static_cast<uint32_t>(avail) << 12;
            const uint32_t repStart = be16(rec + 26) * 2;
            const uint32_t repLength = be16(rec + 28) * 2;
            // A repeat of one word or none means that the sample plays once. A longer one is
            // trimmed so that its end never passes length: with 1000 bytes present, start 600 and
            // repeat 800, it becomes 400.
            if (repLength > 2 && repStart < avail) {
                s.repeatStart = repStart << 12;
                s.repeatLength = static_cast<uint32_t>(std::min<size_t>(repLength, avail - repStart)) << 12;
            }
        }
        at += declared;
    }

    for (Channel& c : ch_) {
        c = Channel {};
    }
    // Must follow the channel reset, which would wipe the pans.
    setPans(pans);
    orderPos_ = 0;
    pattern_ = orders_[0];
    rowPos_ = 0;
    speed_ = 6;
    // Equal to speed_, so that render reads the first row before it mixes the first frame.
    tick_ = 6;
    frameCounter_ = 0;
    ticksPerSecond_ = 50;
    recompute_ = true;
    jumpTarget_ = NONE;
    breakPos_ = NONE;
    patternDelay_ = 0;
    ending_ = false;
    return true;
}

void ModPlayer::setPans(const uint8_t pans[MAX_CHANNELS])
{
    for (int i = 0; i < MAX_CHANNELS; ++i) {
        ch_[i].pan = pans[i];
    }
}

uint32_t ModPlayer::stepOf(int period) const
{
    // Vibrato can push a period past the ends of the table, and the clamp holds it inside. Period
    // 0 gives step 0, which leaves the channel standing still.
    return steps_[std::clamp(period, 0, MAX_PERIOD)];
}

// Period table index of the channel's note moved by some semitones, kept
// inside the note's finetune row.
int ModPlayer::tableIndex(const Channel& ch, int semitones) const
{
    const int row = ch.noteIndex / NOTES;
    return row * NOTES + std::min(ch.noteIndex % NOTES + semitones, NOTES - 1);
}

// One pass of the song is complete; false when it was the last one.
bool ModPlayer::endPass()
{
    // The last pass leaves loopCount at 1, because the row that ended it still has to sound;
    // render sets it to 0 afterwards. A count of 3 goes 3, 2, 1 and so plays three passes, and a
    // negative count repeats without end.
    if (loopCount == 1) {
        return false;
    }
    if (loopCount > 0) {
        --loopCount;
    }
    return true;
}

// The handlers of the effects a row starts, by effect number; the
// extended effect (14) picks its own by its first digit. The note, sample
// and step of the entry are already set when a handler runs.
struct ModPlayer::RowEffects {
    using Handler = void (*)(ModPlayer& p, Channel& ch, const RowNote& note);
    // Both tables are indexed by four-bit values, so 16 entries cover whatever the file holds and
    // no range check is needed.
    static const Handler byEffect[16];
    static const Handler byExtended[16];

    // Period table index of the entry's note in its sample's finetune row.
    static int noteIndex(const RowNote& note)
    {
        // The file's period only identifies the note; the tuned period then comes from PERIODS at
        // this index. A period has 12 bits, and the min keeps values above MAX_PERIOD inside the
        // lookup.
        return note.finetune * NOTES + noteOfPeriod()[std::min(note.period, MAX_PERIOD)];
    }

    static void none(ModPlayer&, Channel&, const RowNote&) {}

    static void arpeggio(ModPlayer& p, Channel& ch, const RowNote&)
    {
        // Works out three steps once per row for tickEffects to cycle through: parameter 0x47
        // gives the note itself, 4 semitones up and 7 up. An empty cell also has effect 0, so
        // parameter 0 must mean no arpeggio.
        if (ch.param != 0) {
            ch.arpCounter = 0;
            ch.arpSteps[0] = ch.step;
            ch.arpSteps[1] = p.stepOf(PERIODS[p.tableIndex(ch, ch.x)]);
            ch.arpSteps[2] = p.stepOf(PERIODS[p.tableIndex(ch, ch.y)]);
        }
    }

    // Slides up (1) and down (2) start from the note's period.
    static void portamento(ModPlayer&, Channel& ch, const RowNote&) { ch.portaPeriod = ch.period; }

    // The entry's note is the target and does not start.
    static void tonePortamento(ModPlayer&, Channel& ch, const RowNote& note)
    {
        // Without a note the earlier target stays, or, if there was none, the channel's own note
        // becomes the target. Parameter 0 likewise keeps the earlier speed, so a slide can go on
        // over several rows.
        if (note.period != 0) {
            ch.portaTarget = PERIODS[noteIndex(note)];
        } else if (ch.portaTarget == 0) {
            ch.portaTarget = PERIODS[ch.noteIndex];
        }
        if (ch.param != 0) {
            ch.portaSpeed = ch.param;
        }
    }

    static void vibrato(ModPlayer&, Channel& ch, const RowNote&)
    {
        // Parameter 0 carries on with the old speed and depth from the present point of the wave;
        // any other value starts the wave afresh.
        if (ch.param != 0) {
            ch.vibPos = 0;
            ch.vibSpeed = ch.x;
            ch.vibDepth = ch.y;
        }
    }

    // Volume slide, alone (10) or beside a continued portamento (5) or vibrato (6).
    static void startVolumeSlide(ModPlayer&, Channel& ch, const RowNote&)
    {
        // The upper digit wins when both are set: 0x40 gives +4 per tick, 0x03 gives -3 and 0x25
        // gives +2.
        ch.slide = ch.param == 0 ? 0 : (ch.x != 0 ? ch.x : -ch.y);
    }

    static void sampleOffset(ModPlayer&, Channel& ch, const RowNote&)
    {
        // Parameter 0 uses the last offset again. 0x10 means byte 4096; this replaces the position
        // 0 that rowEffect has just set for a new note.
        if (ch.param != 0) {
            ch.offsetMemory = static_cast<uint32_t>(ch.param) * 256;
        }
        ch.position = ch.offsetMemory << 12;
    }

    // A jump back ends a pass of the song.
    static void positionJump(ModPlayer& p, Channel& ch, const RowNote&)
    {
        if (p.loopCount != 0 || ch.param > p.orderPos_) {
            // rowDue takes a target of songLength_ or more as the end of the song, which is how
            // the handlers ask playback to stop.
            p.jumpTarget_ = static_cast<uint32_t>(ch.param);
            p.breakPos_ = 0;
            if (ch.param <= p.orderPos_ && !p.endPass()) {
                p.jumpTarget_ = static_cast<uint32_t>(p.songLength_);
            }
        } else {
            p.jumpTarget_ = static_cast<uint32_t>(p.songLength_);
        }
    }

    static void setVolume(ModPlayer&, Channel& ch, const RowNote&)
    {
        ch.volume = ch.effVolume = std::min(ch.param, 64);
    }

    // Row given in decimal digits; a break in the last order ends a pass.
    static void patternBreak(ModPlayer& p, Channel& ch, const RowNote&)
    {
        // The digits are read as decimal although stored as hex: 0x32 is row 32, and 0xFF gives
        // 165, which is out of range and becomes row 0. Like rowPos_, breakPos_ counts cells, not
        // rows, so row 32 of 4 channels is 128.
        int row = ch.x * 10 + ch.y;
        if (row >= ROWS) {
            row = 0;
        }
        if (p.orderPos_ + 1 < p.songLength_) {
            p.jumpTarget_ = static_cast<uint32_t>(p.orderPos_ + 1);
            p.breakPos_ = static_cast<uint32_t>(row * p.channels_);
        } else if (p.loopCount == 0) {
            p.jumpTarget_ = static_cast<uint32_t>(p.songLength_);
        } else {
            p.jumpTarget_ = static_cast<uint32_t>(p.restart_);
            p.breakPos_ = static_cast<uint32_t>(row * p.channels_);
            if (!p.endPass()) {
                p.jumpTarget_ = static_cast<uint32_t>(p.songLength_);
            }
        }
    }

    static void extended(ModPlayer& p, Channel& ch, const RowNote& note) { byExtended[ch.x](p, ch, note); }

    // Parameters above 0x20 set the tempo, others the ticks per row.
    static void setSpeed(ModPlayer& p, Channel& ch, const RowNote&)
    {
        // Tempo 125 gives 2 * 125 / 5 = 50 ticks per second, and the lowest, 0x21, still gives 13,
        // so the division in render never meets zero. Speed 0 is ignored: tick_ is 0 after a row,
        // and render would then read a new row on every frame.
        if (ch.param > 0x20) {
            p.ticksPerSecond_ = 2 * ch.param / 5;
            p.recompute_ = true;
        } else if (ch.param != 0) {
            p.speed_ = ch.param;
        }
    }

    // E6y: y 0 marks the loop's start; otherwise the rows since then play y
    // times more (the count lives in loopState's low bits, 0xF0 while it runs).
    static void patternLoop(ModPlayer& p, Channel& ch, const RowNote&)
    {
        // E62 traced: the first visit stores 0xF2 and jumps back, the second leaves 0xF1 and jumps
        // again, the third clears the state and goes on, three playings in all. rowPos_ still
        // points at the row being read here, since rowDue advances it only afterwards.
        if (ch.loopState < 16) {
            if (ch.y == 0) {
                ch.loopStart = p.rowPos_;
            } else {
                ch.loopState = 0xF0 | ch.y;
                p.jumpTarget_ = static_cast<uint32_t>(p.orderPos_);
                p.breakPos_ = ch.loopStart;
            }
        } else if (ch.y != 0) {
            const int counter = (ch.loopState & 15) - 1;
            if (counter != 0) {
                ch.loopState = 0xF0 | counter;
                p.jumpTarget_ = static_cast<uint32_t>(p.orderPos_);
                p.breakPos_ = ch.loopStart;
            } else {
                ch.loopState = 0;
            }
        }
    }

    static void fineVolumeUp(ModPlayer&, Channel& ch, const RowNote&)
    {
        // Applied once as the row starts; tickEffects does nothing for this effect.
        ch.volume = ch.effVolume = std::min(ch.volume + ch.y, 64);
    }

    static void fineVolumeDown(ModPlayer&, Channel& ch, const RowNote&)
    {
        ch.volume = ch.effVolume = std::max(ch.volume - ch.y, 0);
    }

    static void cutNote(ModPlayer&, Channel& ch, const RowNote&) { ch.cutCounter = ch.y; }

    // The entry's note starts y ticks late (tickEffects).
    static void delayNote(ModPlayer&, Channel& ch, const RowNote& note)
    {
        ch.delayCounter = ch.y - 1;
        ch.delayedPeriod = note.period;
    }

    // rowDue counts this down instead of reading a row, so EE2 makes the row last three times as
    // long, with its tick effects running throughout.
    static void patternDelay(ModPlayer& p, Channel& ch, const RowNote&) { p.patternDelay_ = ch.y; }
};

// Effects 7 (tremolo) and 8 (panning) are not played.
const ModPlayer::RowEffects::Handler ModPlayer::RowEffects::byEffect[16] = {
    arpeggio,  // 0
    portamento,  // 1 slide up
    portamento,  // 2 slide down
    tonePortamento,  // 3
    vibrato,  // 4
    startVolumeSlide,  // 5 tone portamento + volume slide
    startVolumeSlide,  // 6 vibrato + volume slide
    none,  // 7
    none,  // 8
    sampleOffset,  // 9
    startVolumeSlide,  // 10
    positionJump,  // 11
    setVolume,  // 12
    patternBreak,  // 13
    extended,  // 14
    setSpeed,  // 15
};

const ModPlayer::RowEffects::Handler ModPlayer::RowEffects::byExtended[16] = {
    none, none, none, none, none, none,  // 0..5
    patternLoop,  // 6
    none, none, none,  // 7..9
    fineVolumeUp,  // 10
    fineVolumeDown,  // 11
    cutNote,  // 12
    delayNote,  // 13
    patternDelay,  // 14
    none,  // 15
};

void ModPlayer::rowEffect(Channel& ch, const uint8_t* e)
{
    // The sample number is split over two bytes. The cell 11 AC 2C 20 is sample 0x12 = 18, period
    // 0x1AC = 428, effect 12 and parameter 0x20, which sets the volume to 32. Numbers above 31
    // have no sample record and count as none.
    int sampleNo = (e[0] & 0xF0) | (e[2] >> 4);
    if (sampleNo > 31) {
        sampleNo = 0;
    }
    const int period = (e[0] & 0x0F) << 8 | e[1];
    const int effect = e[2] & 0x0F;
    const int param = e[3];
    ch.effect = effect;
    ch.param = param;
    ch.x = param >> 4;
    ch.y = param & 0x0F;

    if (sampleNo != 0) {
        ch.sample = &samples_[sampleNo];
        ch.volume = ch.effVolume = ch.sample->volume;
    }
    const RowNote note {period, ch.sample ? ch.sample->finetune : 0};
    const bool noteDelay = effect == 14 && ch.x == 13;
    // Effects 3 and 5 slide the note already sounding, so a period in their cell must not restart
    // the sample.
    if (period != 0 && effect != 3 && effect != 5 && !noteDelay) {
        ch.position = 0;
        ch.noteIndex = RowEffects::noteIndex(note);
        ch.period = PERIODS[ch.noteIndex];
    }
    // Set again on each row from ch.period, which drops any shift that vibrato or arpeggio left in
    // the step.
    if (ch.sample) {
        ch.step = stepOf(ch.period);
    }
    // Runs last because handlers build on what was set above: arpeggio copies ch.step, the slides
    // copy ch.period and the sample offset replaces ch.position.
    RowEffects::byEffect[effect](*this, ch, note);
}

void ModPlayer::readRow()
{
    // Each cell has 4 bytes. With 4 channels, pattern 1 and rowPos_ 8 (row 2) lie (256 + 8) * 4 =
    // 1056 bytes past patternStart_.
    const size_t base = patternStart_ + (static_cast<size_t>(pattern_) * ROWS * channels_ + rowPos_) * 4;
    static const uint8_t empty[4] = {0, 0, 0, 0};
    for (int c = 0; c < channels_; ++c) {
        const size_t at = base + static_cast<size_t>(c) * 4;
        // Cells beyond the end of a shortened file play as empty ones, which also ends the
        // channel's previous effect.
        rowEffect(ch_[c], at + 4 <= size_ ? bytes_ + at : empty);
    }
}

bool ModPlayer::rowDue()
{
    // The row that ended the last pass has been heard in full: stop now.
    if (ending_) {
        return false;
    }
    if (patternDelay_ != 0) {
        --patternDelay_;
    } else {
        readRow();
        if (jumpTarget_ != NONE) {
            if (jumpTarget_ >= static_cast<uint32_t>(songLength_)) {
                // orderPos_ is left alone here, so the lookup of pattern_ below stays within the
                // song.
                ending_ = true;
            } else {
                orderPos_ = static_cast<int>(jumpTarget_);
                rowPos_ = breakPos_;
            }
            // Cleared so that the request serves this row only.
            jumpTarget_ = NONE;
        } else {
            rowPos_ += static_cast<uint32_t>(channels_);
            if (rowPos_ >= static_cast<uint32_t>(channels_ * ROWS)) {
                rowPos_ = 0;
                if (++orderPos_ >= songLength_) {
                    orderPos_ = restart_;
                    ending_ = !endPass();
                }
            }
        }
        pattern_ = orders_[orderPos_];
    }
    tick_ = 0;
    return true;
}

void ModPlayer::volumeSlide(Channel& ch)
{
    ch.volume = std::clamp(ch.volume + ch.slide, 0, 64);
    ch.effVolume = ch.volume;
}

// Runs on the ticks after a row's first one: five times per row at speed 6, not at all at speed 1.
void ModPlayer::tickEffects()
{
    for (int c = 0; c < channels_; ++c) {
        Channel& ch = ch_[c];
        switch (ch.effect) {
        case 0:
            if (ch.param != 0) {
                ch.arpCounter = (ch.arpCounter + 1) % 3;
                ch.step = ch.arpSteps[ch.arpCounter];
            }
            break;
        case 1:
            // A smaller period means a larger step and so a higher pitch, which is why sliding up
            // subtracts.
            ch.portaPeriod = std::max(ch.portaPeriod - ch.param, MIN_PERIOD);
            ch.period = ch.portaPeriod;
            ch.step = stepOf(ch.period);
            break;
        case 2:
            ch.portaPeriod = std::min(ch.portaPeriod + ch.param, MAX_PERIOD);
            ch.period = ch.portaPeriod;
            ch.step = stepOf(ch.period);
            break;
        case 3:
        case 5:
            if (ch.portaTarget != 0) {
                // The slide stops exactly on the target from either side: from 428 to 404 at speed
                // 10 it goes 418, 408, 404.
                if (ch.period > ch.portaTarget) {
                    ch.period = std::max(ch.period - ch.portaSpeed, ch.portaTarget);
                } else if (ch.period < ch.portaTarget) {
                    ch.period = std::min(ch.period + ch.portaSpeed, ch.portaTarget);
                }
                ch.step = stepOf(ch.period);
            }
            if (ch.effect == 5) {
                volumeSlide(ch);
            }
            break;
        case 4:
        case 6: {
            // The table covers half a wave of 32 places; the second half is the same values
            // subtracted. Only the step moves while ch.period stays, so the pitch swings around
            // the note. At speed 4 a full wave of 64 places takes 16 ticks.
            const int d = (VIBRATO[ch.vibPos & 31] * ch.vibDepth) >> 7;
            ch.step = stepOf(ch.vibPos < 32 ? ch.period + d : ch.period - d);
            ch.vibPos = (ch.vibPos + ch.vibSpeed) & 63;
            if (ch.effect == 6) {
                volumeSlide(ch);
            }
            break;
        }
        case 10: volumeSlide(ch); break;
        case 14:
            if (ch.x == 12) {
                if (ch.cutCounter > 0) {
                    --ch.cutCounter;
                }
                if (ch.cutCounter == 0) {
                    // ch.volume is kept, so a later volume slide starts from it rather than from
                    // silence.
                    ch.effVolume = 0;
                }
            } else if (ch.x == 13) {
                if (ch.delayCounter == -1) {
                    // A delay without a note in its entry leaves the playing note alone.
                    if (ch.delayedPeriod != 0) {
                        ch.period = ch.delayedPeriod;
                        ch.step = stepOf(ch.period);
                    }
                    ch.delayCounter = static_cast<int32_t>(NONE);
                } else if (ch.delayCounter != static_cast<int32_t>(NONE)) {
                    --ch.delayCounter;
                }
            }
            break;
        default: break;
        }
    }
}

void ModPlayer::mixFrames(int32_t* acc, int frames)
{
    std::memset(acc, 0, sizeof(int32_t) * static_cast<size_t>(frames) * (stereo_ ? 2 : 1));
    for (int c = 0; c < channels_; ++c) {
        Channel& ch = ch_[c];
        const Sample* s = ch.sample;
        if (s == nullptr || s->data == nullptr) {
            continue;
        }
        const int8_t* data = s->data;
        const uint32_t length = s->length;
        const uint32_t repLength = s->repeatLength;
        const uint32_t repEnd = s->repeatStart + repLength;
        const uint32_t step = ch.step;
        uint32_t pos = ch.position;
        const int v = ch.effVolume;
        if (stereo_) {
            // The two sides always share 2 * v: volume 64 at pan 64 gives right 16, so the factors
            // are 96 left and 32 right. Pan 128 gives 64 on each side, the same as the mono
            // branch.
            const int right = (v * ch.pan) >> 8;
            const int left = (v - right) * 2;
            const int right2 = right * 2;
            int32_t* out = acc;
            for (int f = 0; f < frames; ++f, out += 2) {
                // Takes off one repeat length per frame. If that is not enough, the length test
                // below still prevents a read past the data; the frame stays silent for this
                // channel and the next one subtracts again.
                if (repLength != 0 && pos >= repEnd) {
                    pos -= repLength;
                }
                if (pos < length) {
                    const int smp = data[pos >> 12];
                    out[0] += left * smp;
                    out[1] += right2 * smp;
                    pos += step;
                } else if (repLength == 0) {
                    // A sample without a repeat has ended, so the rest of the span stays as it is.
                    // The position remains past the end and the channel silent until something
                    // moves it back.
                    break;
                }
            }
        } else {
            int32_t* out = acc;
            for (int f = 0; f < frames; ++f, ++out) {
                if (repLength != 0 && pos >= repEnd) {
                    pos -= repLength;
                }
                if (pos < length) {
                    *out += v * data[pos >> 12];
                    pos += step;
                } else if (repLength == 0) {
                    break;
                }
            }
        }
        ch.position = pos;
    }
}

void ModPlayer::writeFrames(void* out, const int32_t* acc, int frames) const
{
    const int n = frames * (stereo_ ? 2 : 1);
    if (sixteenBit_) {
        int16_t* o = static_cast<int16_t*>(out);
        for (int i = 0; i < n; ++i) {
            // Sums of many channels can exceed 16 bits; clamping flattens the peak, where a bare
            // cast would wrap it to the opposite sign.
            o[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
        }
    } else {
        int8_t* o = static_cast<int8_t*>(out);
        for (int i = 0; i < n; ++i) {
            o[i] = static_cast<int8_t>(std::clamp(acc[i] >> 8, -128, 127));
        }
    }
}

int ModPlayer::render(void* buffer, int samples)
{
    if (loopCount == 0 || bytes_ == nullptr || buffer == nullptr || samples <= 0) {
        return 0;
    }
    constexpr int CHUNK = 512;
    int32_t acc[CHUNK * 2];
    const int perFrame = stereo_ ? 2 : 1;
    const int bytesPerSample = sixteenBit_ ? 2 : 1;
    // samples counts single values, not frames. An odd one in stereo is dropped: 1001 asks for 500
    // frames and returns 1000.
    const int frames = samples / perFrame;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int done = 0;
    while (done < frames) {
        // Each turn of the loop moves the clock by one frame before mixing: it reads a row, counts
        // a frame or starts a tick. speed_ changes only while a row is read, after which tick_ is
        // set to 0, so tick_ cannot overshoot it.
        if (tick_ == speed_) {
            if (!rowDue()) {
                // This makes isPlaying answer 0 and later calls return at once; the present call
                // still returns what it has mixed so far.
                loopCount = 0;
                paused = false;
                break;
            }
        } else if (frameCounter_ < framesPerTick_) {
            ++frameCounter_;
        } else {
            ++tick_;
            frameCounter_ = 0;
            if (tick_ != speed_) {
                tickEffects();
            }
        }
        // A tempo set by the row just read holds from that row's first tick on.
        if (recompute_) {
            // At 44100 Hz and 50 ticks per second this is 882. The product with 65536 overflows 32
            // bits, hence the cast.
            framesPerTick_ = static_cast<int>(static_cast<int64_t>(rate_) * 65536 / (256 * ticksPerSecond_) / 256);
            recompute_ = false;
        }
        // Frames up to the next tick change nothing but the mix: take them in one go.
        int span = 1;
        // When tick_ has reached speed_, the next frame must read a row, so this one is mixed
        // alone.
        if (tick_ != speed_) {
            // Limited by what is left of the tick, of the request and of acc. Since the span
            // includes the frame already counted, it is at most 512 frames, which is what acc
            // holds in stereo.
            const int quiet = std::min({framesPerTick_ - frameCounter_, frames - done - 1, CHUNK - 1});
            if (quiet > 0) {
                frameCounter_ += quiet;
                span += quiet;
            }
        }
        mixFrames(acc, span);
        writeFrames(out, acc, span);
        out += static_cast<size_t>(span) * perFrame * bytesPerSample;
        done += span;
    }
    return done * perFrame;
}
