"""The 32 sounds: effects as 16-bit mono WAV synthesised here, music as
4-channel "M.K." modules composed here."""
import io
import math
import random
import struct
import wave

from .binio import GenError

RATE = 22050

EFFECTS = ['menu_move', 'menu_select', 'map_next_point', 'cube_start', 'buy', 'buy_error', 'bubble1',
           'bubble2', 'combo', 'bonus', 'cube_clash', 'cube_clash_crumble', 'cube_clash_move', 'cube_coin',
           'cube_explode', 'cube_fall_crumble', 'cube_flash', 'cubes_disappear', 'cube_lift', 'cube_move',
           'cubes_integrate', 'lose', 'old_ship', 'water_drop1', 'water_drop2', 'water_drop3', 'win', 'tick']
MUSIC = ['menu', 'game01', 'game02', 'game03']


def note_hz(n):
    """MIDI note number to frequency."""
    return 440.0 * 2 ** ((n - 69) / 12)


def shape(kind, p):
    """A waveform's value at phase p (0..1)."""
    if kind == 'sine':
        return math.sin(2 * math.pi * p)
    if kind == 'square':
        return 0.6 if p < 0.5 else -0.6
    if kind == 'tri':
        return 4 * abs(p - 0.5) - 1
    if kind == 'organ':
        return 0.6 * math.sin(2 * math.pi * p) + 0.3 * math.sin(4 * math.pi * p) + 0.2 * math.sin(6 * math.pi * p)
    return 2 * p - 1


class Synth:
    def __init__(self, seconds, seed):
        self.buf = [0.0] * int(RATE * seconds)
        self.rnd = random.Random(seed)

    def _span(self, start, dur):
        """First sample, length and the indices that fit into the buffer."""
        a, n = int(start * RATE), int(dur * RATE)
        return a, n, range(max(0, min(n, len(self.buf) - a)))

    def tone(self, start, dur, f0, f1=None, vol=0.5, wave_='sine', attack=0.005, decay=None):
        f1 = f1 or f0
        a, n, span = self._span(start, dur)
        phase = 0.0
        for i in span:
            t = i / n
            phase += f0 * (f1 / f0) ** t / RATE
            env = min(1.0, i / (attack * RATE + 1)) * (1 - t) ** (decay if decay is not None else 1.5)
            self.buf[a + i] += shape(wave_, phase % 1.0) * vol * env

    def noise(self, start, dur, vol=0.5, smooth=0.0, decay=2.0):
        a, n, span = self._span(start, dur)
        last = 0.0
        for i in span:
            last = last * smooth + self.rnd.uniform(-1, 1) * (1 - smooth)
            self.buf[a + i] += last * vol * (1 - i / n) ** decay * (1 + smooth * 2)

    def wav(self):
        peak = max(1e-9, max(abs(v) for v in self.buf))
        scale = 26000 / peak if peak > 1.0 else 26000
        out = io.BytesIO()
        with wave.open(out, 'wb') as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(struct.pack('<%dh' % len(self.buf),
                                      *(max(-32767, min(32767, int(v * scale))) for v in self.buf)))
        return out.getvalue()


