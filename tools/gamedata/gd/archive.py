"""The data archive: a zip of stored entries in a fixed order with fixed
times, and a non-solid LZMA 7z of the same files."""
import io
import os
import shutil
import subprocess
import tempfile
import zipfile

from .binio import GenError

FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def check_name(name):
    if not name or name.startswith('/') or '\\' in name or name.endswith('/'):
        raise GenError('bad archive name %r' % name)
    if not all(0x20 < ord(c) < 0x7F for c in name):
        raise GenError('archive names are plain ASCII: %r' % name)


def zip_bytes(files):
    """files: dict name -> bytes. Every entry stored, no folder entries."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_STORED) as z:
        for name in sorted(files):
            check_name(name)
            info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
            info.compress_type = zipfile.ZIP_STORED
            info.create_system = 0
            info.external_attr = 0
            z.writestr(info, files[name])
    return buf.getvalue()


def write_zip(path, files):
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(zip_bytes(files))
    os.replace(tmp, path)


def read_zip(path):
    with zipfile.ZipFile(path) as z:
        out = {}
        for info in z.infolist():
            if info.compress_type != zipfile.ZIP_STORED or info.flag_bits & 0x8:
                raise GenError('%s: entry %s is not plainly stored' % (path, info.filename))
            out[info.filename] = z.read(info)
        return out


def write_7z(path, files):
    """Each file compressed on its own with LZMA, plain headers, no times."""
    seven = shutil.which('7z')
    if not seven:
        raise GenError('7z (p7zip-full) is needed for the 7z build')
    with tempfile.TemporaryDirectory() as stage:
        for name in sorted(files):
            full = os.path.join(stage, name)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'wb') as f:
                f.write(files[name])
            os.utime(full, (315532800, 315532800))
        listing = os.path.join(stage, '..', os.path.basename(stage) + '.list')
        with open(listing, 'w') as f:
            f.write(''.join(n + '\n' for n in sorted(files)))
        if os.path.exists(path):
            os.remove(path)
        cmd = [seven, 'a', '-t7z', '-m0=LZMA', '-ms=off', '-mhc=off', '-mf=off', '-mtm=off', '-mtc=off',
               '-mta=off', '-mmt=1', '-bd', '-y', os.path.abspath(path), '@' + listing]
        r = subprocess.run(cmd, cwd=stage, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        os.remove(listing)
        if r.returncode != 0:
            raise GenError('7z failed:\n' + r.stdout.decode(errors='replace'))
