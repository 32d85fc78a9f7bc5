#!/usr/bin/env bash
# check-deps.sh BUILD_DIR
# Fails, naming the package, when the configured build in BUILD_DIR or a program the
# tests, tools and scripts start uses a Debian package that scripts/install-deps.sh
# would not bring to a fresh machine: one that no scripts/deps/*.txt names and none of
# the listed packages pulls in through Depends/Pre-Depends. Recommends do not count,
# since install-deps.sh installs without them.
#
# What counts as used: the files and folders of CMakeCache.txt (package folders, found
# programs and libraries), the .pc files of the pkg-config modules the build asked for
# (with the modules they require), the absolute paths in the generated build files
# (every CMake file configure read, compilers, libraries, include folders, moc), and the
# programs and files below.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: check-deps.sh BUILD_DIR}

# Programs the tests, tools and scripts start by name (looked up on PATH), and files
# they open by absolute path. One a line; the package is found from the file.
uses=(
  ctest          # scripts/run-tests.sh
  ffmpeg         # test, benchmark and demo films
  pulseaudio     # the private sound server of the audio and speech tests
  pactl          # talks to that server
  Xvfb           # the X server of the OpenGL tests
  mpv            # the playback benchmark's comparison
  espeak-ng      # the demo film's voices (tools/demo/make_demo_film.py)
  python3        # tools/demo/make-demo-disc.sh, and this check
  xdotool        # the end-to-end runs' clicks and keys
  pdftotext      # the print tests read the PDFs back
  cupsd          # the print helper test's private CUPS server
  chromium       # the print test's look at the saved page
  xorriso        # talvenor-mkdisc's ISO image
  sox            # the speech engine's room tests
  dpkg-shlibdeps # the Debian package's library dependencies (cpack)
  lintian        # the package test (tests/package)
  desktop-file-validate  # and its check of the desktop entry
  unshare        # the package's install cycle: a private mount namespace
  setpriv        # and the learner who is not root
  apt-get        # and whether its Depends can be installed here
  /usr/share/pocketsphinx/model/en-us/en-us                  # the scorer's acoustic model
  /usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict     # and its dictionary
  /usr/share/pocketsphinx/model/en-us/en-us-phone.lm.bin     # and phone model
  /usr/share/fonts/truetype/nanum/NanumGothicBold.ttf        # the demo film's captions
)

command -v python3 > /dev/null || { echo "check-deps: python3 is not installed (package python3)" >&2; exit 1; }
exec python3 - "$here/.." "$build" "${uses[@]}" <<'EOF'
import glob, os, re, shutil, subprocess, sys, time

start = time.monotonic()
root, build, uses = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3:]
env = dict(os.environ, LC_ALL="C")

def fail(lines):
    for line in lines:
        print("check-deps: " + line, file=sys.stderr)
    sys.exit(1)

def bare(name):  # "libfoo:amd64" -> "libfoo"
    return name.split(":", 1)[0]

# The lists, read as install-deps.sh reads them.
listed = set()
for f in sorted(glob.glob(os.path.join(root, "scripts/deps/*.txt"))):
    with open(f, encoding="utf-8") as fh:
        for line in fh:
            name = re.sub(r"\s", "", line.split("#", 1)[0])
            if name:
                listed.add(name)

installed, base = set(), set()
out = subprocess.run(["dpkg-query", "-W", "-f", "${Package}\t${db:Status-Abbrev}\t${Essential}\t${Priority}\n"],
                     capture_output=True, text=True, env=env).stdout
for line in out.splitlines():
    pkg, status, essential, priority = (line.split("\t") + ["", "", ""])[:4]
    # Installed: "ii", and "it"/"iW" while its triggers are pending or awaited (apt is
    # running, or a trigger failed); a held package ("hi") as well.
    if status[1:2] in ("i", "t", "W"):
        installed.add(pkg)
        # What every Debian system has without asking.
        if essential == "yes" or priority == "required":
            base.add(pkg)
absent = sorted(listed - installed)
if absent:
    fail([f"listed but not installed: {' '.join(absent)} (run scripts/install-deps.sh)"])

# What install-deps.sh brings: the listed packages and, recursively, their Depends and
# Pre-Depends. Of alternatives ("a | b") only the first one installed here counts; a
# virtual package counts through its installed providers. Runs while the files are read.
# (Not --installed: it drops an alternative it does not show and leaves its "|" to join
# the next dependency.)
apt = subprocess.Popen(["apt-cache", "depends", "--recurse", "--no-recommends",
                        "--no-suggests", "--no-conflicts", "--no-breaks", "--no-replaces",
                        "--no-enhances", *sorted(listed | base)],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)

