#!/usr/bin/python3
"""A file system that keeps only what was synced, as a disk does after a
power cut (the way LazyFS tests databases).

    dropping_fs.py [--fail files|folders] BACKING MOUNTPOINT [STATS]

Mounted over the folder BACKING, it hands every change of names and
settings (a file made, renamed, linked or removed; a mode, an owner, a time)
to BACKING at once, as a journalling file system puts names on its disk.
What is written into a file is held in memory until that file is synced
(fsync or fdatasync). Unmounting it is the power cut: what was never synced
is gone, and BACKING shows what the disk would hold when the machine comes
back. STATS, when given, is written at the end: how many file and folder
syncs arrived. --fail makes every sync of files, or of folders, fail
with EIO, as a failing disk does, and keeps nothing of what it was asked
to sync.

It runs in the foreground until it is unmounted. It needs root (a mount),
and lets every user in (allow_other) with the kernel checking permissions.
"""

import argparse
import errno
import json
import os
import threading
import time

from fusepy import FUSE, FuseOSError, Operations, fuse_get_context

# What the kernel passes for "leave this time as it is" and "now".
UTIME_OMIT = (1 << 30) - 2
UTIME_NOW = (1 << 30) - 1
# An owner or group of -1: leave it as it is.
UNCHANGED_ID = 0xFFFFFFFF


