#!/usr/bin/env python3
"""List the romanised words the names are made of, and those docs/GLOSSARY.md does not explain.

Run from anywhere:  python3 scripts/glossary-words.py [--missing | --all] [--strings] [--min N]

The script reads every identifier of src/, tools/ and sql/ (C++, SQL, the SQL macro library and
Python; comments and string literals are left out, the "--#" macro lines of the SQL scripts are
read as code; with --strings the names inside string literals count too: the SQL the C++ code
sends, the XML element names it writes, its settings keys and file names). It splits each one
into pieces on underscores, digits and changes of case ("KikanSagaku2_A" gives Kikan, Sagaku,
A) and counts for each piece, case ignored, the identifiers it stands in. A piece standing in
N (default 3) or more identifiers is

  letter     when it is one letter (a prefix such as T or F, a coordinate, a counter);
  English    when it is in ENGLISH below (an English word or a common abbreviation), or reads,
             whole, as a run of them ("LINECOLOR" = line + color);
  explained  when the glossary's first column names it (a word, a variant in brackets, a
             prefix, a code column, a table), or it reads, whole, as a run of such words and
             of English pieces, after a prefix or not ("KAMOKUMST" = Kamoku + MST,
             "SYOKYAKUGAKU" = Syokyaku + Gaku, "TKMKREC" = T + Kmk + Rec);
  missing    otherwise: a romanised word the glossary has still to decode.

It prints every romanised word (explained or missing) with the number of identifiers it stands
in and a few of them; --missing prints the missing ones only, --all the English pieces and the
letters too. It exits with 1 while a word is missing, 0 when none is. With --strings it also
names the entries of ENGLISH that no listed piece holds any more.
"""

import argparse
import collections
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SCAN_DIRS = ("src", "tools", "sql")
GLOSSARY = ROOT / "docs" / "GLOSSARY.md"

