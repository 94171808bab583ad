"""Writes the archive of an install folder: the folder itself, under its own name, and every file
and folder below it, the empty ones too, in path order. A file is of mode 0755 where the install
made it executable and 0644 where not, a folder 0755; every entry is owned by root and of the
release's time. The format follows the archive's name: .tar.gz, .tar.xz, .tar.bz2 or .zip, with
no name or time in a compressor's header. A symbolic link, or an entry of any other kind, is
refused by name. Each archive is written under a temporary name beside it, then renamed; a
failure leaves no archive of any of the names given, neither an earlier one nor part of one.

Usage: write_archive.py INSTALL_FOLDER ARCHIVE...
The time is SOURCE_DATE_EPOCH's, which cmake/cpack-release.cmake sets to the release's.
"""

import bz2
import gzip
import io
import lzma
import os
import stat
import sys
import tarfile
import tempfile
import time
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


def raise_error(error):
    raise error


def entries(install_folder):
    """Each entry of the archive, in path order: its name, its mode with its kind, and the path of
    a file, which a folder has none of."""
    top = os.path.basename(os.path.normpath(install_folder))
    found, others = [(top, FOLDER, None)], []
    # A folder that cannot be read fails the archive instead of leaving it out.
    for folder, folders, files in os.walk(install_folder, onerror=raise_error):
        for name in folders + files:
            path = os.path.join(folder, name)
            archived = f"{top}/{os.path.relpath(path, install_folder)}"
            mode = os.lstat(path).st_mode
            if stat.S_ISDIR(mode):
                found.append((archived, FOLDER, None))
            elif stat.S_ISREG(mode):
                found.append((archived, PROGRAM if mode & 0o111 else FILE, path))
            else:
                kind = OTHER_KINDS.get(stat.S_IFMT(mode), "entry of an unknown kind")
                others.append(f"{archived} ({kind})")
    if others:
        raise ValueError(f"neither files nor folders: {', '.join(sorted(others))}")
    return sorted(found, key=lambda entry: entry[0].split("/"))


def contents(path):
    with open(path, "rb") as file:
        return file.read()


def tar_file(install_folder, mtime, compress):
    written = io.BytesIO()
    with tarfile.open(fileobj=written, mode="w", format=tarfile.GNU_FORMAT) as archive:
        for name, mode, path in entries(install_folder):
            entry = tarfile.TarInfo(name)
            entry.mode, entry.mtime, entry.uname, entry.gname = mode & 0o7777, mtime, "root", "root"
            entry.type = tarfile.DIRTYPE if path is None else tarfile.REGTYPE
            data = b"" if path is None else contents(path)
            entry.size = len(data)
            archive.addfile(entry, io.BytesIO(data))
    return compress(written.getvalue())


def zip_file(install_folder, mtime):
    # A zip's times are of no time zone: the release's, in UTC, as tar's are.
    date_time = time.gmtime(mtime)[:6]
    written = io.BytesIO()
    with zipfile.ZipFile(written, "w") as archive:
        for name, mode, path in entries(install_folder):
            entry = zipfile.ZipInfo(name + "/" * (path is None), date_time)
            # Made on Unix, whose modes the external attributes hold.
            entry.create_system, entry.external_attr = 3, mode << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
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


def place(archive, data):
    """Writes data to a new file beside archive, of the mode that the umask gives, then renames it
    to archive, so that archive is either all of data or what it was."""
    descriptor, temporary = tempfile.mkstemp(dir=os.path.dirname(archive) or ".",
                                             prefix=f".{os.path.basename(archive)}.")
    try:
        with os.fdopen(descriptor, "wb") as file:
            umask = os.umask(0)
            os.umask(umask)
            os.fchmod(file.fileno(), 0o666 & ~umask)
            file.write(data)
        os.replace(temporary, archive)
    except BaseException:
        os.unlink(temporary)
        raise


def main(install_folder, archives):
    """Writes each of archives, or, where one fails, none: an earlier archive of one of their names
    goes too."""
    mtime = int(os.environ["SOURCE_DATE_EPOCH"])
    for archive in archives:
        try:
            place(archive, writer_of(archive)(install_folder, mtime))
        except (OSError, ValueError) as error:
            for written in archives:
                if os.path.lexists(written):
                    os.remove(written)
            sys.exit(f"{archive}: {error}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
