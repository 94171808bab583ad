"""Writes each .tar.gz or .zip that cpack has made again, entry by entry, so that it holds only the
names and contents of its files: every folder and program of mode 0755, every other file 0644, all
owned by root and of one time, in path order.

Usage: rewrite_archives.py ARCHIVE...
The time is SOURCE_DATE_EPOCH's, the release's, which cpack sets and cmake/release.cmake has
checked.
"""

import gzip
import io
import os
import sys
import tarfile
import time
import zipfile


def files_of(archive):
    """The contents of the files in archive, by name."""
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as members:
            return {member.filename: members.read(member) for member in members.infolist()
                    if not member.is_dir()}
    with tarfile.open(archive) as members:
        others = [member.name for member in members if not (member.isfile() or member.isdir())]
        if others:
            raise ValueError(f"neither files nor folders: {', '.join(others)}")
        return {member.name: members.extractfile(member).read() for member in members
                if member.isfile()}


def entries(files):
    """Each file and each folder above one, in path order: its name, its mode with its kind, and
    its contents, which a folder has none of."""
    folders = {"/".join(name.split("/")[:end]) for name in files
               for end in range(1, name.count("/") + 1)}
    for name in sorted(files.keys() | folders, key=lambda name: name.split("/")):
        if name in folders:
            yield name, 0o040755, None
        else:
            is_program = "/bin/" in f"/{name}" or name.endswith(".exe")
            yield name, 0o100755 if is_program else 0o100644, files[name]


def tar_gz(files, mtime):
    written = io.BytesIO()
    with tarfile.open(fileobj=written, mode="w", format=tarfile.GNU_FORMAT) as archive:
        for name, mode, data in entries(files):
            entry = tarfile.TarInfo(name)
            entry.mode, entry.mtime, entry.uname, entry.gname = mode & 0o7777, mtime, "root", "root"
            entry.type = tarfile.DIRTYPE if data is None else tarfile.REGTYPE
            entry.size = len(data or b"")
            archive.addfile(entry, None if data is None else io.BytesIO(data))
    # No name and no time in gzip's header.
    return gzip.compress(written.getvalue(), compresslevel=9, mtime=0)


def zip_file(files, mtime):
    date_time = time.gmtime(mtime)[:6]
    written = io.BytesIO()
    with zipfile.ZipFile(written, "w") as archive:
        for name, mode, data in entries(files):
            entry = zipfile.ZipInfo(name if data is not None else name + "/", date_time)
            # Made on Unix, whose modes the external attributes hold.
            entry.create_system, entry.external_attr = 3, mode << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data or b"", compresslevel=9)
    return written.getvalue()


def main(archives):
    mtime = int(os.environ["SOURCE_DATE_EPOCH"])
    for archive in archives:
        try:
            files = files_of(archive)
            written = (zip_file if archive.endswith(".zip") else tar_gz)(files, mtime)
        except (OSError, ValueError, tarfile.TarError, zipfile.BadZipFile) as error:
            sys.exit(f"{archive}: {error}")
        with open(archive, "wb") as out:
            out.write(written)


if __name__ == "__main__":
    main(sys.argv[1:])