# English words (lower case), then the abbreviations and names of English, each with what it
# stands for.
ENGLISH_WORDS = """
bring others services through
each ports road silence what
as at be by do go if in it no of ok on or to up abort above abs absolute abstract accept accepted
access account accounts action activate activated active add added address adjust affected after
again age agree alias align alignment all allow allowed always amount amounts and animate animation
answer any append application apply archive area areas argument arguments array arrow aside ask
aspect asset assets assign atom attach attached attachment attachments attribute attributes avail available back
background backup bad balance band banded bar base basic batch beep before begin begun belongs below bin binary
bind bit bits blank blanks blind blob block bold book boolean border both bottom bound box branch
branches break browse brush budget budgets buffer build builder built busy button buttons byte bytes
cache cached call callback calls can cancel cancelled cap caption captions capture caret case cash
cashflow cast catalogue category cell cells center chain change changed channel char character chars
chart check checked child children choice choose chooser chord chunk cipher clamp class clause clean clear
click clicked client clipboard clock close closed closer closing cloud club code codes collate color
colors column columns combo comma command commands comment commit committed common company compare
complete computed computer computers condition conditions configured confirmed conflict connect
connected connection connections constraint constraints content contents context control controls
convert converter copies copy count counts crash create created creates credit critical cross currency
current cursor custom cut damaged data database databases date dates day days deactivate deadline
debit debug decimal decimals declare decode decoder decompress decrypt default delegate delete
delimiter department departments depreciation derive description desktop destination destroy detach detail details device
dialect dialog diameter diff digest digit digits direct direction directory disable disabled discard
disconnect disk display document documents done dot dots double down download draw drive drop
dropped duplex earlier easy echo edit editable element ellipse empty enabled encode encoding encrypt
encrypted encryption end ending ends engine ensure enter entries entry environment epoch erase error errors
escape even event events exact exception exchange exclude exclusive execute exist existence existing
exists exit expected export expression extra face facility factory fail failed failure fallback false
family fault fetch field fields figures file filename files fill filled filter filters final find
finish firebird first fiscal fit fix fixed flag flags flat float flood floor flush focus focused folder
folders font for force foreground foreign forget form format forward found fraction frame free from
full function gate gated generator geometry getter give given global gone gradation gray grid group groups
guard had half handle handler has hash have head header heading height held help here hex hidden hide
high highlight hint hints history hit holder holds home hook hooks horizontal host hour icon identity ignore
image import imported inactive inch income index indexed inflate information input insert inserted inset install
installed instance integer into invalid italic item items japanese job jobs join journal julian jump just
keep kept key keys kill kind kinds known label labels landscape large last later latin layout lead leave
left leftovers length lengths letter letters level license limbo limit limits line lines link list listener literal live
load loaded loader local locale location lock locked log logged logging logical login logon long loop loss
lost low lower made mail main major make map margin margins mark marker marks mask master masters
match matching maximized maximum may medical member memo memory menu merge message messages metadata method
metrics minimized minimum minor minus minute missing modal mode model modifier module modules money
month months more most mount mouse move moves movie name named names native navigation need needed net
network new next node non none normal not note notes nothing notify now null number numbers numeric
object observer odd off offered office offset old once one only open opened opener opening operation
operator option options order orientation origin other out outcome output over overflow override overwrite
own owner pack pad page pages paint painter pair palette pane panel paper parameter parent parse
parsed parser part parts pass password past paste path paths pattern pen pending per period periods
permission permissions permit pick picture pictures pie pipe pitch pixel place places placing plain platform plus
point points policy polygon popup port portrait position post precision prepare prepared press
pressed preview previous print printable printer private probe procedure procedures process product profit
program progress prompt properties property protocol proxy pump put quality quarter query quiet quit
quote quoted radio raise range raster rate rates ratio ratios raw read reader reading ready real
reason receive received record records recover rectangle recycle reduced reference refresh refusal refused region
register registered registry regular reject rejected relation relative relay release reload
remaining remote remove removed rename render replace replacement reply report reported request
requested require reserve reset resize resolution resolve resolver restart restore restored restrict
result retaining retry return returned revision rewrite right rights role roll rollback root round
rounded route routines row rows rule rules run running runs runtime safe sales salt same sample save saved
savepoint scale scan schema scope scratch screen script scripts scroll search second seconds section
sections seek select selected selection self send sender separator separators serial server service session
setting settings settle setup shape share shared sheet shift short show showing shown shutdown side
sides sign signal signals silent since single sink size sizes skip slot slots socket solid sort
sorted source space spacing span spans speed split sql stable staged stale stamp standard start
started starts startup state statement statements static status step steps stock stop stopped store
stored stranded stream stretch strike string strip style styled styles suffix sum summary sums supported
surrogate switch system tab tables tag tail take taken target tax template temporary term terminal
terminate terminated test text texts there this thread time timeout timer timestamp tip title titles
too tool top total totals touch trace trailing transaction transfer transferred transform transient
translator transparent tree trigger triggers trim true truncate try two type typed types underline
undo unfinished unicode unique unknown unlink unpack unreadable unsigned unused update upload upper
usage use used user uuid valid validate value values variable variables variant vars verify version vertical view
visible void wait waiter warning warnings was watch watcher web when where while whole why widget
widgets width window windows with without wizard word words work worker working wrap wrapper write
writer written wrong year years yen yes zero zoom
deleted describe figure hold writable
attempt percent
canonical copied fits mime question shut oldest sweep say slice token
attempts beyond drawing duration front modes piece push reach readable segment shadow the turn waiting
""".split()

