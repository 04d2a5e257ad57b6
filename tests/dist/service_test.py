#!/usr/bin/python3
"""The score server's systemd unit as its package installs it.

check: `systemd-analyze verify` finds nothing to say of it, and
`systemd-analyze security --offline=true` rates its exposure at 2.0 or less.

run (as root, with systemd-nspawn): in a container of this machine's /usr
the package installs with dpkg, its service disabled and stopped; enabled
and started, in its sandbox, it answers a submission over SQLite, its
database in its state folder and owned by its own identity, then over a
PostgreSQL database through the local socket, and stops with status 0;
removing the package stops it and masks it, purging it leaves the database.
Anywhere else it is skipped (status 77).

usage: service_test.py BUILD check|run
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import layout

BUILD, MODE = sys.argv[1], sys.argv[2]
UNIT = 'lib/systemd/system/cubematch-scores.service'
MAX_EXPOSURE = 2.0
# A boot that runs the probe takes some 10 s on an idle machine.
BOOT_SECONDS = 240
SKIPPED = 77


def install(root):
    """The package's files below root, as dpkg lays them out."""
    env = {k: v for k, v in os.environ.items() if k != 'DESTDIR'}
    env['DESTDIR'] = root
    subprocess.run(['cmake', '--install', BUILD, '--component', 'scores', '--prefix', '/usr'],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    have = layout.found(root)
    if have != layout.server_files():
        return [f'the component "scores" installs {have}, expected {layout.server_files()}']
    return []


def check(root):
    problems = install(root)
    # verify loads the unit with the units it names (the system's targets and
    # slices), its program and its manual page from the package's root.
    units = os.path.join(root, os.path.dirname(UNIT))
    for name in os.listdir('/lib/systemd/system'):
        if name.endswith(('.target', '.slice')):
            shutil.copy('/lib/systemd/system/' + name, units)
    env = dict(os.environ, MANPATH=os.path.join(root, 'usr/share/man'))
    verify = subprocess.run(['systemd-analyze', 'verify', '--root=' + root, os.path.join(root, UNIT)],
                            capture_output=True, text=True, env=env)
    if verify.returncode != 0 or verify.stdout or verify.stderr:
        problems.append(f'systemd-analyze verify (status {verify.returncode}): {verify.stdout}{verify.stderr}')
    # The threshold is in tenths.
    security = subprocess.run(['systemd-analyze', 'security', '--offline=true',
                               f'--threshold={int(MAX_EXPOSURE * 10)}', os.path.join(root, UNIT)],
                              capture_output=True, text=True)
    level = re.search(r'Overall exposure level for \S+: ([0-9.]+)', security.stdout)
    print(level.group(0) if level else security.stdout)
    if security.returncode != 0 or not level or float(level.group(1)) > MAX_EXPOSURE:
        problems.append(f'systemd-analyze security (status {security.returncode}): exposure '
                        f'{level.group(1) if level else "unknown"}, at most {MAX_EXPOSURE} wanted; {security.stderr}')
    return problems


# Runs in the container as the one unit it boots to, and writes what it
# found to /result/probe.json. A policy-rc.d of the machine's /usr (a
# container image's) would keep dpkg from stopping and restarting the service.
PROBE = r"""
import json, os, socket, subprocess, time

QUERY = ('id=27&table=s_Varno_type1&n0=%41%42&s0=%31%32%33&u0=1&u1=2&u2=3&u3=4&t=5&rn=3'
         '&res0=f0&res1=140&os=2&lg0=en-GB&lg1=en')
UNIT = 'cubematch-scores.service'
# A wait that only a fault reaches: a service that never listens or never answers.
LIMIT = 120
found = {}

def run(*command):
    done = subprocess.run(command, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr

def state():
    return [run('systemctl', 'is-enabled', UNIT)[1].strip(), run('systemctl', 'is-active', UNIT)[1].strip()]

def submit():
    deadline = time.monotonic() + LIMIT
    while True:
        try:
            s = socket.create_connection(('127.0.0.1', 8080), timeout=LIMIT)
            break
        except OSError:
            if time.monotonic() > deadline:
                return 'no connection'
            time.sleep(0.2)
    s.sendall(('POST /servlet/submit_scores_pos?' + QUERY + ' HTTP/1.1\r\nHost: 127.0.0.1\r\n'
               'Connection: close\r\n\r\n').encode())
    answer = b''
    while chunk := s.recv(4096):
        answer += chunk
    return answer.decode(errors='replace')

if os.path.exists('/usr/sbin/policy-rc.d'):
    os.remove('/usr/sbin/policy-rc.d')
found['install'] = run('dpkg', '--force-depends', '-i', '/result/' + os.environ['DEB'])
found['installed'] = state()
run('systemctl', 'enable', '--now', UNIT)
found['sqlite'] = submit()
folder = '/var/lib/cubematch-scores'
found['files'] = {n: os.stat(os.path.join(folder, n)).st_uid for n in sorted(os.listdir(folder))}
with open('/etc/default/cubematch-scores', 'a') as f:
    f.write('DB=postgresql:///postgres?host=/run/postgresql&user=scores\n')
run('systemctl', 'restart', UNIT)
found['postgresql'] = submit()
run('systemctl', 'stop', UNIT)
found['stopped'] = run('systemctl', 'show', UNIT, '-pResult', '-pExecMainStatus')[1]
run('systemctl', 'start', UNIT)
found['remove'] = run('dpkg', '-r', 'cubematch-scores')
found['removed'] = state()
found['purge'] = run('dpkg', '-P', 'cubematch-scores')
found['purged'] = [os.path.exists('/etc/default/cubematch-scores'), os.path.exists(folder + '/scores.db')]
found['journal'] = run('journalctl', '-u', UNIT, '--no-pager', '-o', 'cat')[1]
with open('/result/probe.json', 'w') as f:
    json.dump(found, f)
"""

PROBE_UNITS = {
    'probe.target': '[Unit]\nWants=probe.service\n',
    'probe.service': ('[Service]\nType=oneshot\nEnvironment=DEB={deb}\nExecStart=/usr/bin/python3 /result/probe.py\n'
                      'ExecStopPost=/bin/systemctl --no-block poweroff\n'),
    'systemd-firstboot.service': None,
}


def start_postgres(folder):
    """A cluster of its own, run by PostgreSQL's account, taking connections
    on its socket in folder/socket alone; its process."""
    bindir = sorted(d for d in (os.path.join('/usr/lib/postgresql', v, 'bin')
                                for v in os.listdir('/usr/lib/postgresql'))
                    if os.path.exists(os.path.join(d, 'initdb')))[-1]
    socket_folder = os.path.join(folder, 'socket')
    os.makedirs(socket_folder)
    shutil.chown(folder, 'postgres')
    shutil.chown(socket_folder, 'postgres')
    data = os.path.join(folder, 'data')
    subprocess.run([os.path.join(bindir, 'initdb'), '-D', data, '-U', 'scores', '--auth=trust', '-E', 'UTF8',
                    '--no-sync', '--no-instructions'], user='postgres', check=True, stdout=subprocess.DEVNULL)
    server = subprocess.Popen([os.path.join(bindir, 'postgres'), '-D', data, '-k', socket_folder,
                               '-c', 'listen_addresses=', '-c', 'fsync=off'], user='postgres',
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while not os.path.exists(os.path.join(socket_folder, '.s.PGSQL.5432')):
        if server.poll() is not None or time.monotonic() > deadline:
            raise RuntimeError('the PostgreSQL cluster did not start')
        time.sleep(0.1)
    return server, socket_folder


def skeleton(root, deb):
    """A root of its own for the container: the machine's /usr comes over
    it, writable through an overlay; an empty package database, and the
    probe's units, booted to instead of the machine's. The machine may have
    the package installed, so its unit may be in that /usr at the first
    boot, where the presets (Debian's enable what they do not name) would
    enable it before dpkg sees it: a preset of the container's own keeps it
    as on a machine that never had it."""
    for folder in ('etc/systemd/system', 'etc/systemd/system-preset', 'var/lib/dpkg/info', 'var/lib/dpkg/updates',
                   'usr/lib'):
        os.makedirs(os.path.join(root, folder))
    with open(os.path.join(root, 'etc/systemd/system-preset/00-cubematch-scores-test.preset'), 'w') as f:
        f.write('disable cubematch-scores.service\n')
    for name in ('status', 'available'):
        open(os.path.join(root, 'var/lib/dpkg', name), 'w').close()
    # systemd-nspawn asks the root for an operating system before it mounts /usr.
    shutil.copy('/usr/lib/os-release', os.path.join(root, 'usr/lib'))
    for name in ('bin', 'lib', 'lib64', 'sbin'):
        if os.path.islink('/' + name):
            os.symlink(os.readlink('/' + name), os.path.join(root, name))
    for name, text in PROBE_UNITS.items():
        path = os.path.join(root, 'etc/systemd/system', name)
        if text is None:
            os.symlink('/dev/null', path)
        else:
            with open(path, 'w') as f:
                f.write(text.format(deb=deb))


def children(pid):
    """The processes whose parent is pid."""
    found = []
    for name in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open(f'/proc/{name}/stat') as f:
                # The parent's pid is the second field after the command's closing parenthesis.
                if int(f.read().rsplit(')', 1)[1].split()[1]) == pid:
                    found.append(int(name))
        except OSError:
            pass
    return found


def end_container(nspawn):
    """Ends a container and everything it runs: its init, nspawn's child,
    killed (the kernel then kills every other process of its PID namespace,
    its journald and the service among them), then nspawn, which ends with
    it; what nspawn printed."""
    for pid in children(nspawn.pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    try:
        return nspawn.communicate(timeout=30)[0]
    except subprocess.TimeoutExpired:
        nspawn.kill()
        return nspawn.communicate()[0]


def boot(work, deb, socket_folder):
    """Boots the container, no network but its own loopback, with the package
    and PostgreSQL's socket folder; the probe's findings."""
    root = os.path.join(work, 'root')
    skeleton(root, os.path.basename(deb))
    result = os.path.join(work, 'result')
    os.makedirs(result)
    shutil.copy(deb, result)
    with open(os.path.join(result, 'probe.py'), 'w') as f:
        f.write(PROBE)
    machine = f'cubematch-scores-test-{os.getpid()}'
    command = ['systemd-nspawn', '--quiet', '--register=no', '--machine=' + machine, '--directory=' + root,
               '--overlay=/usr::/usr', '--private-network', '--bind-ro=' + socket_folder + ':/run/postgresql',
               '--bind=' + result + ':/result', '--boot', 'systemd.unit=probe.target']
    if not os.path.isdir('/run/systemd/system'):
        # No service manager here to put the container in a scope of its own.
        command.insert(1, '--keep-unit')
    nspawn = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True)
    try:
        output = nspawn.communicate(timeout=BOOT_SECONDS)[0]
        ended = f'the container ended (status {nspawn.returncode})'
    except subprocess.TimeoutExpired:
        output = end_container(nspawn)
        ended = f'the container was still running after {BOOT_SECONDS} s and was ended'
    finally:
        shutil.rmtree('/run/systemd/nspawn/propagate/' + machine, ignore_errors=True)
    path = os.path.join(result, 'probe.json')
    if not os.path.exists(path):
        raise RuntimeError(f'{ended} without the probe\'s findings:\n'
                           + re.sub(r'\x1b\[[0-9;]*m', '', output)[-4000:])
    with open(path) as f:
        return json.load(f)


def judge(found):
    problems = []
    if found['install'][0] != 0 or found['installed'] != ['disabled', 'inactive']:
        problems.append(f'dpkg -i: status {found["install"][0]}, the service {found["installed"]} (enabled, active), '
                        f'not installed, disabled and stopped: {found["install"][1]}')
    answer = '\r\n\r\n1-*-AB-*-123\n'
    for db in ('sqlite', 'postgresql'):
        if not found[db].startswith('HTTP/1.1 200 ') or not found[db].endswith(answer):
            problems.append(f'over {db} the service answered {found[db]!r}')
    files = found['files']
    if 'scores.db' not in files or any(uid == 0 for uid in files.values()):
        problems.append(f'the state folder holds {files} (file: owner), not the database of the service\'s own '
                        'identity')
    if sorted(found['stopped'].split()) != ['ExecMainStatus=0', 'Result=success']:
        problems.append(f'the stop ended so: {found["stopped"]}')
    if found['remove'][0] != 0 or found['removed'] != ['masked', 'inactive']:
        problems.append(f'dpkg -r: status {found["remove"][0]}, the service {found["removed"]}, not stopped and '
                        f'masked: {found["remove"][1]}')
    if found['purge'][0] != 0 or found['purged'] != [False, True]:
        problems.append(f'dpkg -P: status {found["purge"][0]}; its settings, the database left: {found["purged"]}, '
                        f'expected the settings gone and the database kept: {found["purge"][1]}')
    if problems:
        problems.append('its journal:\n' + found['journal'])
    return problems


def run(work):
    reasons = [why for why, missing in (
        ('not running as root', os.geteuid() != 0),
        ('systemd-nspawn is not installed (systemd-container)', not shutil.which('systemd-nspawn')),
        ('PostgreSQL is not installed', not os.path.isdir('/usr/lib/postgresql')),
        ('the machine\'s /lib is not a link into /usr', not os.path.islink('/lib'))) if missing]
    if reasons:
        print('the package is not tried in a container: ' + '; '.join(reasons))
        return None
    os.chmod(work, 0o755)
    packages = os.path.join(work, 'packages')
    subprocess.run(['cpack', '-G', 'DEB', '-D', 'CPACK_COMPONENTS_ALL=scores', '-B', packages], cwd=BUILD,
                   check=True, stdout=subprocess.DEVNULL)
    deb = [f for f in os.listdir(packages) if f.startswith('cubematch-scores_') and f.endswith('.deb')]
    server, socket_folder = start_postgres(os.path.join(work, 'postgres'))
    try:
        found = boot(work, os.path.join(packages, deb[0]), socket_folder)
    finally:
        server.terminate()
        server.wait(timeout=60)
    return judge(found)


def main():
    with tempfile.TemporaryDirectory() as folder:
        problems = check(folder) if MODE == 'check' else run(folder)
    if problems is None:
        return SKIPPED
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
