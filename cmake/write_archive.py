"""Writes the archive of an install folder, of mode 0644: the folder itself, under its own name,
and every file and folder below it, the empty ones too, in path order. A file is of mode 0755 where
the install made it executable and 0644 where not, a folder 0755; every entry is owned by root, of
the release's time and named in UTF-8, whatever the locale. The format follows the archive's name:
.tar.gz, .tar.xz, .tar.bz2 or .zip, with no name or time in a compressor's header; a zip's entries
are deflated, each with its exact time in the extended-timestamp field, as Info-ZIP's zip writes
it. A symbolic link, an entry of any other kind or a name that is not UTF-8 is refused by name.

Usage: write_archive.py INSTALL_FOLDER ARCHIVE
The time is SOURCE_DATE_EPOCH's, which cmake/cpack-release.cmake sets to the release's. cpack runs
it in its working folder, where a failure may leave part of an archive, which cpack then copies
nowhere.
"""

import bz2
import datetime
import gzip
import io
import lzma
import os
import stat
import struct
import sys
import tarfile
import zipfile

FOLDER, PROGRAM, FILE = 0o040755, 0o100755, 0o100644
# How each kind of tar archive is compressed, by the end of its name.
COMPRESSORS = {
    # No name and no time in gzip's header.
    ".tar.gz": lambda data: gzip.compress(data, compresslevel=9, mtime=0),
    ".tar.xz": lambda data: lzma.compress(data, format=lzma.FORMAT_XZ),
    ".tar.bz2": lambda data: bz2.compress(data, compresslevel=9),
}
# The kinds of entry refused, by the kind's bits of a mode.
OTHER_KINDS = {stat.S_IFLNK: "symbolic link", stat.S_IFIFO: "named pipe", stat.S_IFSOCK: "socket",
               stat.S_IFCHR: "character device", stat.S_IFBLK: "block device"}
# Info-ZIP's extended timestamp: its header ID, and its flag that the modification time follows.
EXTENDED_TIMESTAMP, MODIFICATION_TIME = 0x5455, 1


def raise_error(error):
    raise error


def entries(install_folder):
    """Each entry of the archive, in path order: its name, its mode with its kind, and the path of
    a file, which a folder has none of. The names are read as the bytes that they are, so that the
    locale's encoding does not reach them."""
    top = os.fsencode(os.path.basename(os.path.normpath(install_folder)))
    found, others = [(top, FOLDER, None)], []
    # A folder that cannot be read fails the archive instead of leaving it out.
    for folder, folders, files in os.walk(os.fsencode(install_folder), onerror=raise_error):
        for name in folders + files:
            path = os.path.join(folder, name)
            archived = top + b"/" + os.path.relpath(path, os.fsencode(install_folder))
            mode = os.lstat(path).st_mode
            if stat.S_ISDIR(mode):
                found.append((archived, FOLDER, None))
            elif stat.S_ISREG(mode):
                found.append((archived, PROGRAM if mode & 0o111 else FILE, path))
            else:
                kind = OTHER_KINDS.get(stat.S_IFMT(mode), "entry of an unknown kind")
                others.append(f"{os.fsdecode(archived)} ({kind})")
    if others:
        raise ValueError(f"neither files nor folders: {', '.join(sorted(others))}")
    try:
        named = [(name.decode("utf-8"), mode, path) for name, mode, path in found]
    except UnicodeDecodeError as error:
        raise ValueError(f"a name that is not UTF-8: {error.object!r}") from None
    return sorted(named, key=lambda entry: entry[0].split("/"))


def contents(path):
    with open(path, "rb") as file:
        return file.read()


def tar_file(install_folder, mtime, compress):
    written = io.BytesIO()
    with tarfile.open(fileobj=written, mode="w", format=tarfile.GNU_FORMAT,
                      encoding="utf-8") as archive:
        for name, mode, path in entries(install_folder):
            entry = tarfile.TarInfo(name)
            entry.mode, entry.mtime, entry.uname, entry.gname = mode & 0o7777, mtime, "root", "root"
            entry.type = tarfile.DIRTYPE if path is None else tarfile.REGTYPE
            data = b"" if path is None else contents(path)
            entry.size = len(data)
            archive.addfile(entry, io.BytesIO(data))
    return compress(written.getvalue())


def zip_file(install_folder, mtime):
    # A zip's own times are of no time zone and in steps of two seconds: the release's, in UTC,
    # as tar's are, by arithmetic, which unlike time.gmtime needs no 64-bit time_t after 2038.
    date_time = (datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=mtime)).timetuple()
    extended_timestamp = struct.pack("<HHBI", EXTENDED_TIMESTAMP, 5, MODIFICATION_TIME, mtime)
    written = io.BytesIO()
    with zipfile.ZipFile(written, "w") as archive:
        for name, mode, path in entries(install_folder):
            entry = zipfile.ZipInfo(name + "/" * (path is None), date_time[:6])
            # Made on Unix, whose modes the external attributes hold.
            entry.create_system, entry.external_attr = 3, mode << 16
            entry.compress_type, entry.extra = zipfile.ZIP_DEFLATED, extended_timestamp
            archive.writestr(entry, b"" if path is None else contents(path), compresslevel=9)
    return written.getvalue()


def writer_of(archive):
    """What writes archive, as the end of its name says."""
    if archive.endswith(".zip"):
        return zip_file
    for ending, compress in COMPRESSORS.items():
        if archive.endswith(ending):
            return lambda install_folder, mtime: tar_file(install_folder, mtime, compress)
    raise ValueError("not the name of an archive of a format written here: the formats are "
                     f"{', '.join([*COMPRESSORS, '.zip'])}")


def main(install_folder, archive):
    try:
        data = writer_of(archive)(install_folder, int(os.environ["SOURCE_DATE_EPOCH"]))
        with open(archive, "wb") as file:
            os.fchmod(file.fileno(), 0o644)
            file.write(data)
    except (OSError, ValueError) as error:
        sys.exit(f"{archive}: {error}")


if __name__ == "__main__":
    main(*sys.argv[1:])