ENGLISH_WITH_REASON = {
    "prp": "properties (the services' isc_spb_prp_… tags)",
    "sm": "shutdown mode (isc_spb_prp_sm_… values)",
    "er": "error (libzip's ZIP_ER_… codes)",
    "rects": "rectangles",
    "pid": "process identifier",
    "af": "address family (the sockets' AF_… constants)",
    "sin": "socket internet address (sockaddr_in's sin_… fields)",
    "sockaddr": "socket address (the sockets' address records)",
    "sock": "socket (the sockets' SOCK_… constants)",
    "tcpi": "TCP information (tcp_info's tcpi_… fields)",
    "addr": "address",
    "inet": "internet (the sockets' AF_INET and inet_… names, the engine's inet:// names)",
    "adm": "administration",
    "aes": "Advanced Encryption Standard",
    "ai": "address information (getaddrinfo's ai_…)",
    "ampm": "AM / PM",
    "anime": "animation (xAnimeProgressDialog)",
    "ansi": "the ANSI code page (Shift_JIS here)",
    "api": "application programming interface",
    "app": "application",
    "arg": "argument",
    "args": "arguments",
    "asc": "ascending",
    "ascii": "ASCII",
    "att": "attachment (Firebird's isc_att_…)",
    "attr": "attribute",
    "attrs": "attributes",
    "auth": "authentication",
    "auto": "automatic",
    "avi": "a video file format (the progress animation)",
    "bak": "backup (gbak)",
    "bal": "balance",
    "bk": "background",
    "bkp": "backup (Firebird service parameters)",
    "bl": "the type of a row of the branch list (BLType)",
    "blr": "binary language representation (Firebird's compiled views and procedures)",
    "bmp": "bitmap (the BMP picture format)",
    "bof": "beginning of file",
    "bom": "byte-order mark",
    "bool": "Boolean",
    "bp": "balance sheet / profit and loss (BPFLG: the statement an account belongs to)",
    "bs": "balance sheet",
    "btn": "button",
    "buf": "buffer",
    "ca": "current assets (an element of the export's balance-sheet pattern, beside PPE, IOA)",
    "calc": "calculate",
    "calcu": "calculation",
    "callout": "callout",
    "cb": "callback",
    "cbox": "check box",
    "cd": "code",
    "cf": "cash flow",
    "chg": "change",
    "cl": "client (AppTitle_CL)",
    "cloexec": "close on exec",
    "cmb": "combo box",
    "cmd": "command",
    "cnt": "count",
    "co": "common (the common department's share of an opening amount: CO, m_co)",
    "col": "column",
    "colour": "colour (British spelling)",
    "cols": "columns",
    "comp": "compressed, compare",
    "con": "connection",
    "config": "configuration",
    "const": "constant",
    "cont": "continued",
    "conv": "convert",
    "corp": "corporation",
    "cp": "code page (cpShiftJis, cpEucJp)",
    "cr": "carriage return",
    "crc": "cyclic redundancy check",
    "cs": "client/server (nvatCS); combo style (csDropDown); case-sensitive (CS_BINARY)",
    "csv": "comma-separated values",
    "ctl": "control",
    "ctls": "controls",
    "ctrl": "control",
    "ctx": "context",
    "ctxt": "context",
    "cur": "cursor, current",
    "curl": "libcurl",
    "curle": "libcurl's error codes",
    "curlopt": "libcurl's options",
    "curr": "currency",
    "daialog": "dialog, misspelt in stored names (TDaialogPlace)",
    "dash": "dash",
    "dat": "data (the data set's database)",
    "db": "database",
    "dbl": "double",
    "dd": "day (two digits)",
    "dec": "decimal",
    "def": "definition, default",
    "del": "delete",
    "delim": "delimiter",
    "dept": "department",
    "desc": "description, descending",
    "dest": "destination",
    "dev": "device",
    "diag": "diagonal",
    "dic": "dictionary",
    "dir": "directory",
    "dirs": "directories",
    "dis": "dis- (DisConnected)",
    "disp": "display",
    "div": "divide",
    "dlg": "dialog",
    "dm": "data module",
    "dn": "download (Dn_Day beside Up_Day)",
    "doc": "document",
    "dpb": "database parameter block (Firebird)",
    "dpi": "dots per inch",
    "dt": "date",
    "ea": "East Asian width (ICU)",
    "ecb": "electronic code book",
    "ed": "end, edit (EdMonNo, ED_COL)",
    "edno": "end number (of a period range)",
    "em": "encryption method (libzip)",
    "emf": "enhanced metafile",
    "enc": "encoding",
    "env": "environment",
    "eof": "end of file",
    "era": "era (of the Japanese calendar)",
    "err": "error",
    "esc": "escape",
    "euc": "Extended Unix Code (EUC-JP)",
    "evp": "OpenSSL's envelope API",
    "ex": "extended",
    "exe": "executable",
    "exec": "execute",
    "exp": "export",
    "ext": "extension",
    "fb": "Firebird (Fb15, Fb30: its versions)",
    "fd": "file descriptor",
    "fdb": "Firebird database file",
    "ff": "hexadecimal FF",
    "fileno": "file number",
    "fk": "function key",
    "fl": "flags (libzip)",
    "flg": "flag",
    "fm": "form (TfmDataTusin); file mode (fmOpenRead)",
    "fmt": "format",
    "frac": "fraction",
    "ftp": "File Transfer Protocol",
    "func": "function",
    "gcm": "Galois/counter mode",
    "gds": "the Firebird error codes (gds)",
    "gen": "generator (Firebird's sequences)",
    "grad": "gradient",
    "hist": "history",
    "hkdf": "HMAC-based key derivation",
    "horz": "horizontal",
    "hratio": "horizontal ratio",
    "html": "HTML",
    "iconv": "the C library's character-set conversion",
    "id": "identifier",
    "ident": "identifier",
    "idx": "index",
    "ime": "input method editor",
    "imp": "ImpCtrl_…: the input-control settings of the description and partner fields",
    "inc": "incremental",
    "inf": "information",
    "info": "information",
    "ini": "initialisation file",
    "init": "initialise",
    "ins": "insert",
    "int": "integer",
    "io": "input/output",
    "ip": "Internet Protocol",
    "ipa": "libwmf's device layer (its wmf_ipa_… helpers)",
    "isc": "the Firebird client API (isc_…)",
    "iso": "ISO",
    "jan": "Japanese Article Number (a bar code)",
    "jis": "Japanese Industrial Standards (JIS, Shift_JIS)",
    "jp": "Japan (EucJp)",
    "jpeg": "JPEG",
    "katakana": "the Japanese syllabary for foreign words (LCMAP_KATAKANA)",
    "kb": "kilobyte",
    "lbl": "label",
    "lc": "logging category; locale (LCMapString)",
    "lcmap": "locale map (LCMapString)",
    "le": "little-endian (Utf16LE)",
    "len": "length",
    "lf": "line feed",
    "ln": "line",
    "lo": "low (Lo, the lower bound of an array)",
    "mac": "message authentication code",
    "maint": "maintenance",
    "man": "manager",
    "max": "maximum",
    "mem": "memory",
    "mess": "message",
    "meta": "meta-",
    "mf": "main form (MFTop, MFWidth: the place and size of the main window)",
    "mgr": "manager",
    "min": "minimum",
    "mm": "month (two digits)",
    "mon": "month (StMonNo); Firebird's monitoring tables (MON$)",
    "mono": "monochrome",
    "msg": "message",
    "mst": "master (tables: KAMOKUMST)",
    "mul": "multiply",
    "multi": "multiple",
    "mutex": "mutual exclusion",
    "my": "my (AMySelf); My Number, the personal number of Japan's tax system",
    "mynumber": "My Number, the personal number of Japan's tax system",
    "ns": "namespace (libxml2)",
    "num": "number",
    "ocr": "optical character recognition (a font)",
    "oem": "original equipment manufacturer (an OEM edition)",
    "op": "operator",
    "ope": "operator",
    "opt": "option",
    "os": "operating system",
    "ossl": "OpenSSL",
    "par": "parent, per",
    "param": "parameter",
    "params": "parameters",
    "pas": "password",
    "pdf": "PDF",
    "pg": "page",
    "pixmap": "pixel map (Qt)",
    "pk": "primary key",
    "pkey": "private/public key (OpenSSL)",
    "pl": "profit and loss",
    "pm": "post meridiem; pixel metric (Qt's PM_…)",
    "pnl": "panel",
    "poly": "many (polyline, polygon)",
    "pos": "position",
    "ppi": "pixels per inch",
    "pr": "print, procedure result",
    "pre": "previous, before",
    "preedit": "pre-edit text of an input method",
    "prev": "previous",
    "prn": "print",
    "proc": "procedure",
    "ps": "pen style (Windows PS_… constants)",
    "pthread": "POSIX threads",
    "ptr": "pointer",
    "qt": "Qt",
    "quint": "Qt's unsigned integer types (quint16 …)",
    "rb": "radio button",
    "re": "re- (ReSet, ReName)",
    "rect": "rectangle",
    "recv": "receive",
    "ref": "reference",
    "reg": "registry, register",
    "repo": "repository (of editor properties)",
    "res": "restore (Firebird service parameters)",
    "rev": "revision",
    "rgb": "red, green, blue",
    "rlim": "resource limit (getrlimit's rlim_t, rlim_cur, RLIM_INFINITY)",
    "rlimit": "resource limit (setrlimit's RLIMIT_…)",
    "rm": "remove",
    "rop": "raster operation (Windows ROP codes)",
    "rpr": "repair (Firebird service parameters)",
    "sa": "stand-alone (nvatSA); the signal action of the C library",
    "sb": "stat buffer; server-based (SBC)",
    "sbc": "server-based computing (the remote-desktop solutions of SbcNames)",
    "sec": "section (of a settings file)",
    "secs": "seconds",
    "sel": "select, selection",
    "serch": "search, misspelt in stored names (IncSerchTimer)",
    "serever": "server, misspelt in stored names (FenmorClubSerever)",
    "sha": "Secure Hash Algorithm",
    "sig": "signal",
    "slist": "libcurl's string list",
    "so": "socket option; seek origin",
    "sp": "stored procedure; standard pixmap",
    "spb": "service parameter block (Firebird)",
    "src": "source",
    "ssl": "Secure Sockets Layer",
    "sta": "start",
    "stat": "statistics, status",
    "std": "standard",
    "stmt": "statement",
    "stno": "start number (of a period range)",
    "str": "string",
    "strerror": "error string",
    "sts": "status",
    "sub": "sub-",
    "svc": "service (Firebird)",
    "svg": "scalable vector graphics",
    "sw": "switch",
    "sym": "symbolic",
    "sync": "synchronise",
    "sys": "system",
    "tb": "trial balance",
    "tbl": "table",
    "tcp": "Transmission Control Protocol",
    "tel": "telephone",
    "temp": "temporary",
    "tls": "Transport Layer Security",
    "tpb": "transaction parameter block (Firebird)",
    "tr": "transaction",
    "trans": "transfer",
    "trunc": "truncate",
    "tt": "tool tip",
    "tm": "broken-down time (struct tm of the C library, tm_hour, tm_mday …)",
    "tv": "time value (struct timespec's tv_sec, tv_nsec)",
    "txt": "text",
    "uc": "user code (USERCODE of an account)",
    "ucnv": "ICU's converter API",
    "ucs": "universal character set",
    "ui": "user interface",
    "uint": "unsigned integer",
    "un": "un- (UnCheck, LOCK_UN)",
    "upd": "update",
    "url": "URL",
    "utf": "Unicode transformation format",
    "util": "utility",
    "val": "value",
    "var": "variant, variable",
    "ver": "version",
    "vert": "vertical",
    "viewport": "viewport",
    "vratio": "vertical ratio",
    "wa": "widget attribute (Qt)",
    "win": "window",
    "wm": "window manager",
    "wmf": "Windows metafile",
    "xml": "XML",
    "xpb": "parameter block builder (Firebird)",
    "yy": "year (two digits)",
    "zip": "ZIP; postal code (ZipCode)",
}

