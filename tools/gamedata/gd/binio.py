"""Big-endian binary helpers and the three text encodings of the tables."""
import struct


class GenError(Exception):
    """A fault in the sources or the output; ends the build with its message."""


def mutf8(text):
    """Modified UTF-8 as the runtime's UTF records hold it: NUL as two bytes,
    characters beyond the BMP as two three-byte surrogates."""
    out = bytearray()
    units = text.encode('utf-16-be')
    for i in range(0, len(units), 2):
        u = units[i] << 8 | units[i + 1]
        if 0 < u < 0x80:
            out.append(u)
        elif u < 0x800:
            out += bytes((0xC0 | u >> 6, 0x80 | (u & 0x3F)))
        else:
            out += bytes((0xE0 | u >> 12, 0x80 | (u >> 6 & 0x3F), 0x80 | (u & 0x3F)))
    return bytes(out)


def utf_record(text):
    body = mutf8(text)
    if len(body) > 0xFFFF:
        raise GenError('text longer than one record: %r...' % text[:40])
    return struct.pack('>H', len(body)) + body


def read_utf_records(data):
    """The records of an encoding-1 file, decoded back."""
    out, at = [], 0
    while at < len(data):
        if at + 2 > len(data):
            raise GenError('UTF record cut in its length')
        n = struct.unpack_from('>H', data, at)[0]
        at += 2
        body = data[at:at + n]
        if len(body) != n:
            raise GenError('UTF record cut in its body')
        at += n
        out.append(decode_mutf8(body))
    return out


def decode_mutf8(body):
    units, i = [], 0
    while i < len(body):
        b = body[i]
        if b < 0x80:
            units.append(b)
            i += 1
        elif b >> 5 == 6:
            units.append((b & 0x1F) << 6 | (body[i + 1] & 0x3F))
            i += 2
        elif b >> 4 == 14:
            units.append((b & 0x0F) << 12 | (body[i + 1] & 0x3F) << 6 | (body[i + 2] & 0x3F))
            i += 3
        else:
            raise GenError('bad modified UTF-8 byte 0x%02x' % b)
    return b''.join(struct.pack('>H', u) for u in units).decode('utf-16-be', 'surrogatepass')


def table_lines(entries):
    """key=value lines in the given order; keys and values are checked so that
    the reader takes them back unchanged."""
    lines = []
    for key, value in entries:
        if '=' in key or key.startswith('//') or key.upper().startswith('#INCLUDE'):
            raise GenError('key %r cannot be read back' % key)
        if value.upper().startswith('#INCLUDE'):
            raise GenError('value of %s would be read as an include' % key)
        lines.append(key + '=' + value)
    return lines


def encode_table(entries, encoding):
    """Encoding 0: bytes with LF ends; 1: one UTF record per line; 2: UTF-8 lines."""
    lines = table_lines(entries)
    if encoding == 1:
        return b''.join(utf_record(l) for l in lines)
    for l in lines:
        if '\n' in l or '\r' in l:
            raise GenError('line break inside a line of a text table: %r' % l[:40])
    if encoding == 0:
        return ''.join(l + '\n' for l in lines).encode('latin-1')
    return ''.join(l + '\n' for l in lines).encode('utf-8')


def parse_table(data, encoding):
    """The reader's view of a table: comments, directives and lines without '='
    skipped, last duplicate wins."""
    if encoding == 1:
        lines = read_utf_records(data)
    else:
        text = data.decode('latin-1' if encoding == 0 else 'utf-8')
        lines = text.replace('\r\n', '\n').split('\n')
    table = {}
    for line in lines:
        if line.startswith('//') or line.upper().startswith('#INCLUDE') or '=' not in line:
            continue
        key, value = line.split('=', 1)
        table[key] = value
    return table


class Writer:
    """Big-endian data stream."""

    def __init__(self):
        self.buf = bytearray()

    def s8(self, v):
        if not -128 <= v <= 127:
            raise GenError('byte out of range: %d' % v)
        self.buf += struct.pack('>b', v)

    def u8(self, v):
        self.buf += struct.pack('>B', v)

    def s16(self, v):
        if not -32768 <= v <= 32767:
            raise GenError('short out of range: %d' % v)
        self.buf += struct.pack('>h', v)

    def u16(self, v):
        self.buf += struct.pack('>H', v)

    def s32(self, v):
        self.buf += struct.pack('>i', v)

    def utf(self, text):
        self.buf += utf_record(text)

    def bytes(self):
        return bytes(self.buf)


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def _take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise GenError('data ends early at %d' % self.at)
        v = struct.unpack_from(fmt, self.data, self.at)[0]
        self.at += size
        return v

    def s8(self):
        return self._take('>b')

    def u8(self):
        return self._take('>B')

    def s16(self):
        return self._take('>h')

    def u16(self):
        return self._take('>H')

    def s32(self):
        return self._take('>i')

    def utf(self):
        n = self.u16()
        body = self.data[self.at:self.at + n]
        if len(body) != n:
            raise GenError('UTF string cut')
        self.at += n
        return decode_mutf8(body)

    def done(self):
        return self.at == len(self.data)