class DroppingFs(Operations):
    use_ns = True

    def __init__(self, backing, failing=None):
        self.backing = os.path.realpath(backing)
        self.failing = failing
        self.guard = threading.Lock()
        # The content of each file (by its number in BACKING) as written
        # since its last sync: what a power cut takes away.
        self.unsynced = {}
        self.handles = {}  # our handle -> the file's number
        self.open_count = {}
        self.file_syncs = 0
        self.folder_syncs = 0

    # Every call in turn: the state above is shared.
    def __call__(self, op, *args):
        with self.guard:
            return super().__call__(op, *args)

    def _full(self, path):
        return self.backing + path

    def _content(self, number, fd):
        """The file's content as written, held from now on until a sync."""
        if number not in self.unsynced:
            size = os.fstat(fd).st_size
            self.unsynced[number] = bytearray(os.pread(fd, size, 0))
        return self.unsynced[number]

    def _forget_if_gone(self, number, links_before):
        # A file whose last name went and that nobody holds open is gone,
        # and its number may be given to a new file.
        if links_before <= 1 and self.open_count.get(number, 0) == 0:
            self.unsynced.pop(number, None)

    def _name_goes(self, full):
        try:
            status = os.lstat(full)
        except FileNotFoundError:
            return None
        return status

    def _give_to_caller(self, full):
        uid, gid, _ = fuse_get_context()
        os.lchown(full, uid, gid)

    # Names and settings: straight to the disk.
    def getattr(self, path, fh=None):
        status = os.lstat(self._full(path))
        attributes = {key: getattr(status, key) for key in
                      ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_ino")}
        attributes.update(st_atime=status.st_atime_ns, st_mtime=status.st_mtime_ns,
                          st_ctime=status.st_ctime_ns)
        if status.st_ino in self.unsynced:
            attributes["st_size"] = len(self.unsynced[status.st_ino])
        return attributes

    def readdir(self, path, fh):
        # Each entry with its attributes, as most FUSE file systems list
        # them: the kernel then tells a reader each entry's kind, and (not
        # mounted with use_ino) one number for all.
        names = os.listdir(self._full(path))
        return [".", ".."] + [(name, self.getattr(path.rstrip("/") + "/" + name), 0)
                              for name in names]

    def readlink(self, path):
        return os.readlink(self._full(path))

    def statfs(self, path):
        status = os.statvfs(self._full(path))
        return {key: getattr(status, key) for key in
                ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree",
                 "f_files", "f_flag", "f_frsize", "f_namemax")}

    def mkdir(self, path, mode):
        os.mkdir(self._full(path), mode)
        os.chmod(self._full(path), mode & 0o7777)
        self._give_to_caller(self._full(path))

    def rmdir(self, path):
        os.rmdir(self._full(path))

    def symlink(self, target, source):
        os.symlink(source, self._full(target))
        self._give_to_caller(self._full(target))

    def link(self, target, source):
        os.link(self._full(source), self._full(target))

    def unlink(self, path):
        gone = self._name_goes(self._full(path))
        os.unlink(self._full(path))
        if gone:
            self._forget_if_gone(gone.st_ino, gone.st_nlink)

    def rename(self, old, new):
        replaced = self._name_goes(self._full(new))
        os.rename(self._full(old), self._full(new))
        if replaced and not os.path.isdir(self._full(new)):
            self._forget_if_gone(replaced.st_ino, replaced.st_nlink)

    def chmod(self, path, mode):
        os.chmod(self._full(path), mode & 0o7777)

    def chown(self, path, uid, gid):
        os.lchown(self._full(path), -1 if uid == UNCHANGED_ID else uid,
                  -1 if gid == UNCHANGED_ID else gid)

    def utimens(self, path, times=None):
        full = self._full(path)
        if times is None:
            os.utime(full, follow_symlinks=False)
            return
        now = os.lstat(full)
        kept = (now.st_atime_ns, now.st_mtime_ns)
        chosen = tuple(kept[i] if times[i] % 10**9 == UTIME_OMIT
                       else time.time_ns() if times[i] % 10**9 == UTIME_NOW else times[i]
                       for i in range(2))
        os.utime(full, ns=chosen, follow_symlinks=False)

    # Files: opened on BACKING for reading and writing, whatever was asked
    # (the kernel has checked the permissions), so that a sync can write.
    def _opened(self, fd):
        number = os.fstat(fd).st_ino
        self.handles[fd] = number
        self.open_count[number] = self.open_count.get(number, 0) + 1
        return fd

    def open(self, path, flags):
        return self._opened(os.open(self._full(path), os.O_RDWR))

    def create(self, path, mode, fi=None):
        full = self._full(path)
        fd = os.open(full, os.O_RDWR | os.O_CREAT, mode)
        os.fchmod(fd, mode & 0o7777)
        self._give_to_caller(full)
        return self._opened(fd)

    def read(self, path, size, offset, fh):
        number = self.handles[fh]
        if number in self.unsynced:
            return bytes(self.unsynced[number][offset:offset + size])
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        content = self._content(self.handles[fh], fh)
        if offset > len(content):
            content.extend(bytes(offset - len(content)))
        content[offset:offset + len(data)] = data
        return len(data)

    def truncate(self, path, length, fh=None):
        fd = fh if fh is not None else os.open(self._full(path), os.O_RDWR)
        try:
            content = self._content(os.fstat(fd).st_ino, fd)
            if length < len(content):
                del content[length:]
            else:
                content.extend(bytes(length - len(content)))
        finally:
            if fh is None:
                os.close(fd)

    def flush(self, path, fh):
        # A close is no sync: the data stays in memory.
        return 0

    def fsync(self, path, datasync, fh):
        if self.failing == "files":
            raise FuseOSError(errno.EIO)
        number = self.handles[fh]
        content = self.unsynced.pop(number, None)
        if content is not None:
            os.pwrite(fh, bytes(content), 0)
            os.ftruncate(fh, len(content))
        self.file_syncs += 1
        return 0

    def fsyncdir(self, path, datasync, fh):
        # Names are on the disk already; the sync is counted.
        if self.failing == "folders":
            raise FuseOSError(errno.EIO)
        self.folder_syncs += 1
        return 0

    def release(self, path, fh):
        number = self.handles.pop(fh)
        self.open_count[number] -= 1
        links = os.fstat(fh).st_nlink
        os.close(fh)
        if self.open_count[number] == 0:
            del self.open_count[number]
            if links == 0:
                self.unsynced.pop(number, None)
        return 0


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--fail", choices=["files", "folders"])
    parser.add_argument("backing")
    parser.add_argument("mountpoint")
    parser.add_argument("stats", nargs="?")
    arguments = parser.parse_args()
    fs = DroppingFs(arguments.backing, arguments.fail)
    FUSE(fs, arguments.mountpoint, foreground=True, allow_other=True, default_permissions=True,
         attr_timeout=0, entry_timeout=0, fsname="droppingfs")
    # Unmounted: the power is off. What was not synced is not written.
    if arguments.stats:
        with open(arguments.stats, "w") as stats:
            json.dump({"file_syncs": fs.file_syncs, "folder_syncs": fs.folder_syncs,
                       "lost_files": len(fs.unsynced)}, stats)


if __name__ == "__main__":
    main()