ENGLISH = set(ENGLISH_WORDS) | set(ENGLISH_WITH_REASON)

# ---------------------------------------------------------------------------------------------
# Reading identifiers

IDENT = r"[A-Za-z_][A-Za-z0-9_]*"
NUMBER = r"\d[\w.']*"  # consumed whole, so 0x1F or 1E20 yield no identifier

CPP_TOKEN = re.compile(
    r'(?P<raw>\b(?:u8|u|U|L)?R"(?P<d>[^(\s]*)\(.*?\)(?P=d)")'
    r'|(?P<str>"(?:\\.|[^"\\\n])*")'
    r"|(?P<chr>'(?:\\.|[^'\\\n])*')"
    r"|(?P<line>//[^\n]*)"
    r"|(?P<block>/\*.*?\*/)"
    r"|(?P<include>^[ \t]*#[ \t]*include[^\n]*)"
    rf"|(?P<num>{NUMBER})"
    rf"|(?P<id>{IDENT})",
    re.S | re.M,
)

SQL_TOKEN = re.compile(
    r"(?P<macro>^[ \t]*--#)"  # a macro line: the rest of it is code
    r"|(?P<line>--[^\n]*)"
    r"|(?P<block>/\*.*?\*/)"
    r"|(?P<str>'(?:''|[^'])*')"
    r'|(?P<quoted>"(?:""|[^"])*")'
    rf"|(?P<num>{NUMBER})"
    rf"|(?P<id>{IDENT})",
    re.S | re.M,
)

