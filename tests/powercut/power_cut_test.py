#!/usr/bin/python3
"""stampel-cli through a power cut: its records live on a file system that
keeps only what was synced (dropping_fs.py), and the power goes off when a
run has ended and at random moments while one runs. After every cut, each
record holds its whole old or whole new content, each backup a whole old
content, the report is whole, and a run started when the power is back
loses nothing either.

    power_cut_test.py [--windows] TOOL...

TOOL is the command that runs stampel-cli: the program itself, or (with
--windows) wine-run and stampel-cli.exe, which then gets paths in Windows'
form. Mounting needs root: elsewhere the test is skipped (exit 77).
"""

import json
import os
import pwd
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))
RECORDS = 40


def record(number, date):
    text = ("$001  Вид документа\r\nЗапись %d\r\n$100  Дата ввода/изменения\r\n%s\r\n"
            "$101\r\n%s\r\n" % (number, date, date))
    while len(text) < 3000:
        text += "$200  Реквизит\r\n" + chr(ord("a") + number % 26) * 70 + "\r\n"
    return text.encode("cp1251")


OLD, NEW, NEWER = "01.02.2003", "01.01.2004", "02.01.2004"
OLDER_BACKUP = b"older backup\r\n"


class Test:
    def __init__(self, tool, windows):
        self.tool = tool
        self.windows = windows
        self.failures = []
        self.top = tempfile.mkdtemp(prefix="stampel-power-")
        os.chmod(self.top, 0o755)
        self.disk = os.path.join(self.top, "disk")  # what survives a cut
        self.mount = os.path.join(self.top, "mnt")
        os.mkdir(self.disk)
        os.mkdir(self.mount)
        self.owner = None
        self.fs = None

    # The power and the file system.
    def power_on(self, failing=None):
        if self.owner is not None:
            for root, folders, files in os.walk(self.disk):
                for name in folders + files:
                    os.lchown(os.path.join(root, name), *self.owner)
            os.lchown(self.disk, *self.owner)
        self.stats = os.path.join(self.top, "stats.json")
        self.fs = subprocess.Popen([os.path.join(HERE, "dropping_fs.py")] +
                                   (["--fail", failing] if failing else []) +
                                   [self.disk, self.mount, self.stats])
        for _ in range(100):
            if os.path.ismount(self.mount):
                return
            time.sleep(0.05)
        raise RuntimeError("the dropping file system did not mount")

    def unmount(self):
        for _ in range(50):
            if subprocess.run(["umount", self.mount], stderr=subprocess.DEVNULL).returncode == 0:
                return
            time.sleep(0.1)
        subprocess.run(["umount", "-l", self.mount])

    def power_off(self):
        """Ends the file system as the power would: what was not synced is gone."""
        self.unmount()
        self.fs.wait(timeout=30)

    def power_off_now(self):
        """The power goes while the run goes on: the file system dies at once."""
        self.fs.kill()
        self.fs.wait(timeout=30)
        self.unmount()

    def syncs(self):
        with open(self.stats) as stats:
            return json.load(stats)

    # The tool.
    def shown(self, path):
        return "Z:" + path.replace("/", "\\") if self.windows else path

    def start(self, *arguments):
        shown = [self.shown(a) if a.startswith("/") else a for a in arguments]
        return subprocess.Popen(self.tool + shown, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)

    def run(self, *arguments):
        process = self.start(*arguments)
        _, said = process.communicate(timeout=600)
        # stampel-cli.exe writes code page 1251 into a pipe.
        return process.returncode, said.decode("cp1251" if self.windows else "utf-8", "replace")

    # The records, as the disk holds them.
    def on_disk(self, name):
        return os.path.join(self.disk, "records", name)

    def lay_out(self, older_backups):
        folder = os.path.join(self.disk, "records")
        shutil.rmtree(folder, ignore_errors=True)
        if os.path.exists(os.path.join(self.disk, "report.txt")):
            os.remove(os.path.join(self.disk, "report.txt"))
        os.mkdir(folder)
        for i in range(RECORDS):
            with open(self.on_disk("r%02d.rla" % i), "wb") as f:
                f.write(record(i, OLD))
            if older_backups and i % 2 == 0:
                with open(self.on_disk("r%02d.bak" % i), "wb") as f:
                    f.write(OLDER_BACKUP)
        os.sync()

    def read(self, name):
        """The file's content, or None where the name is missing."""
        try:
            with open(self.on_disk(name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def check(self, case, condition, what):
        if not condition:
            self.failures.append("%s: %s" % (case, what))

    def check_whole(self, case, records_may, backups_may):
        """Each record holds one of the contents it may hold, each backup too."""
        for i in range(RECORDS):
            now = self.read("r%02d.rla" % i)
            self.check(case, now in [record(i, d) for d in records_may],
                       "r%02d.rla is missing" % i if now is None else
                       "r%02d.rla holds %d bytes that are no whole content" % (i, len(now)))
            backup = "r%02d.bak" % i
            if os.path.exists(self.on_disk(backup)):
                kept = self.read(backup)
                self.check(case, kept in [record(i, d) for d in backups_may] + [OLDER_BACKUP],
                           "%s holds %d bytes that are no whole content" % (backup, len(kept)))
        for name in os.listdir(os.path.join(self.disk, "records")):
            if name.startswith("~stampel-"):
                os.remove(self.on_disk(name))

    # The cases.
    def after_a_finished_batch(self):
        case = "a batch that ended, then the cut"
        self.lay_out(older_backups=True)
        self.power_on()
        status, said = self.run("--date", NEW, "--report", self.mount + "/report.txt",
                                self.mount + "/records")
        self.power_off()
        self.check(case, status == 0, "exit status %d: %s" % (status, said))
        self.check_whole(case, [NEW], [OLD])
        for i in range(RECORDS):
            self.check(case, self.read("r%02d.bak" % i) == record(i, OLD),
                       "r%02d.bak is not the old record" % i)
        report = self.read("../report.txt") or b""
        self.check(case, report.count(b".rla") == RECORDS,
                   "the report holds %d rows of %d" % (report.count(b".rla"), RECORDS))
        syncs = self.syncs()
        self.check(case, syncs["file_syncs"] >= RECORDS + 1,
                   "%d files synced for %d records and a report" % (syncs["file_syncs"], RECORDS))
        print("%d records and a report: %d file syncs, %d folder syncs" %
              (RECORDS, syncs["file_syncs"], syncs["folder_syncs"]))
        # When the power is back, the same batch again: each backup is the
        # whole record the first run wrote, never an empty one.
        case = "the batch again when the power is back"
        self.power_on()
        status, said = self.run("--date", NEWER, self.mount + "/records")
        self.power_off()
        self.check(case, status == 0, "exit status %d: %s" % (status, said))
        self.check_whole(case, [NEWER], [NEW])
        for i in range(RECORDS):
            self.check(case, self.read("r%02d.bak" % i) == record(i, NEW),
                       "r%02d.bak is not the first run's record" % i)
        # And the restore of it.
        case = "a restore, then the cut"
        self.power_on()
        status, said = self.run("--restore", self.mount + "/records")
        self.power_off()
        self.check(case, status == 0, "exit status %d: %s" % (status, said))
        self.check_whole(case, [NEW], [])
        for i in range(RECORDS):
            self.check(case, not os.path.exists(self.on_disk("r%02d.bak" % i)),
                       "r%02d.bak is still there" % i)

    def without_backups(self):
        case = "--no-backup, then the cut"
        self.lay_out(older_backups=False)
        self.power_on()
        status, said = self.run("--no-backup", "--date", NEW, self.mount + "/records")
        self.power_off()
        self.check(case, status == 0, "exit status %d: %s" % (status, said))
        self.check_whole(case, [NEW], [])

    def failing_disk(self):
        """A disk that fails syncs: a record whose new content cannot be put
        on it stays as it was; a folder whose names cannot is named."""
        case = "every file's sync fails"
        self.lay_out(older_backups=True)
        self.power_on(failing="files")
        status, said = self.run("--date", NEW, "--report", self.mount + "/report.txt",
                                self.mount + "/records")
        left = [name for name in os.listdir(self.mount + "/records") if name.startswith("~")]
        self.power_off()
        self.check(case, status == 1, "exit status %d: %s" % (status, said))
        self.check(case, said.count("Ошибка обновления полей реквизитов") == RECORDS, said)
        # Linux's text; Windows gives its own for the same failure.
        self.check(case, self.windows or said.count("Ошибка ввода-вывода.") == RECORDS + 1, said)
        self.check(case, not left, "left behind: %s" % left)
        self.check_whole(case, [OLD], [])
        for i in range(RECORDS):
            self.check(case, self.read("r%02d.bak" % i) == (OLDER_BACKUP if i % 2 == 0 else None),
                       "r%02d.bak changed" % i)
        self.check(case, self.read("../report.txt") is None, "a report was made")

        case = "every folder's sync fails"
        self.lay_out(older_backups=False)
        self.power_on(failing="folders")
        status, said = self.run("--date", NEW, self.mount + "/records")
        self.power_off()
        self.check(case, status == 1, "exit status %d: %s" % (status, said))
        folder = self.shown(self.mount + "/records/")
        self.check(case, "Изменения в папке %s не удалось записать на диск." % folder in said,
                   said)
        self.check_whole(case, [NEW], [OLD])

    def cut_while_running(self, cuts):
        """The power goes at random moments of a batch."""
        self.lay_out(older_backups=True)
        self.power_on()
        began = time.monotonic()
        self.run("--date", NEW, self.mount + "/records")
        whole = time.monotonic() - began
        self.power_off()
        chance = random.Random(2003)
        for cut in range(cuts):
            case = "the power cut during a batch (%d)" % (cut + 1)
            self.lay_out(older_backups=True)
            self.power_on()
            process = self.start("--date", NEW, self.mount + "/records")
            time.sleep(chance.uniform(0.1, 0.9) * whole)
            self.power_off_now()
            process.communicate(timeout=600)
            self.check_whole(case, [OLD, NEW], [OLD])

    def run_all(self, cuts):
        if self.windows:
            # The first start makes the prefix and the account the program
            # runs as; the disk is then that account's.
            status, said = self.run("--version")
            if status == SKIPPED:
                print("skipped: " + said.strip())
                return SKIPPED
            if os.geteuid() == 0:
                account = pwd.getpwnam("stampel-wine")
                self.owner = (account.pw_uid, account.pw_gid)
        try:
            self.after_a_finished_batch()
            self.without_backups()
            self.failing_disk()
            self.cut_while_running(cuts)
        finally:
            if os.path.ismount(self.mount):
                self.unmount()
            shutil.rmtree(self.top, ignore_errors=True)
        for failure in self.failures:
            print("FAILED " + failure)
        print("%d cases, %d failures" % (6 + cuts, len(self.failures)))
        return 1 if self.failures else 0


def main():
    arguments = sys.argv[1:]
    windows = arguments[:1] == ["--windows"]
    if windows:
        arguments = arguments[1:]
    if not arguments:
        sys.exit(__doc__)
    if os.geteuid() != 0:
        print("skipped: mounting the dropping file system needs root")
        return SKIPPED
    if not os.path.exists("/dev/fuse"):
        print("skipped: no /dev/fuse here")
        return SKIPPED
    # Each start of a program under Wine costs seconds: fewer cuts there.
    return Test(arguments, windows).run_all(cuts=2 if windows else 8)


if __name__ == "__main__":
    sys.exit(main())