def effect(name):
    seed = sum(map(ord, name))
    if name == 'menu_move':
        s = Synth(0.04, seed)
        s.tone(0, 0.04, 1200, vol=0.4, wave_='square', decay=2)
    elif name == 'menu_select':
        s = Synth(0.09, seed)
        s.tone(0, 0.04, 880, vol=0.4, wave_='square')
        s.tone(0.04, 0.05, 1320, vol=0.4, wave_='square')
    elif name == 'map_next_point':
        s = Synth(0.5, seed)
        for k, n in enumerate((72, 76, 79, 84)):
            s.tone(k * 0.08, 0.26, note_hz(n), vol=0.35, decay=2)
    elif name == 'cube_start':
        s = Synth(0.15, seed)
        s.tone(0, 0.15, 660, vol=0.5, wave_='tri', decay=3)
    elif name in ('buy', 'cube_coin'):
        s = Synth(0.3, seed)
        s.tone(0, 0.07, note_hz(83), vol=0.4, wave_='square')
        s.tone(0.07, 0.23, note_hz(88), vol=0.4, wave_='square', decay=2)
    elif name == 'buy_error':
        s = Synth(0.3, seed)
        s.tone(0, 0.12, 147, vol=0.5, wave_='saw', decay=0.5)
        s.tone(0.15, 0.15, 110, vol=0.5, wave_='saw', decay=0.5)
    elif name in ('bubble1', 'bubble2'):
        s = Synth(0.3, seed)
        for k in range(1 if name == 'bubble1' else 2):
            s.tone(k * 0.13, 0.12, 350 + k * 120, 1000 + k * 200, vol=0.5, decay=1)
    elif name == 'combo':
        s = Synth(0.4, seed)
        for k, n in enumerate((67, 71, 74, 79, 83)):
            s.tone(k * 0.06, 0.12, note_hz(n), vol=0.35, wave_='square', decay=1)
    elif name == 'bonus':
        s = Synth(0.4, seed)
        for k in range(6):
            s.tone(k * 0.05, 0.15, 1500 + 300 * (k % 3), vol=0.3, decay=2)
    elif name == 'cube_clash':
        s = Synth(0.1, seed)
        s.tone(0, 0.1, 180, 80, vol=0.7, decay=2)
        s.noise(0, 0.03, vol=0.3)
    elif name in ('cube_clash_crumble', 'cube_fall_crumble'):
        s = Synth(0.28, seed)
        for k in range(5):
            s.noise(k * 0.045, 0.09, vol=0.45, smooth=0.6)
        s.tone(0, 0.1, 120, 60, vol=0.4)
    elif name == 'cube_clash_move':
        s = Synth(0.14, seed)
        s.noise(0, 0.14, vol=0.4, smooth=0.85, decay=1)
        s.tone(0, 0.14, 220, 160, vol=0.3, wave_='tri')
    elif name == 'cube_explode':
        s = Synth(0.6, seed)
        s.noise(0, 0.6, vol=0.9, smooth=0.9, decay=2.5)
        s.tone(0, 0.4, 90, 35, vol=0.8, decay=2)
    elif name == 'cube_flash':
        s = Synth(0.32, seed)
        s.tone(0, 0.32, 2400, 300, vol=0.4, wave_='saw', decay=1.5)
        s.noise(0, 0.1, vol=0.2)
    elif name == 'cubes_disappear':
        s = Synth(0.22, seed)
        s.tone(0, 0.22, 500, 1600, vol=0.45, wave_='tri', decay=1.5)
    elif name == 'cube_lift':
        s = Synth(0.25, seed)
        s.tone(0, 0.25, 200, 600, vol=0.45, wave_='square', decay=1)
    elif name == 'cube_move':
        s = Synth(0.15, seed)
        s.noise(0, 0.15, vol=0.5, smooth=0.92, decay=1)
    elif name == 'cubes_integrate':
        s = Synth(0.3, seed)
        for k in range(6):
            s.tone(k * 0.05, 0.05, 600 if k % 2 else 800, vol=0.35, decay=0.5)
    elif name in ('win', 'lose'):
        notes = (60, 64, 67, 72, 76) if name == 'win' else (67, 63, 60, 55, 51)
        s = Synth(0.65, seed)
        for k, n in enumerate(notes):
            s.tone(k * 0.1, 0.25 if k < 4 else 0.25, note_hz(n), vol=0.35, wave_='square', decay=1.2)
            s.tone(k * 0.1, 0.25, note_hz(n - 12), vol=0.25, wave_='tri', decay=1.2)
    elif name == 'old_ship':
        s = Synth(0.6, seed)
        for k in range(3):
            s.tone(k * 0.18, 0.2, 70 + 25 * k, 55 + 20 * k, vol=0.5, wave_='saw', decay=0.6)
    elif name.startswith('water_drop'):
        k = int(name[-1])
        s = Synth(0.16, seed)
        s.tone(0, 0.16, 1400 + 300 * k, 500 + 200 * k, vol=0.6, decay=3)
    elif name == 'tick':
        s = Synth(0.03, seed)
        s.tone(0, 0.03, 2000, vol=0.5, wave_='square', decay=4)
    else:
        raise GenError('no recipe for sound %s' % name)
    return s.wav()


