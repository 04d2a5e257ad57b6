"""Level files "<n>.bin": boards grown from the table of level plans with a
seeded generator, and the rules every level must obey."""
import random
import struct

from .binio import GenError

# The game modes in their order, as the game names them (src/varno/GameModes.h).
MODES = ['progress', 'classic', 'arcade', 'puzzle', 'unlimited', 'hot_seat']
PAIRS = [(a, b) for a in range(6) for b in range(a + 1, 6)]


def idx(layer, row, col):
    return layer * 64 + row * 8 + col


def colours_of(t):
    """The colours (0..5) a cell's cube chains with."""
    if t is None or t < 0 or t == 24:
        return ()
    if t < 24:
        return (t % 6,)
    if 45 <= t <= 59:
        return PAIRS[t - 45]
    return ()


def neighbours(i):
    layer, rest = divmod(i, 64)
    row, col = divmod(rest, 8)
    for dl, dr, dc in ((0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1), (1, 0, 0), (-1, 0, 0)):
        l, r, c = layer + dl, row + dr, col + dc
        if 0 <= l < 3 and 0 <= r < 8 and 0 <= c < 8:
            yield idx(l, r, c)


def largest_group(cells):
    best = 0
    for colour in range(6):
        seen = set()
        for start in range(192):
            if start in seen or colour not in colours_of(cells[start]):
                continue
            stack, size = [start], 0
            seen.add(start)
            while stack:
                i = stack.pop()
                size += 1
                for j in neighbours(i):
                    if j not in seen and colour in colours_of(cells[j]):
                        seen.add(j)
                        stack.append(j)
            best = max(best, size)
    return best


def read_plans(path):
    plans = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith('#'):
                continue
            p = line.split()
            if len(p) != 14 or p[0] not in MODES:
                raise GenError('%s:%d: expected 14 fields starting with a mode' % (path, number))
            plan = dict(mode=p[0], goal=int(p[1]), A=int(p[2]), B=int(p[3]), time=int(p[4]),
                        weights=[int(v) for v in p[5:10]], colours=int(p[10]), fill=int(p[11]),
                        upper=int(p[12]), specials={}, line=number)
            for item in p[13].split(','):
                if item == '-':
                    continue
                name, _, count = item.partition(':')
                plan['specials'][name] = int(count or 1)
            plans.append(plan)
    return plans


