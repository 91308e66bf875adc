#!/usr/bin/env python3
"""Downloads a package from the npm registry once, checks it against the
integrity the registry records, and unpacks it; prints the folder.

Usage: npm_package.py FOLDER NAME VERSION INTEGRITY

The package goes to FOLDER/NAME@VERSION (a scope's slash made a dash), and
a second call finds it there without the network.  INTEGRITY is the
registry's `dist.integrity` for that version (`npm view NAME@VERSION
dist.integrity`): "sha512-" and the digest in base64.  Only regular files,
folders and symbolic links inside the package's own folder are unpacked,
each file with its executable bit kept.
"""
import base64
import hashlib
import io
import os
import shutil
import sys
import tarfile
import urllib.request

REGISTRY = "https://registry.npmjs.org"


def download(name, version, integrity):
    url = "%s/%s/-/%s-%s.tgz" % (REGISTRY, name, name.split("/")[-1], version)
    algorithm, _, expected = integrity.partition("-")
    if algorithm != "sha512" or not expected:
        sys.exit("npm_package: %s: the integrity is not sha512-...: %s" % (name, integrity))
    with urllib.request.urlopen(url, timeout=300) as response:
        data = response.read()
    digest = base64.b64encode(hashlib.sha512(data).digest()).decode()
    if digest != expected:
        sys.exit("npm_package: %s: sha512-%s, not the pinned %s" % (url, digest, integrity))
    return data


def unpack(data, folder):
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:gz") as tar:
        for member in tar.getmembers():
            parts = member.name.split("/")
            if parts[0] != "package" or len(parts) < 2 or ".." in parts or "" in parts[1:]:
                continue
            target = os.path.join(folder, *parts[1:])
            if member.isdir():
                os.makedirs(target, exist_ok=True)
            elif member.issym():
                if os.path.isabs(member.linkname) or ".." in member.linkname.split("/"):
                    continue
                os.makedirs(os.path.dirname(target), exist_ok=True)
                os.symlink(member.linkname, target)
            elif member.isfile():
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as f:
                    shutil.copyfileobj(tar.extractfile(member), f)
                os.chmod(target, 0o755 if member.mode & 0o100 else 0o644)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    tools, name, version, integrity = sys.argv[1:]
    folder = os.path.join(os.path.abspath(tools), "%s@%s" % (name.lstrip("@").replace("/", "-"),
                                                             version))
    # The mark is written last: a folder without it is from a run that was
    # cut short, and is unpacked again.
    mark = os.path.join(folder, ".integrity")
    if os.path.exists(mark):
        with open(mark) as f:
            if f.read() == integrity:
                print(folder)
                return
    data = download(name, version, integrity)
    shutil.rmtree(folder, ignore_errors=True)
    unpack(data, folder)
    with open(mark, "w") as f:
        f.write(integrity)
    print(folder)


if __name__ == "__main__":
    main()
