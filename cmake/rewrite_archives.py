"""Writes each .tar.gz or .zip that cpack has made again, entry by entry, so that it holds only the
names and contents of its files: every folder and program of mode 0755, every other file 0644, all
owned by root and of one time, in path order.

Usage: rewrite_archives.py ARCHIVE...
       rewrite_archives.py --release-time CHANGELOG
The time is SOURCE_DATE_EPOCH's. With --release-time, it prints the time of the latest entry of
CHANGELOG, in Debian's form, in seconds since 1970.
"""

import email.utils
import gzip
import io
import os
import re
import sys
import tarfile
import time
import zipfile

# The years that a zip's MS-DOS dates can hold.
ZIP_YEARS = range(1980, 2108)


def release_time(changelog):
    with open(changelog, encoding="utf-8") as entries:
        trailer = next(line for line in entries if line.startswith(" -- "))
    return int(email.utils.parsedate_to_datetime(trailer.rsplit("  ", 1)[1]).timestamp())


def source_date_epoch():
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not re.fullmatch("[0-9]+", epoch):
        sys.exit(f'SOURCE_DATE_EPOCH is "{epoch}", which is no whole number of seconds since '
                 "1970: set it to one, or unset it for the date of the release")
    return int(epoch)


def is_program(name):
    return "/bin/" in f"/{name}" or name.endswith(".exe")


def path_order(name):
    return name.split("/")


def contents(archive):
    """The files of archive, by name, and the names of its folders, the files' own included."""
    files, folders = {}, set()
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as members:
            for member in members.infolist():
                if member.is_dir():
                    folders.add(member.filename.rstrip("/"))
                else:
                    files[member.filename] = members.read(member)
    else:
        with tarfile.open(archive) as members:
            for member in members:
                if member.isdir():
                    folders.add(member.name)
                elif member.isfile():
                    files[member.name] = members.extractfile(member).read()
                else:
                    raise ValueError(f"{member.name} is neither a file nor a folder")
    for name in files:
        parts = name.split("/")
        folders.update("/".join(parts[:end]) for end in range(1, len(parts)))
    return files, folders


def tar_gz(files, folders, mtime):
    entries = io.BytesIO()
    with tarfile.open(fileobj=entries, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for name in sorted(files.keys() | folders, key=path_order):
            entry = tarfile.TarInfo(name)
            entry.mtime, entry.uid, entry.gid, entry.uname, entry.gname = mtime, 0, 0, "root", "root"
            if name in folders:
                entry.type, entry.mode = tarfile.DIRTYPE, 0o755
                tar.addfile(entry)
            else:
                entry.mode, entry.size = 0o755 if is_program(name) else 0o644, len(files[name])
                tar.addfile(entry, io.BytesIO(files[name]))
    # No name and no time in gzip's header.
    compressed = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=compressed, compresslevel=9, mtime=0) as out:
        out.write(entries.getvalue())
    return compressed.getvalue()


def zip_file(files, folders, mtime):
    date_time = time.gmtime(mtime)[:6]
    if date_time[0] not in ZIP_YEARS:
        raise ValueError(f"SOURCE_DATE_EPOCH={mtime} is in the year {date_time[0]}, which a zip "
                         "cannot hold: its years run from 1980 to 2107")
    written = io.BytesIO()
    with zipfile.ZipFile(written, "w") as archive:
        for name in sorted(files.keys() | folders, key=path_order):
            is_folder = name in folders
            entry = zipfile.ZipInfo(name + "/" if is_folder else name, date_time)
            entry.create_system = 3  # Unix, whose modes the external attributes hold
            kind = 0o040000 if is_folder else 0o100000
            entry.external_attr = (kind | (0o755 if is_folder or is_program(name) else 0o644)) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, b"" if is_folder else files[name], compresslevel=9)
    return written.getvalue()


def main(archives):
    mtime = source_date_epoch()
    for archive in archives:
        try:
            files, folders = contents(archive)
            if archive.endswith(".zip"):
                written = zip_file(files, folders, mtime)
            else:
                written = tar_gz(files, folders, mtime)
        except (OSError, ValueError, tarfile.TarError, zipfile.BadZipFile) as error:
            sys.exit(f"{archive}: {error}")
        with open(archive, "wb") as out:
            out.write(written)


if __name__ == "__main__":
    if sys.argv[1] == "--release-time":
        print(release_time(sys.argv[2]))
    else:
        main(sys.argv[1:])
