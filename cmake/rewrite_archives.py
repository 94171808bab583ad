"""Checks each archive that cpack has made against CPack's install of it, then writes it again,
entry by entry, so that it holds only the names and contents of its files: every folder and
program of mode 0755, every other file 0644, all owned by root and of one time, in path order.
Each archive must hold exactly what the install folder holds, below a folder of the install
folder's name: the same names, kinds and contents, and nothing else, all files and folders. Its
format follows its name: .tar.gz, .tar.xz, .tar.bz2 or .zip, with no name or time in a
compressor's header.

Usage: rewrite_archives.py INSTALL_FOLDER ARCHIVE...
The time is SOURCE_DATE_EPOCH's, the release's, which cpack sets and cmake/release.cmake has
checked.
"""

import bz2
import gzip
import io
import lzma
import os
import stat
import sys
import tarfile
import time
import zipfile

# How each kind of tar archive that is written is compressed, by the end of its name.
COMPRESSORS = {
    # No name and no time in gzip's header.
    ".tar.gz": lambda data: gzip.compress(data, compresslevel=9, mtime=0),
    ".tar.xz": lambda data: lzma.compress(data, format=lzma.FORMAT_XZ),
    ".tar.bz2": lambda data: bz2.compress(data, compresslevel=9),
}


def kind_of_mode(mode):
    for test, kind in [(stat.S_ISDIR, "folder"), (stat.S_ISREG, "file"),
                       (stat.S_ISLNK, "symbolic link")]:
        if test(mode):
            return kind
    return "other"


def contents_of(path):
    with open(path, "rb") as file:
        return file.read()


def installed(install_folder):
    """The kind and, for a file, the contents of each entry of install_folder, by its name below
    a folder of install_folder's name, as the archives hold it."""
    top = os.path.basename(os.path.normpath(install_folder))
    found = {top: ("folder", None)}
    for folder, folders, files in os.walk(install_folder):
        for name in folders + files:
            path = os.path.join(folder, name)
            kind = kind_of_mode(os.lstat(path).st_mode)
            found[f"{top}/{os.path.relpath(path, install_folder)}"] = (
                kind, contents_of(path) if kind == "file" else None)
    return found


def archived(archive):
    """The kind and, for a file, the contents of each entry of archive, by its name."""
    if archive.endswith(".zip"):
        found = {}
        with zipfile.ZipFile(archive) as members:
            for member in members.infolist():
                # A zip made elsewhere than on Unix holds no kinds: its entries are folders or files.
                mode = member.external_attr >> 16
                kind = "folder" if member.is_dir() else kind_of_mode(
                    mode if stat.S_IFMT(mode) else stat.S_IFREG)
                found[member.filename.rstrip("/")] = (
                    kind, members.read(member) if kind == "file" else None)
        return found
    with tarfile.open(archive) as members:
        return {member.name.rstrip("/"):
                ("folder", None) if member.isdir() else
                ("file", members.extractfile(member).read()) if member.isfile() else
                ("symbolic link" if member.issym() else "other", None)
                for member in members}


def files_of(archive, install_folder):
    """The contents of the files in archive, by name, which must be those of install_folder."""
    expected, found = installed(install_folder), archived(archive)
    differences = [
        ("missing", sorted(name for name, (kind, _) in expected.items()
                           if kind != "folder" and name not in found)),
        ("not installed", sorted(found.keys() - expected.keys())),
        ("of another kind", sorted(f"{name} ({found[name][0]}, installed as {kind})"
                                   for name, (kind, _) in expected.items()
                                   if name in found and found[name][0] != kind)),
        ("of other contents", sorted(name for name, (kind, data) in expected.items()
                                     if kind == "file" and name in found and
                                     found[name][0] == kind and found[name][1] != data)),
    ]
    reasons = [f"\n  {what}: {', '.join(names)}" for what, names in differences if names]
    if reasons:
        raise ValueError(f"not what installing it gives in {install_folder}:{''.join(reasons)}")
    others = sorted(name for name, (kind, _) in found.items() if kind not in ("file", "folder"))
    if others:
        raise ValueError(f"neither files nor folders: {', '.join(others)}")
    return {name: data for name, (kind, data) in found.items() if kind == "file"}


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


def tar_file(files, mtime, compress):
    written = io.BytesIO()
    with tarfile.open(fileobj=written, mode="w", format=tarfile.GNU_FORMAT) as archive:
        for name, mode, data in entries(files):
            entry = tarfile.TarInfo(name)
            entry.mode, entry.mtime, entry.uname, entry.gname = mode & 0o7777, mtime, "root", "root"
            entry.type = tarfile.DIRTYPE if data is None else tarfile.REGTYPE
            entry.size = len(data or b"")
            archive.addfile(entry, None if data is None else io.BytesIO(data))
    return compress(written.getvalue())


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


def writer_of(archive):
    """What writes archive again, as the end of its name says."""
    if archive.endswith(".zip"):
        return zip_file
    for ending, compress in COMPRESSORS.items():
        if archive.endswith(ending):
            return lambda files, mtime: tar_file(files, mtime, compress)
    raise ValueError("an archive of a format that is not written here: the formats are "
                     f"{', '.join([*COMPRESSORS, '.zip'])}, as CPack's generators TGZ, TXZ, TBZ2 "
                     "and ZIP make them")


def main(install_folder, archives):
    mtime = int(os.environ["SOURCE_DATE_EPOCH"])
    for archive in archives:
        try:
            write = writer_of(archive)
            written = write(files_of(archive, install_folder), mtime)
        except (OSError, ValueError, tarfile.TarError, zipfile.BadZipFile) as error:
            sys.exit(f"{archive}: {error}")
        with open(archive, "wb") as out:
            out.write(written)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
