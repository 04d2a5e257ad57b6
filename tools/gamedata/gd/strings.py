"""String tables, language list, option and URL tables and resolution packs."""
import os
import re

from .binio import GenError, encode_table

LANGUAGES = [('en', 'English'), ('de', 'Deutsch')]

HERO_NAMES = {'BENTEN', 'BENTEN_FINAL', 'DZUBOKKO', 'KICUNE', 'KIRIN_LEFT', 'KIRIN_RIGHT',
              'NINGYO', 'OBAKE', 'SYATIHOKO', 'TENGU'}
DUEL_HEROES = {'TENGU', 'SYATIHOKO', 'OBAKE', 'NINGYO', 'KICUNE', 'DZUBOKKO'}

# The game modes in their order, as the text tables' keys name them
# (COUNT_LEVELS_<mode>; the unlimited mode is ANLIM, the hot seat HOTSEAT).
MODES = ['PROGRESS', 'CLASSIC', 'ARCADE', 'PUZZLE', 'ANLIM', 'HOTSEAT']

# Screen sizes the platform layer offers, by scale class folder.
RESOLUTIONS = {
    's': [(176, 208), (176, 220)],
    'q': [(240, 320), (320, 240), (240, 240)],
    'v': [(480, 640), (640, 480), (480, 480), (480, 800), (800, 480)],
}

# Keys the code looks up in every language.
REQUIRED = '''
CONTINUE RESTART_LEVEL DISCONNECT SINGLE_GAME HOTSEAT_GAME CHANGE_PROFILE SETTINGS HIGHSCORES
HELP MORE_GAMES ABOUT EXIT OK BACK YES NO NEW_GAME DOWN START PLAY SHOP SKIP NEXT BUY CLOSE SITE
CANCEL SELECT DELETE SHOW UPDATE PROGRESS_GAME CLASSIC_GAME ARCADE_GAME PUZZLE_GAME ANLIM_GAME
LEVEL HELPBUTTON_1 HELPBUTTON_2 HELPBUTTON_3 HELPBUTTON_4 CONTROLS SOUND_ON SOUND_OFF SOUND_VOL
MUSIC_VOL MOUSE0 MOUSE1 LOCAL_HISCORE GLOBAL_HISCORE HISCORE_TITLE HISCORE_TITLE_CLASSIC
HISCORE_TITLE_ARCADE HISCORE_TITLE_PUZZLE ADD_PROFILE ENABLE_SOUND EXIT_GAME
TERMINATE_CURRENT_GAME ASK_NEW_CONTINUE ASK_DELETE_SAVE RESTART_QUESTION CURRENT_PROFILE
PROFILE_CREATED WAIT_DATA NO_SCORE_SERVER NO_SCORES_YET SCORES_UNREACHABLE SCORES_TIMED_OUT
SCORES_UNREADABLE SCORES_REFUSED OPEN_URL_MESSAGE HELP_STR1 HELP_STR2 HELP_STR3 HELP_STR4
HELP_TOUCH_STR1 HELP_TOUCH_STR2 HELP_TOUCH_STR3 HELP_TOUCH_STR4 ABOUT_INFO GAME_SITE_URL
GAME_SITE_URL2 SUPPORT_EMAIL END_GAME GAME_PROBLEM_TITLE GAME_PROBLEM_0 GAME_PROBLEM_1
GAME_PROBLEM_2 GAME_PROBLEM_3 GAME_PROBLEM_4 GAME_PROBLEM_5 GAME_PROBLEM_6 GAME_PROBLEM_HOTSEAT
GAME_NO_TIMER GAME_TIMER GAME_PROBLEM_1_TEXT1 GAME_PROBLEM_1_TEXT2 SCORE_RECORD SCORE_NOTRECORD
SCORE SPEC_CUBES CUBES TIME MONEY SCORE_BONUS BONUS_TOTAL NO_FIRE DEFEATED END_TIME
HOT_SEAT_RESULT1 HOT_SEAT_RESULT2 GAME_BOSS_WIN GAME_BOSS_DEFEATED PLAYER_TURN AI_FEAR AI_TURN
HISCORE_TITLE_TABLE TOTAL_SCORE PRICE MENU_OBITEL_NOMONEY MENU_OBITEL_DESCR5 CTRL_ACTIONS
CTRL_DEFAULT ENTER_NAME PAL_COLORS_COUNT HEROES_DIALOG_COUNT
'''.split() + ['LEVEL COMPLETE'] + ['COUNT_LEVELS_' + m for m in MODES] + \
    ['MENU_OBITEL%d' % i for i in range(5)] + ['OBITEL_PRICE%d' % i for i in range(1, 6)] + \
    ['MENU_OBITEL_DESCR%d_%d' % (i, j) for i in range(5) for j in range(5)]

