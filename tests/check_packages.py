#!/usr/bin/env python3
"""Checks the release packages in a folder, as their users unpack them:

  - each is named for its version, system and CPU;
  - it holds what it must, and every folder in it has mode 0755 and every
    file 0644 (the program 0755), whatever the umask it was built under;
  - the .deb's licence, section and program, which is run on piped grades;
  - the Windows .zip's texts end their lines with CR LF, for Notepad.

Usage: check_packages.py PACKAGE_DIR VERSION SYSTEM CPU [--installer]
(SYSTEM is Linux, Darwin or Windows; CPU as CMake names it: x86_64, aarch64, ...;
--installer: a Windows installer must be there too)
The .tar.gz and .zip are read with Python's own modules, the .deb's ar
container by hand, so that no packaging tool of the build checks itself.
"""
import gzip
import io
import os
import stat
import subprocess
import sys
import tarfile
import tempfile
import zipfile

from expected_texts import expected_dialogue

REPORT = expected_dialogue("84.00 B").encode()

# What every package for Linux or macOS installs, below its prefix.
LINUX_FILES = [
    "bin/grade-average",
    "share/man/man1/grade-average.1.gz",
    "share/doc/grade-average/README.md",
    "share/applications/grade-average.desktop",
    "share/icons/hicolor/scalable/apps/grade-average.svg",
] + ["share/icons/hicolor/%dx%d/apps/grade-average.png" % (size, size)
     for size in (16, 24, 32, 48, 64, 128, 256)]
# The .deb's architecture for each CPU, from the project's table of them.
PLATFORMS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake", "platforms.txt")
with open(PLATFORMS) as table:
    DEBIAN_ARCHITECTURES = dict(line.split()[:2] for line in table
                                if line.strip() and not line.startswith("#"))

failures = []
checked = []


def fail(what):
    failures.append(what)
    print("check_packages: " + what, file=sys.stderr)


def one(folder, name):
    path = os.path.join(folder, name)
    if not os.path.isfile(path):
        present = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        fail("no %s in %s (it holds: %s)" % (name, folder, " ".join(present) or "nothing"))
        return None
    print("checking " + name)
    checked.append(name)
    return path


def check_modes(package, members):
    """members: (name, is_folder, mode) for every entry."""
    for name, is_folder, mode in members:
        if is_folder:
            wanted = 0o755
        elif name.endswith("bin/grade-average") or name.endswith(".exe"):
            wanted = 0o755
        else:
            wanted = 0o644
        if mode != wanted:
            fail("%s: %s has mode %o, not %o" % (package, name, mode, wanted))


def check_holds(package, names, wanted):
    for name in wanted:
        if name not in names:
            fail("%s lacks %s" % (package, name))


def tar_members(tar):
    return [(m.name, m.isdir(), stat.S_IMODE(m.mode)) for m in tar.getmembers()]


def check_as_anyone_packs_it(package, tar, owner):
    """Nothing of the filesystem or the builder: entries in the order of
    their names, each owned by `owner` (uid, gid, user name, group name)."""
    members = tar.getmembers()
    names = [m.name for m in members]
    if names != sorted(names):
        fail("%s: its entries are not in the order of their names: %s" % (package, names))
    for m in members:
        if (m.uid, m.gid, m.uname, m.gname) != owner:
            fail("%s: %s is owned by %s, not %s" % (package, m.name,
                                                    (m.uid, m.gid, m.uname, m.gname), owner))


def check_tarball(folder, version, system, cpu):
    top = "grade-average-%s-%s-%s" % (version, system.lower(), cpu)
    path = one(folder, top + ".tar.gz")
    if path is None:
        return
    with tarfile.open(path, "r:gz") as tar:
        members = tar_members(tar)
        names = {name for name, _, _ in members}
        outside = sorted(n for n in names if n != top and not n.startswith(top + "/"))
        if outside:
            fail("%s: entries outside %s/: %s" % (path, top, " ".join(outside)))
        check_holds(path, names, ["%s/%s" % (top, f) for f in LINUX_FILES] +
                    ["%s/share/doc/grade-average/%s" % (top, f) for f in ("LICENSE", "CHANGELOG.md")])
        check_modes(path, members)
        check_as_anyone_packs_it(path, tar, (0, 0, "", ""))


