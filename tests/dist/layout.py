"""What an installation of the game holds, below its prefix: the program, its
data, the desktop's files and the documentation, and nothing else (no
tests, benchmarks, libraries or headers)."""
import glob
import os

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
# The application id names the desktop entry, the AppStream record and the icons.
APP_ID = os.path.basename(glob.glob(os.path.join(SOURCE, 'dist', '*.desktop'))[0])[:-len('.desktop')]
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def files(program_folder='games'):
    """The installed files' paths below the prefix, the program in
    program_folder (games below /usr and /usr/local, bin elsewhere)."""
    return sorted([
        f'{program_folder}/cubematch',
        'share/cubematch/game.dat',
        f'share/applications/{APP_ID}.desktop',
        f'share/metainfo/{APP_ID}.metainfo.xml',
        'share/man/man6/cubematch.6.gz',
        'share/doc/cubematch/copyright',
        'share/doc/cubematch/changelog.gz',
    ] + [f'share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png' for n in ICON_SIZES])


def found(root):
    """The paths of every file and link below root, as files() names them."""
    out = []
    for folder, _, names in os.walk(root):
        out += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted(out)


def server_files():
    """The score server's package's files, below the root: its program, manual
    page, documentation, systemd unit and settings."""
    return sorted([
        'etc/default/cubematch-scores',
        'lib/systemd/system/cubematch-scores.service',
        'usr/sbin/cubematch-scores',
        'usr/share/man/man8/cubematch-scores.8.gz',
        'usr/share/doc/cubematch-scores/copyright',
        'usr/share/doc/cubematch-scores/changelog.gz',
    ])