# Drawn straight with a bitmap font: no tags, one line.
PLAIN = ['NO_FIRE', 'DEFEATED', 'END_TIME', 'LEVEL COMPLETE', 'HOT_SEAT_RESULT1',
         'HOT_SEAT_RESULT2', 'GAME_BOSS_WIN', 'GAME_BOSS_DEFEATED', 'PLAYER_TURN', 'AI_FEAR',
         'AI_TURN', 'CTRL_ACTIONS', 'CTRL_DEFAULT', 'ENTER_NAME', 'GAME_SITE_URL',
         'GAME_SITE_URL2', 'SUPPORT_EMAIL']

TAGS = {'BR', 'P', '/P', 'ALIGN', 'VALIGN', 'FONT', 'ANIM', 'IMG', 'TOKEN'}


def read_source(path):
    """KEY=value lines; '#' comments; \\n is a line break, \\\\ a backslash."""
    entries = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line.strip() or line.startswith('#'):
                continue
            if '=' not in line:
                raise GenError('%s:%d: no "=" in %r' % (path, number, line))
            key, value = line.split('=', 1)
            if key in entries:
                raise GenError('%s:%d: %s given twice' % (path, number, key))
            entries[key] = re.sub(r'\\(.)', lambda m: '\n' if m.group(1) == 'n' else m.group(1), value)
    return entries


def read_dialogs(path):
    plan = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            if not line.strip() or line.startswith('#'):
                continue
            i, level, prev, first, pages, back, p1, p2 = line.split()
            plan.append(dict(index=int(i), level=int(level), prev=int(prev), first=int(first),
                             pages=int(pages), back=int(back), person1=p1, person2=p2))
    return plan


def dialog_entries(plan):
    out = {'HEROES_DIALOG_COUNT': str(len(plan))}
    for d in plan:
        i = d['index']
        out['HEROES_DIALOG_LEVEL%d' % i] = str(d['level'])
        out['HEROES_DIALOG_PREV%d' % i] = str(d['prev'])
        out['HEROES_DIALOG_PERS_FIRST%d' % i] = str(d['first'])
        out['DIALOG_COUNT%d' % i] = str(d['pages'])
        out['HEROES_DIALOG_NBACK%d' % i] = str(d['back'])
        out['HEROES_DIALOG%d_PERSON1' % i] = d['person1']
        out['HEROES_DIALOG%d_PERSON2' % i] = d['person2']
    return out


def load_languages(textdir):
    common = read_source(os.path.join(textdir, 'common.txt'))
    common.update(dialog_entries(read_dialogs(os.path.join(textdir, 'dialogs.txt'))))
    tables = {}
    for lang, _ in LANGUAGES:
        own = read_source(os.path.join(textdir, lang + '.txt'))
        clash = sorted(set(own) & set(common))
        if clash:
            raise GenError('%s.txt sets shared keys: %s' % (lang, ', '.join(clash)))
        table = dict(common)
        table.update(own)
        tables[lang] = table
    return tables


def level_counts(table):
    return [int(table['COUNT_LEVELS_' + m]) for m in MODES]


def check_rich(key, value):
    """What the rich-text parser would refuse."""
    at = 0
    while True:
        lt = value.find('<', at)
        if lt < 0:
            return
        gt = value.find('>', lt)
        if gt < 0:
            raise GenError('%s: "<" without ">"' % key)
        body = value[lt + 1:gt].split()
        if not body or body[0].upper() not in TAGS:
            raise GenError('%s: unknown tag <%s>' % (key, value[lt + 1:gt]))
        for attr in body[1:]:
            if '=' not in attr and body[0].upper() != 'FONT':
                raise GenError('%s: attribute without "=" in <%s>' % (key, value[lt + 1:gt]))
        at = gt + 1