PY_TOKEN = re.compile(
    r'(?P<str3>(?:"""|\'\'\').*?(?:"""|\'\'\'))'
    r'|(?P<str>"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\')'
    r"|(?P<line>#[^\n]*)"
    rf"|(?P<num>{NUMBER})"
    rf"|(?P<id>{IDENT})",
    re.S | re.M,
)

LANGUAGES = {".h": CPP_TOKEN, ".cpp": CPP_TOKEN, ".sql": SQL_TOKEN, ".sqlm": SQL_TOKEN, ".py": PY_TOKEN}


def identifiers_of(text, token, strings=False):
    for m in token.finditer(text):
        if m.lastgroup == "id":
            yield m.group("id")
        elif m.lastgroup == "quoted" or (strings and m.lastgroup in ("str", "raw")):
            # a quoted SQL name is a name; the names inside a string literal with --strings
            yield from re.findall(r"(?<![A-Za-z0-9_])" + IDENT, m.group(m.lastgroup))


def all_identifiers(root, strings=False):
    names = set()
    for d in SCAN_DIRS:
        for path in sorted((root / d).rglob("*")):
            token = LANGUAGES.get(path.suffix)
            if token and path.is_file():
                text = path.read_text(encoding="utf-8", errors="replace")
                names.update(identifiers_of(text, token, strings))
    return names