# Files the build uses, each with where it was seen; a report names the most telling
# one (rank 0: a cache entry, 1: a pkg-config file, 2: a path in the generated files).
used = {}
def use(path, why, rank):
    path = os.path.normpath(path)
    if path.startswith((root + os.sep, build + os.sep)) or path in (root, build):
        return
    if os.path.lexists(path) and (path not in used or rank < used[path][1]):
        used[path] = (why, rank)

cache_file = os.path.join(build, "CMakeCache.txt")
if not os.path.isfile(cache_file):
    fail([f"{cache_file} not found: configure the build first"])
cache = {}
with open(cache_file, encoding="utf-8", errors="replace") as fh:
    for line in fh:
        m = re.match(r"^([^#/][^:=]*):([A-Z]+)=(.*)$", line.rstrip("\n"))
        if m:
            cache[m.group(1)] = (m.group(2), m.group(3))
ninja_file = os.path.join(build, "build.ninja")
ninja = open(ninja_file, encoding="utf-8", errors="replace").read() if os.path.isfile(ninja_file) else None
library = re.compile(r"\.(?:so(?:\.[\d.]+)?|a)$")
for name, (kind, value) in cache.items():
    # Install destinations (the package's folder among them) are where the build goes,
    # not what it uses.
    if kind not in ("PATH", "FILEPATH") or name.startswith(("CMAKE_INSTALL_", "CPACK_", "TALVENOR_PACKAGE_")):
        continue
    for v in value.split(";"):
        # A library a find module found but nothing links (FindOpenGL's GLU) is not used.
        if v.startswith("/") and not (ninja is not None and library.search(v) and v not in ninja):
            use(v, name, 0)
            if name.endswith("_DIR") and os.path.isdir(v):
                # The file find_package() read there (the folder may be shared).
                package = name[:-len("_DIR")]
                for cfg in (f"{package}Config.cmake", f"{package.lower()}-config.cmake"):
                    use(os.path.join(v, cfg), name, 0)

# pkg-config modules the build asked for and found, and those they require.
pkg_config = cache.get("PKG_CONFIG_EXECUTABLE", ("", "pkg-config"))[1] or "pkg-config"
keywords = {"REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_CMAKE_PATH", "NO_CMAKE_ENVIRONMENT_PATH"}
modules = set()
for name, (kind, value) in cache.items():
    if name.startswith("__pkg_config_arguments_") and cache.get(name[len("__pkg_config_arguments_"):] + "_FOUND", ("", ""))[1] == "1":
        for arg in value.split(";"):
            if arg and arg not in keywords:
                modules.add(re.split(r"[<>=!\s]", arg, 1)[0])
seen, level = set(), set(modules)
while level:
    seen |= level
    r = subprocess.run([pkg_config, "--print-requires", "--print-requires-private", *sorted(level)],
                       capture_output=True, text=True, env=env)
    level = {line.split()[0] for line in r.stdout.splitlines() if line.strip()} - seen
for module in sorted(seen):
    r = subprocess.run([pkg_config, "--path", module], capture_output=True, text=True, env=env)
    if r.returncode == 0 and r.stdout.strip():
        use(r.stdout.strip(), f"pkg-config module {module}", 1)
    elif module in modules:
        fail([f"pkg-config module {module} (asked for by the build) is not found"])