def check_tables(tables):
    langs = list(tables)
    base = tables[langs[0]]
    for lang in langs:
        t = tables[lang]
        missing = [k for k in REQUIRED if k not in t]
        if missing:
            raise GenError('res_%s.dat lacks %s' % (lang, ', '.join(missing)))
        for other in langs:
            extra = sorted(set(t) - set(tables[other]))
            if extra:
                raise GenError('keys of res_%s.dat missing from res_%s.dat: %s'
                               % (lang, other, ', '.join(extra)))
        for k, v in t.items():
            check_rich(k, v)
        for k in PLAIN:
            if '<' in t[k] or '\n' in t[k]:
                raise GenError('%s in res_%s.dat must be plain one-line text' % (k, lang))
        if len(t['CTRL_ACTIONS'].split(';')) != 9:
            raise GenError('CTRL_ACTIONS in res_%s.dat needs nine names' % lang)
    counts = level_counts(base)
    if min(counts) < 1 or counts[0] > 30:
        raise GenError('level counts out of range: %s' % counts)
    for k in ['GAME_SITE_URL', 'GAME_SITE_URL2', 'SUPPORT_EMAIL']:
        if ' ' in base[k]:
            raise GenError('%s holds a blank' % k)
    # Dialog plan: chained records exist, names are known, pages are written.
    n = int(base['HEROES_DIALOG_COUNT'])
    if n > 0 and n < 2 or n > 11 and n < 13:
        raise GenError('dialog records 0 and 11 chain into 1 and 12; %d records break that' % n)
    for i in range(n):
        for p in (1, 2):
            name = base['HEROES_DIALOG%d_PERSON%d' % (i, p)]
            if name not in HERO_NAMES:
                raise GenError('dialog %d: unknown person %s' % (i, name))
        level = int(base['HEROES_DIALOG_LEVEL%d' % i])
        if not -1 <= level < counts[0]:
            raise GenError('dialog %d: level %d outside the progress levels' % (i, level))
        if not 0 <= int(base['HEROES_DIALOG_NBACK%d' % i]) <= 3:
            raise GenError('dialog %d: no such background' % i)
        pages = int(base['DIALOG_COUNT%d' % i])
        if pages < 1:
            raise GenError('dialog %d has no pages' % i)
        for lang in langs:
            for p in range(pages):
                if 'DIALOG%d_%d' % (i, p) not in tables[lang]:
                    raise GenError('res_%s.dat lacks DIALOG%d_%d' % (lang, i, p))
    for k, v in base.items():
        if k.startswith('MULYPLAYER_AVATAR_') and v not in DUEL_HEROES:
            raise GenError('%s: %s is no duel opponent' % (k, v))
        if k.startswith('TIPS_ICON_') and not 0 <= int(v) <= 10:
            raise GenError('%s: tip %s out of 0..10' % (k, v))
    pal = int(base['PAL_COLORS_COUNT'])
    for i in range(pal):
        entries = [int(x) for x in base['PAL_COLORS%d' % i].split(';')]
        if entries[0] != 0xFF00FF or any(not 0 <= e <= 0xFFFFFF or e == 0xFF00FF for e in entries[1:]):
            raise GenError('PAL_COLORS%d: the transparent entry first, then 0xRRGGBB values other than it' % i)
        if len(entries) != 8:
            raise GenError('PAL_COLORS%d: the beam has eight palette entries' % i)


def table_files(tables, options):
    """Every table file of the archive root."""
    files = {}
    for lang, _ in LANGUAGES:
        files['res_%s.dat' % lang] = encode_table(sorted(tables[lang].items()), 1)
    files['lang.dat'] = encode_table([('LANG', ';'.join(n for _, n in LANGUAGES)),
                                      ('ID', ';'.join(i for i, _ in LANGUAGES))], 1)
    files['options.dat'] = encode_table(sorted(options.items()), 1)
    files['url.dat'] = encode_table([('VENDOR_URL', 'http://www.example.com/')], 1)
    files['url_en.dat'] = encode_table([('VENDOR_URL', 'http://www.example.com/en/')], 1)
    files['url_de.dat'] = encode_table([('VENDOR_URL', 'http://www.example.com/de/')], 1)
    for folder, sizes in RESOLUTIONS.items():
        for w, h in sizes:
            files['%dx%d.dat' % (w, h)] = encode_table([('PATH', folder)], 0)
    return files


def all_characters(tables):
    chars = set()
    for t in tables.values():
        for v in t.values():
            chars |= set(v)
            chars |= set(v.upper())
    chars -= {'\n', '\r'}
    return chars