# --- modules ------------------------------------------------------------------

PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]


def _cycle(kind, n=32):
    """One period of a waveform as signed 8-bit sample values."""
    return [max(-127, min(127, int(shape(kind, i / n) * 110))) for i in range(n)]


def _drum(kind, seed):
    rnd = random.Random(seed)
    out = []
    n = 1800 if kind == 'kick' else 700
    for i in range(n):
        t = i / n
        if kind == 'kick':
            v = math.sin(2 * math.pi * (60 * i / 8287 * (1.8 - t))) * (1 - t) ** 2
        else:
            v = rnd.uniform(-1, 1) * (1 - t) ** 3 * 0.7
        out.append(max(-127, min(127, int(v * 120))))
    return out


class Module:
    def __init__(self, title):
        self.title = title
        self.samples = []   # (name, data, volume, loop)
        self.patterns = []

    def sample(self, name, data, volume, loop):
        if len(data) % 2:
            data = data + [0]
        self.samples.append((name, data, volume, loop))
        return len(self.samples)

    def bytes(self, order):
        w = bytearray(self.title.encode('ascii')[:20].ljust(20, b'\0'))
        for i in range(31):
            if i < len(self.samples):
                name, data, vol, loop = self.samples[i]
                w += name.encode('ascii')[:22].ljust(22, b'\0')
                w += struct.pack('>HBBHH', len(data) // 2, 0, vol, 0, len(data) // 2 if loop else 1)
            else:
                w += b'\0' * 22 + struct.pack('>HBBHH', 0, 0, 0, 0, 1)
        w += bytes([len(order), 127]) + bytes(order).ljust(128, b'\0')
        w += b'M.K.'
        if len(w) != 1084:
            raise GenError('module header is %d bytes' % len(w))
        for p in self.patterns:
            for row in p:
                for cell in row:
                    w += cell
        for _, data, _, _ in self.samples:
            w += bytes(v & 0xFF for v in data)
        return bytes(w)


def cell(sample=0, note=None, effect=0, param=0):
    period = PERIODS[note] if note is not None else 0
    return bytes([(sample & 0xF0) | (period >> 8), period & 0xFF, ((sample & 0x0F) << 4) | effect, param])


EMPTY = cell()

# Scale steps in semitones; chords as scale degrees.
SONGS = {
    'menu': dict(title='Harbour Lights', seed=11, tempo=118, speed=6, scale=[0, 2, 4, 5, 7, 9, 11], root=12,
                 chords=[0, 5, 3, 4], lead='square', pad='organ', swing=False),
    'game01': dict(title='Calm Water', seed=21, tempo=104, speed=6, scale=[0, 2, 4, 7, 9], root=14,
                   chords=[0, 3, 1, 4], lead='sine', pad='tri', swing=True),
    'game02': dict(title='Old Ship Shanty', seed=31, tempo=126, speed=6, scale=[0, 2, 3, 5, 7, 8, 10], root=9,
                   chords=[0, 3, 4, 0], lead='square', pad='organ', swing=False),
    'game03': dict(title='Dripping Cave', seed=41, tempo=96, speed=6, scale=[0, 2, 3, 5, 7, 9, 10], root=14,
                   chords=[0, 6, 3, 4], lead='tri', pad='sine', swing=True),
}


def compose(name):
    cfg = SONGS[name]
    rnd = random.Random(cfg['seed'])
    m = Module(cfg['title'])
    lead = m.sample('lead', _cycle(cfg['lead']), 40, True)
    bass = m.sample('bass', _cycle('tri', 64), 52, True)
    pad = m.sample('pad', _cycle(cfg['pad']), 24, True)
    kick = m.sample('kick', _drum('kick', cfg['seed']), 50, False)
    hat = m.sample('hat', _drum('hat', cfg['seed']), 24, False)
    scale, root = cfg['scale'], cfg['root']

    def degree(d, octave=0):
        n = root + scale[d % len(scale)] + 12 * (d // len(scale) + octave)
        while n >= len(PERIODS):
            n -= 12
        while n < 0:
            n += 12
        return n

    motifs = []
    for _ in range(2):
        motif = []
        for step in range(8):
            motif.append(None if rnd.random() < 0.2 else rnd.choice([0, 2, 4, 2, 1, 3, 5]))
        motifs.append(motif)
    for p in range(4):
        rows = [[EMPTY] * 4 for _ in range(64)]
        for bar in range(4):
            chord = cfg['chords'][(bar + p) % 4] if p % 2 else cfg['chords'][bar]
            base = bar * 16
            motif = motifs[(bar + p) % 2]
            for step in range(8):
                r = base + step * 2
                d = motif[step]
                if d is not None:
                    if p >= 2 and rnd.random() < 0.3:
                        d += rnd.choice([-1, 1])
                    rows[r][0] = cell(lead, degree(chord + d, 1), 0xA, 0x02)
            for k, beat in enumerate((0, 4, 8, 12)):
                rows[base + beat][1] = cell(bass, degree(chord if k % 2 == 0 else chord + 4, -1), 0xA, 0x01)
            for k in range(4):
                rows[base + k * 4 + (2 if cfg['swing'] else 0)][2] = cell(pad, degree(chord + (0, 2, 4, 2)[k]), 0xA, 0x01)
            for beat in range(0, 16, 4):
                rows[base + beat][3] = cell(kick if beat in (0, 8) else hat, 24 if beat in (0, 8) else 30)
            rows[base + 2][3] = cell(hat, 30, 12, 20)
            rows[base + 10][3] = cell(hat, 30, 12, 20)
        rows[0][3] = cell(kick, 24, 0xF, cfg['tempo']) if p == 0 else rows[0][3]
        if p == 0:
            rows[1][3] = cell(0, None, 0xF, cfg['speed'])
        m.patterns.append(rows)
    return m.bytes([0, 1, 0, 2, 1, 3])


def sound_files():
    out = {}
    for name in EFFECTS:
        out['snd/%s.wav' % name] = effect(name)
    for name in MUSIC:
        out['snd/%s.mod' % name] = compose(name)
    return out


def check_sound(name, data):
    if name.endswith('.wav'):
        if data[:4] != b'RIFF' or data[8:16] != b'WAVEfmt ':
            raise GenError('%s: not a RIFF/WAVE file' % name)
        tag, channels, rate, _, _, bits = struct.unpack_from('<HHIIHH', data, 20)
        if (tag, channels, rate, bits) != (1, 1, RATE, 16):
            raise GenError('%s: not 16-bit mono PCM at %d Hz' % (name, RATE))
        if len(data) > 32 * 1024:
            raise GenError('%s: %d bytes is too large' % (name, len(data)))
    else:
        if data[1080:1084] != b'M.K.':
            raise GenError('%s: no "M.K." at 1080' % name)
        song_len = data[950]
        order = data[952:952 + song_len]
        npat = max(data[952:1080]) + 1
        samples = sum(struct.unpack_from('>H', data, 20 + 30 * i + 22)[0] * 2 for i in range(31))
        if len(data) != 1084 + npat * 1024 + samples:
            raise GenError('%s: size does not match its patterns and samples' % name)
        for p in range(npat):
            for c in range(256):
                b = data[1084 + p * 1024 + c * 4:1084 + p * 1024 + c * 4 + 4]
                eff = b[2] & 0x0F
                if eff in (7, 8) or (eff == 0xE and b[3] >> 4 not in (6, 0xA, 0xB, 0xC, 0xD, 0xE)):
                    raise GenError('%s: effect %X%02X is not played' % (name, eff, b[3]))
        if not order or len(data) > 60 * 1024:
            raise GenError('%s: empty or too large' % name)