def grow(plan, seed):
    """A board for the level line: the launcher edges (row 0 and column 0 of the
    bottom layer) stay empty, no colour group reaches three."""
    rnd = random.Random(seed)
    sym = 'sym' in plan['specials']
    cells = [-1] * 192
    ncol = plan['colours']
    spots = [(r, c) for r in range(1, 8) for c in range(1, 8) if not sym or r <= c]
    # The far corner fills first, so the board leaves room in front of the launchers.
    spots.sort(key=lambda rc: (-(rc[0] + rc[1]) + rnd.random() * 6))
    target = max(3, len([1 for r in range(1, 8) for c in range(1, 8)]) * plan['fill'] // 100)
    if sym:
        target = (target + 1) // 2

    def mirror(i):
        layer, rest = divmod(i, 64)
        row, col = divmod(rest, 8)
        return idx(layer, col, row)

    def place(i, t):
        old = cells[i], cells[mirror(i)]
        cells[i] = t
        if sym:
            cells[mirror(i)] = t
        if largest_group(cells) >= 3:
            cells[i], cells[mirror(i)] = old
            return False
        return True

    def put_coloured(i, kind_base):
        for c in rnd.sample(range(ncol), ncol):
            if place(i, kind_base + c):
                return True
        return False

    bottom = []
    for r, c in spots[:target]:
        i = idx(0, r, c)
        if put_coloured(i, 0):
            bottom.append(i)
    # Stacks above filled cells.
    stacked = []
    for k in range(plan['upper']):
        below = [i for i in bottom + stacked if i + 64 < 192 and cells[i + 64] == -1]
        below = [i for i in below if not sym or (i % 64) // 8 <= (i % 64) % 8]
        if not below:
            break
        i = rnd.choice(below) + 64
        if put_coloured(i, 0):
            stacked.append(i)
    placed = [i for i in range(192) if cells[i] >= 0 and (not sym or (i % 64) // 8 <= (i % 64) % 8)]

    def convert(count, fn):
        pool = [i for i in placed if 0 <= cells[i] < 6]
        rnd.shuffle(pool)
        done = 0
        for i in pool:
            if done == count:
                break
            t = fn(cells[i])
            if t is not None and place(i, t):
                done += 1
                placed.remove(i)
        return done

    specials = plan['specials']
    if 'stars' in specials:
        n = specials['stars']
        if sym:
            # Stars on the diagonal count once, the others twice.
            diag = [i for i in placed if (i % 64) // 8 == (i % 64) % 8 and 0 <= cells[i] < 6]
            off = [i for i in placed if (i % 64) // 8 != (i % 64) % 8 and 0 <= cells[i] < 6]
            rnd.shuffle(diag)
            rnd.shuffle(off)
            want_diag = 1 if n % 2 else 0
            chosen = diag[:want_diag] + off[:(n - want_diag) // 2]
            for i in chosen:
                place(i, cells[i] + 6)
                placed.remove(i)
        else:
            convert(n, lambda t: t + 6)
    if 'money' in specials:
        convert(specials['money'] + 1, lambda t: t + 12)
    if 'cracked' in specials:
        convert(specials['cracked'], lambda t: t + 18)
    if 'two' in specials:
        def pair(t):
            options = [45 + k for k, (a, b) in enumerate(PAIRS) if t in (a, b) and max(a, b) < ncol]
            return rnd.choice(options) if options else None
        convert(specials['two'], pair)
    if 'blockers' in specials:
        convert(specials['blockers'], lambda t: 24)
    return cells


def level_bytes(cells, plan):
    w = plan['weights']
    time = -1 if plan['goal'] == 5 else plan['time']
    values = cells + [w[0], w[1], w[2], w[3], w[4], time, plan['goal'], plan['A'], plan['B']]
    return struct.pack('>201i', *values)


def check_level(n, data, plan):
    if len(data) != 804:
        raise GenError('%d.bin is %d bytes' % (n, len(data)))
    v = struct.unpack('>201i', data)
    cells, (wp, we, wl, wf, wr, time, goal, A, B) = list(v[:192]), v[192:]
    where = '%d.bin (levels.txt line %d)' % (n, plan['line'])
    for i, t in enumerate(cells):
        if not (t == -1 or 0 <= t <= 24 or 45 <= t <= 59):
            raise GenError('%s: cell %d holds %d' % (where, i, t))
        if t >= 0 and i >= 64 and cells[i - 64] < 0:
            raise GenError('%s: cell %d floats' % (where, i))
    for k in range(8):
        if cells[idx(0, 0, k)] >= 0 or cells[idx(0, k, 0)] >= 0:
            raise GenError('%s: a launcher edge is blocked' % where)
    if largest_group(cells) >= 3:
        raise GenError('%s: the board starts with a chain' % where)
    present = {c for t in cells for c in colours_of(t)}
    if not present:
        raise GenError('%s: no coloured cube, so the launcher stays empty' % where)
    if min(wp, we, wl, wf, wr) < 0 or not 0 <= goal <= 6:
        raise GenError('%s: bad weights or goal' % where)
    stars = sum(1 for t in cells if 6 <= t <= 11)
    if goal == 0 and A < 1 or goal == 2 and A < 1:
        raise GenError('%s: goal needs a positive A' % where)
    if goal == 1 and (B not in present or A == 0 or A < -1):
        raise GenError('%s: goal colour %d absent or count %d' % (where, B + 1, A))
    if goal == 3 and stars == 0:
        raise GenError('%s: a star goal without stars' % where)
    if goal == 4 and 24 in cells:
        raise GenError('%s: a board to clear holds a stone' % where)
    if goal == 5 and time != -1:
        raise GenError('%s: endless levels have no time limit' % where)
    if goal == 6 and (stars < 5 or stars % 2 == 0 or time < 1 or not 0 <= B <= 9):
        raise GenError('%s: a duel needs an odd number (at least 5) of stars and a turn time' % where)
    if plan['mode'] == 'hot_seat':
        for i in range(192):
            layer, rest = divmod(i, 64)
            r, c = divmod(rest, 8)
            if cells[i] != cells[idx(layer, c, r)]:
                raise GenError('%s: hot-seat board not symmetric' % where)


# Progress levels whose money cubes alone must buy the cheapest shop item.
FIRST_PURCHASE_LEVELS = 3


def check_economy(files, table):
    """The shop is within reach early: the money cubes of the first progress
    levels pay for its cheapest item (the remaining time pays extra)."""
    cheapest = min(int(table['OBITEL_PRICE%d' % i]) for i in range(1, 6))
    coins = sum(1 for n in range(FIRST_PURCHASE_LEVELS)
                for t in struct.unpack('>201i', files['%d.bin' % n])[:192] if 12 <= t <= 17)
    if coins < cheapest:
        raise GenError('the first %d progress levels hold %d money cubes, the cheapest shop item costs %d'
                       % (FIRST_PURCHASE_LEVELS, coins, cheapest))


def level_files(plan_path, counts):
    plans = read_plans(plan_path)
    by_mode = [sum(1 for s in plans if s['mode'] == m) for m in MODES]
    if by_mode != counts:
        raise GenError('levels.txt has %s levels per mode, the string tables count %s' % (by_mode, counts))
    order = [s for m in MODES for s in plans if s['mode'] == m]
    if order != plans:
        raise GenError('levels.txt must list the modes in order: %s' % ', '.join(MODES))
    out = {}
    for n, plan in enumerate(plans):
        data = level_bytes(grow(plan, 1000 + n), plan)
        check_level(n, data, plan)
        out['%d.bin' % n] = data
    return out