def ar_members(path):
    """The members of an ar archive, as (name, bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"!<arch>\n"):
        fail(path + " is not an ar archive")
        return []
    members, at = [], 8
    while at + 60 <= len(data):
        header = data[at:at + 60]
        name = header[:16].decode().strip().rstrip("/")
        size = int(header[48:58].decode().strip())
        members.append((name, data[at + 60:at + 60 + size]))
        at += 60 + size + (size % 2)
    return members


def check_deb(folder, version, cpu):
    architecture = DEBIAN_ARCHITECTURES.get(cpu, cpu)
    path = one(folder, "grade-average_%s_%s.deb" % (version, architecture))
    if path is None:
        return
    members = dict(ar_members(path))
    if [name for name, _ in ar_members(path)][:1] != ["debian-binary"] or \
            members.get("debian-binary") != b"2.0\n":
        fail(path + ": debian-binary is not its first member, or not 2.0")
    data = next((v for k, v in members.items() if k.startswith("data.tar")), None)
    control = next((v for k, v in members.items() if k.startswith("control.tar")), None)
    if data is None or control is None:
        fail("%s: members %s" % (path, " ".join(members)))
        return
    with tarfile.open(fileobj=io.BytesIO(control)) as tar:
        fields = tar.extractfile("./control").read().decode()
        check_as_anyone_packs_it(path + " (control)", tar, (0, 0, "root", "root"))
    for field in ("Package: grade-average", "Version: " + version,
                  "Architecture: " + architecture, "Section: utils"):
        if field not in fields.splitlines():
            fail("%s: its control file has no line %r:\n%s" % (path, field, fields))
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        members = tar_members(tar)
        names = {name for name, _, _ in members}
        check_holds(path, names, ["./usr/" + f for f in LINUX_FILES] +
                    ["./usr/share/doc/grade-average/" + f for f in ("copyright", "changelog.gz")])
        check_modes(path, members)
        check_as_anyone_packs_it(path + " (data)", tar, (0, 0, "root", "root"))
        # Installed-Size in KiB, from the contents as dpkg-gencontrol counts
        # it (a file's size rounded up, 1 for anything else), not from the
        # blocks of the filesystem it was built on.
        counted = sum(-(-m.size // 1024) if m.isfile() else 1 for m in tar.getmembers()
                      if m.name not in ("./", "."))
        if "Installed-Size: %d" % counted not in fields.splitlines():
            fail("%s: its control file's Installed-Size is not %d, its contents':\n%s"
                 % (path, counted, fields))
        copyright_file = tar.extractfile("./usr/share/doc/grade-average/copyright")
        if copyright_file is None or b"\nLicense: Expat\n" not in copyright_file.read():
            fail(path + ": its copyright file names no licence")
        gzip.decompress(tar.extractfile("./usr/share/doc/grade-average/changelog.gz").read())
        program = tar.extractfile("./usr/bin/grade-average").read()
    if cpu == os.uname().machine:
        with tempfile.TemporaryDirectory() as scratch:
            copy = os.path.join(scratch, "grade-average")
            with open(copy, "wb") as f:
                f.write(program)
            os.chmod(copy, 0o755)
            run = subprocess.run([copy], input=b"90 85 77\n", capture_output=True, timeout=20)
            if run.stdout != REPORT or run.returncode != 0:
                fail("the program from %s said %r (status %d)" % (path, run.stdout, run.returncode))
            else:
                print("the program from the .deb: " + run.stdout.decode().strip())


def check_windows(folder, version, cpu, installer):
    width = "64" if cpu in ("x86_64", "AMD64", "amd64") else "32"
    top = "grade-average-%s-win%s" % (version, width)
    if installer:
        one(folder, top + ".exe")
    path = one(folder, top + ".zip")
    if path is None:
        return
    with zipfile.ZipFile(path) as z:
        # Nothing of the filesystem or the builder: entries in the order of
        # their names, and no field with the builder's uid and gid.
        if z.namelist() != sorted(z.namelist()):
            fail("%s: its entries are not in the order of their names: %s" % (path, z.namelist()))
        for info in z.infolist():
            if info.extra:
                fail("%s: %s has extra fields %r (the builder's ids)" % (path, info.filename,
                                                                          info.extra))
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        wanted = sorted(top + "/" + f for f in ("LICENSE.txt", "README.txt", "grade-average.exe"))
        if names != wanted:
            fail("%s holds %s, not %s" % (path, names, wanted))
        for name in names:
            if name.endswith(".txt"):
                text = z.read(name)
                if text.count(b"\n") == 0 or text.count(b"\n") != text.count(b"\r\n"):
                    fail("%s: %s does not end its lines with CR LF" % (path, name))


def main():
    folder, version, system, cpu = sys.argv[1:5]
    if system == "Windows":
        check_windows(folder, version, cpu, "--installer" in sys.argv[5:])
    else:
        check_tarball(folder, version, system, cpu)
        if system == "Linux":
            check_deb(folder, version, cpu)
    made = sorted(n for n in os.listdir(folder) if n.endswith((".deb", ".tar.gz", ".zip", ".exe")))
    if made != sorted(checked):
        fail("%s holds %s; checked were %s" % (folder, made, sorted(checked)))
    if failures:
        sys.exit(1)
    print("check_packages: passed")


if __name__ == "__main__":
    main()