PIECE = re.compile(r"[A-Z]+(?=[A-Z][a-z])|[A-Z]?[a-z]+|[A-Z]+")


def pieces_of(identifier):
    """KikanSagaku2_A -> Kikan, Sagaku, A;  TACCINF -> TACCINF;  IBDatabaseZEN -> IB, Database, ZEN."""
    for part in re.split(r"[_0-9]+", identifier):
        yield from PIECE.findall(part)


# ---------------------------------------------------------------------------------------------
# Reading the glossary


def glossary_words(path):
    """The words of the first column of every table of the glossary, lower case, and apart those of
    the table of name prefixes (a prefix reads as a word only at the start of a piece)."""
    words, prefixes = set(), set()
    section = ""
    lines = path.read_text(encoding="utf-8").splitlines()

    def is_rule(text):
        return text.startswith("|") and set(text) <= set("|-: ")

    for line, following in zip(lines, lines[1:] + [""]):
        if line.startswith("## "):
            section = line
        if not line.startswith("|") or is_rule(line) or is_rule(following):
            continue  # not a row, the rule under a heading row, or the heading row itself
        first = line.split("|")[1]
        # A name in backquotes counts whole; outside them, only capitalised tokens are names
        # ("Sisanhyo (unit names: Sisanhyou)").
        tokens = [t for name in re.findall(r"`([^`]*)`", first) for t in re.findall(IDENT, name)]
        tokens += [t for t in re.findall(IDENT, re.sub(r"`[^`]*`", " ", first)) if t[0].isupper()]
        found = {t.lower() for t in tokens} | {p.lower() for t in tokens for p in pieces_of(t)}
        if "prefix" in section.lower():
            prefixes |= found
            words |= {w for w in found if len(w) > 1}  # Rec, Com, fn: words wherever they stand
        else:
            words |= found
    return words, prefixes