# Absolute paths in the generated build files: every CMake file configure read, the
# compilers and tools, the libraries linked and the include folders.
token = re.compile(r"(?<![\w./$-])(/(?:usr|lib|lib32|lib64|libx32|bin|sbin|etc|opt)/[^\s\"';:$,()<>]+)")
generated = [ninja_file, os.path.join(build, "CMakeFiles/rules.ninja")]
for f in generated:
    if os.path.isfile(f):
        with open(f, encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        for m in token.finditer(text):
            use(m.group(1).rstrip("/"), os.path.relpath(f, build), 2)
        # The moc/uic/rcc settings of each target, named by the autogen steps.
        for info in sorted(set(re.findall(r"\S+/AutogenInfo\.json", text))):
            if info not in generated and os.path.isfile(info):
                generated.append(info)

# Programs and files the tests and scripts use. A program is looked up where Debian
# installs programs: a copy of one's own earlier on PATH (/usr/local, a Python
# environment) is not there on a fresh machine.
system_path = os.pathsep.join(["/usr/sbin", "/usr/bin", "/sbin", "/bin"])
missing_programs = []
for entry in uses:
    if entry.startswith("/"):
        if os.path.exists(entry):
            used[entry] = ("file", 0)
        else:
            missing_programs.append(f"{entry} is not installed: the tests or programs open it;")
        continue
    path = shutil.which(entry, path=system_path)
    if path:
        used[path] = (f"program {entry}", 0)
    else:
        elsewhere = shutil.which(entry)
        missing_programs.append(f"{entry} is not installed (only at {elsewhere}, which no Debian package ships)"
                                if elsewhere else f"{entry} is not installed: the tests or scripts start it;")
if missing_programs:
    fail([f"{m} add its package to a scripts/deps/*.txt list" for m in missing_programs])

# Owners, from one dpkg call: the path as written, its real path (symlinks,
# alternatives) and the other half of merged /usr (/lib <-> /usr/lib).
def variants(path):
    out = []
    for p in dict.fromkeys([path, os.path.realpath(path)]):
        out.append(p)
        m = re.match(r"^/usr(/(?:lib|lib32|lib64|libx32|bin|sbin)(?:/.*)?)$", p)
        if m:
            out.append(m.group(1))
        elif re.match(r"^/(?:lib|lib32|lib64|libx32|bin|sbin)(?:/|$)", p):
            out.append("/usr" + p)
    return out
candidates = sorted({v for p in used for v in variants(p)})
owners = {}
r = subprocess.run(["dpkg", "-S", *candidates], capture_output=True, text=True, env=env)
for line in r.stdout.splitlines():
    if line.startswith("diversion by "):
        continue
    pkgs, sep, path = line.partition(": ")
    if sep:
        owners.setdefault(path, set()).update(bare(p.strip()) for p in pkgs.split(","))

stdout, stderr = apt.communicate()
if apt.returncode != 0:
    fail(["apt-cache depends failed: " + stderr.strip()])
graph, current, group = {}, None, None
for line in stdout.splitlines():
    if not line.startswith(" "):
        current = bare(line.strip().strip("<>"))
        graph.setdefault(current, [])
        group = None
        continue
    m = re.match(r"^ ([ |])(?:Pre)?Depends: (<?)([^>\s]+)>?$", line)
    if m and current:
        alt = {"name": bare(m.group(3)), "virtual": m.group(2) == "<", "providers": []}
        if group is None:
            group = []
            graph[current].append(group)
        group.append(alt)
        if m.group(1) != "|":
            group = None
        continue
    m = re.match(r"^    (\S+)$", line)
    if m and current and graph[current]:
        graph[current][-1][-1]["providers"].append(bare(m.group(1)))
    else:
        group = None

brought = set()
queue = sorted((listed | base) & installed)
while queue:
    pkg = queue.pop()
    if pkg in brought:
        continue
    brought.add(pkg)
    for alternatives in graph.get(pkg, []):
        for alt in alternatives:
            pick = [alt["name"]] if not alt["virtual"] and alt["name"] in installed else \
                   [p for p in alt["providers"] if p in installed]
            if pick:
                queue.extend(p for p in pick if p not in brought)
                break

problems, by_package, packages = [], {}, set()
for path, (why, rank) in sorted(used.items()):
    # The first name dpkg knows: a symlink's own package before its target's.
    who = next((owners[v] for v in variants(path) if v in owners), set())
    # The project's own package, when a developer has installed it, brings nothing the
    # build needs.
    if who and all(p.startswith("talvenor-ani") for p in who):
        continue
    if not who:
        # A folder no package ships (/usr/local/include) holds nothing by itself; a file
        # no package ships was put there by hand and is not on a fresh machine.
        if not os.path.isdir(path):
            problems.append(f"{path} ({why}) comes from no Debian package")
        continue
    if who & brought:
        # A folder several packages share (/usr/include) needs any one of them.
        if len(who) == 1 or not os.path.isdir(path):
            packages |= who & brought
        continue
    key = " or ".join(sorted(who))
    by_package.setdefault(key, []).append((rank, path, why))
for key, paths in sorted(by_package.items()):
    rank, path, why = min(paths)
    more = f" and {len(paths) - 1} more" if len(paths) > 1 else ""
    problems.append(f"{key} is used but no scripts/deps/*.txt names it or pulls it in through "
                    f"Depends/Pre-Depends: {path} ({why}){more}")
if problems:
    notes = ["(install-deps.sh installs without Recommends: list such a package itself)"]
    if ninja is None:
        notes.append("(no build.ninja: every library CMake found counts, linked or not)")
    fail(problems + notes)
print(f"check-deps: {os.path.basename(build)}: {len(used)} files and programs from {len(packages)} packages, "
      f"all brought by the {len(listed)} listed ones ({time.monotonic() - start:.1f} s)")
EOF
