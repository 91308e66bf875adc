#!/usr/bin/env python3
"""Writes the .zip named again, for cmake/archive-order.cmake: its entries
sorted by name, each dated SOURCE_DATE_EPOCH (in UTC, a .zip's times being
local ones), with its mode and no owner (the zip module writes no uid or
gid field, where CPack's writer records the builder's)."""
import os
import sys
import time
import zipfile

path = sys.argv[1]
stamp = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6]
with zipfile.ZipFile(path) as old:
    entries = sorted((info.filename, info.external_attr, old.read(info)) for info in old.infolist())
with zipfile.ZipFile(path + ".new", "w") as new:
    for name, attributes, data in entries:
        info = zipfile.ZipInfo(name, date_time=stamp)
        info.create_system = 3  # Unix, so that the mode in external_attr is read
        info.external_attr = attributes
        info.compress_type = zipfile.ZIP_DEFLATED
        new.writestr(info, data, compresslevel=9)
os.replace(path + ".new", path)