# ---------------------------------------------------------------------------------------------
# Classing the pieces


def reads_as_run(piece, known, memo):
    """True when piece is, whole, a run of known words of two letters or more."""
    if piece == "":
        return True
    if piece not in memo:
        memo[piece] = any(
            piece[:n] in known and reads_as_run(piece[n:], known, memo) for n in range(len(piece), 1, -1)
        )
    return memo[piece]


def classify(piece, words, prefixes):
    if len(piece) == 1:
        return "letter"  # a prefix (T, F, A), a coordinate or a counter: no word
    if piece in words or piece in prefixes:
        return "explained"
    if reads_as_run(piece, ENGLISH, {}):
        return "English"
    known, memo = words | ENGLISH, {}
    if reads_as_run(piece, known, memo) or any(
        piece.startswith(p) and reads_as_run(piece[len(p) :], known, memo) for p in prefixes
    ):
        return "explained"
    return "missing"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--min", type=int, default=3, help="identifiers a piece stands in to be listed (3)")
    shown = ap.add_mutually_exclusive_group()
    shown.add_argument("--missing", action="store_true", help="print the missing words only")
    shown.add_argument("--all", action="store_true", help="print the English pieces and letters too")
    ap.add_argument("--strings", action="store_true", help="count the names inside string literals too")
    args = ap.parse_args()

    where = collections.defaultdict(set)
    for name in all_identifiers(ROOT, args.strings):
        for p in pieces_of(name):
            where[p.lower()].add(name)
    words, prefixes = glossary_words(GLOSSARY)

    shown = {"missing", "explained"}
    if args.missing:
        shown = {"missing"}
    elif args.all:
        shown |= {"English", "letter"}
    count = collections.Counter()
    for piece in sorted(where):
        names = where[piece]
        if len(names) < args.min:
            continue
        cls = classify(piece, words, prefixes)
        count[cls] += 1
        if cls in shown:
            sample = ", ".join(sorted(names)[:4])
            print(f"{cls:9} {piece:20} {len(names):5}  {sample}")
    if args.strings:
        # The English list serves both readings; with string literals read too, every entry
        # should still be part of some listed piece, or it has no reason to be kept.
        listed = [p for p in where if len(where[p]) >= args.min]
        unused = sorted(w for w in ENGLISH if not any(w in p for p in listed))
        if unused:
            print("English pieces no listed piece holds any more:", " ".join(unused))
    romanised = count["explained"] + count["missing"]
    print(f"{romanised} romanised words, {count['missing']} of them not explained by the glossary")
    return 1 if count["missing"] else 0


if __name__ == "__main__":
    sys.exit(main())
