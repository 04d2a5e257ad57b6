#!/usr/bin/python3
"""The score server's systemd unit as its package installs it.

check: `systemd-analyze verify` finds nothing to say of it, and
`systemd-analyze security --offline=true` rates its exposure at 2.0 or less.

run (as root, with systemd-nspawn): a container of this machine's /usr
boots with the package's files, and the service, in its sandbox, answers a
submission over SQLite, its database in its state folder and owned by its
own identity; then over a PostgreSQL database through the local socket;
and stops with status 0. Anywhere else it is skipped (status 77).

usage: service_test.py BUILD check|run
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import layout

BUILD, MODE = sys.argv[1], sys.argv[2]
UNIT = 'lib/systemd/system/cubematch-scores.service'
MAX_EXPOSURE = 2.0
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


# Runs in the container, as a unit ordered after the server's, and writes
# what it found to /result/probe.json.
PROBE = r'''
import json, os, socket, subprocess, time

QUERY = ('id=27&table=s_Varno_type1&n0=%41%42&s0=%31%32%33&u0=1&u1=2&u2=3&u3=4&t=5&rn=3'
         '&res0=f0&res1=140&os=2&lg0=en-GB&lg1=en')
found = {}

def submit():
    deadline = time.monotonic() + 30
    while True:
        try:
            s = socket.create_connection(('127.0.0.1', 8080), timeout=10)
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

def show(*properties):
    out = subprocess.run(['systemctl', 'show', 'cubematch-scores.service']
                         + ['-p' + p for p in properties], capture_output=True, text=True).stdout
    return dict(line.split('=', 1) for line in out.splitlines())

found['sqlite'] = submit()
state = '/var/lib/cubematch-scores'
found['state'] = {n: os.stat(os.path.join(state, n)).st_uid for n in sorted(os.listdir(state))}
with open('/etc/default/cubematch-scores', 'a') as f:
    f.write('DB=postgresql:///postgres?host=/run/postgresql&user=scores\n')
subprocess.run(['systemctl', 'restart', 'cubematch-scores.service'])
found['postgresql'] = submit()
subprocess.run(['systemctl', 'stop', 'cubematch-scores.service'])
found['stopped'] = show('Result', 'ExecMainStatus')
found['journal'] = subprocess.run(['journalctl', '-u', 'cubematch-scores.service', '--no-pager', '-o', 'cat'],
                                  capture_output=True, text=True).stdout
with open('/result/probe.json', 'w') as f:
    json.dump(found, f)
'''

PROBE_UNIT = '''[Unit]
After=cubematch-scores.service
Wants=cubematch-scores.service
[Service]
Type=oneshot
ExecStart=/usr/bin/python3 /result/probe.py
ExecStopPost=/bin/systemctl --no-block poweroff
'''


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


def boot(root, work, socket_folder):
    """Boots a container of the machine's /usr (read-only, its root a tmpfs)
    with the package's program, unit and settings, the probe's unit, no
    network but its own loopback, and PostgreSQL's socket folder; the probe's
    findings."""
    units = os.path.join(work, 'units')
    wants = os.path.join(units, 'multi-user.target.wants')
    os.makedirs(wants)
    shutil.copy(os.path.join(root, UNIT), units)
    with open(os.path.join(units, 'probe.service'), 'w') as f:
        f.write(PROBE_UNIT)
    for unit in ('cubematch-scores.service', 'probe.service'):
        os.symlink('../' + unit, os.path.join(wants, unit))
    os.symlink('/dev/null', os.path.join(units, 'systemd-firstboot.service'))
    os.symlink('/lib/systemd/system/multi-user.target', os.path.join(units, 'default.target'))
    settings = os.path.join(work, 'default')
    shutil.copytree(os.path.join(root, 'etc/default'), settings)
    result = os.path.join(work, 'result')
    os.makedirs(result)
    with open(os.path.join(result, 'probe.py'), 'w') as f:
        f.write(PROBE)
    machine = f'cubematch-scores-test-{os.getpid()}'
    command = ['systemd-nspawn', '--quiet', '--directory=/', '--volatile=yes', '--register=no',
               '--machine=' + machine, '--private-network',
               '--overlay-ro=/usr/sbin:' + os.path.join(root, 'usr/sbin') + ':/usr/sbin',
               '--bind-ro=' + units + ':/etc/systemd/system', '--bind=' + settings + ':/etc/default',
               '--bind-ro=' + socket_folder + ':/run/postgresql', '--bind=' + result + ':/result', '--boot']
    if not os.path.isdir('/run/systemd/system'):
        # No service manager here to put the container in a scope of its own.
        command.insert(1, '--keep-unit')
    try:
        boot = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=240)
    finally:
        shutil.rmtree('/run/systemd/nspawn/propagate/' + machine, ignore_errors=True)
    path = os.path.join(result, 'probe.json')
    if not os.path.exists(path):
        raise RuntimeError(f'the container ended without the probe\'s findings (status {boot.returncode}):\n'
                           + re.sub(r'\x1b\[[0-9;]*m', '', boot.stdout + boot.stderr)[-4000:])
    with open(path) as f:
        return json.load(f)


def run(root):
    reasons = [why for why, missing in (
        ('not running as root', os.geteuid() != 0),
        ('systemd-nspawn is not installed (systemd-container)', not shutil.which('systemd-nspawn')),
        ('PostgreSQL is not installed', not os.path.isdir('/usr/lib/postgresql'))) if missing]
    if reasons:
        print('the service is not started in a container: ' + '; '.join(reasons))
        return None
    problems = install(root)
    with tempfile.TemporaryDirectory() as work:
        os.chmod(work, 0o755)
        server, socket_folder = start_postgres(os.path.join(work, 'postgres'))
        try:
            found = boot(root, work, socket_folder)
        finally:
            server.terminate()
            server.wait(timeout=60)
    answer = '\r\n\r\n1-*-AB-*-123\n'
    for db in ('sqlite', 'postgresql'):
        if not found[db].startswith('HTTP/1.1 200 ') or not found[db].endswith(answer):
            problems.append(f'over {db} the service answered {found[db]!r}')
    files = found['state']
    if 'scores.db' not in files or any(uid == 0 for uid in files.values()):
        problems.append(f'the state folder holds {files} (file: owner), not the database of the service\'s own '
                        'identity')
    if found['stopped'] != {'Result': 'success', 'ExecMainStatus': '0'}:
        problems.append(f'the stop ended so: {found["stopped"]}')
    if problems:
        problems.append('its journal:\n' + found['journal'])
    return problems


def main():
    with tempfile.TemporaryDirectory() as root:
        problems = check(root) if MODE == 'check' else run(root)
    if problems is None:
        return SKIPPED
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
