"""One program run in a pseudo-terminal: every byte it writes is recorded
with the time it was read, replayed into a terminal emulator, and keys are
sent as the emulated terminal would send them."""

import os
import select
import struct
import termios
import fcntl
import time

from vt import Screen


class ProgramFailed(Exception):
    pass


class PtyRun:
    def __init__(self, argv, env, rows=25, columns=80):
        self.screen = Screen(rows, columns)
        self.chunks = []  # (seconds since start, bytes)
        self.exit_status = None
        self.rusage = None
        self.exit_time = None

        master, slave = os.openpty()
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        slave_path = os.ttyname(slave)
        os.close(slave)
        self.master = master
        actions = [
            (os.POSIX_SPAWN_OPEN, 0, slave_path, os.O_RDWR, 0),
            (os.POSIX_SPAWN_DUP2, 0, 1),
            (os.POSIX_SPAWN_DUP2, 0, 2),
            (os.POSIX_SPAWN_CLOSE, master),
        ]
        self.start = time.perf_counter()
        # A new session whose first terminal opened is its controlling one.
        self.pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setsid=True)
        self.pidfd = os.pidfd_open(self.pid)

    def now(self):
        return time.perf_counter() - self.start

    def _read_once(self, timeout):
        """Waits up to `timeout` seconds for output or the program's end.
        Returns the time of the bytes read, or None."""
        if self.master is None:
            return None
        waiting = [self.master] if self.exit_time is not None else [self.master, self.pidfd]
        ready, _, _ = select.select(waiting, [], [], max(0.0, timeout))
        if self.pidfd in ready and self.exit_time is None:
            self.exit_time = self.now()
        if self.master not in ready:
            return None
        try:
            data = os.read(self.master, 65536)
        except OSError:
            data = b""
        at = self.now()
        if not data:
            os.close(self.master)
            self.master = None
            return None
        self.chunks.append((at, data))
        self.screen.feed(data)
        if self.screen.responses:
            os.write(self.master, bytes(self.screen.responses))
            self.screen.responses.clear()
        return at

    def bytes_since(self, moment):
        return sum(len(data) for at, data in self.chunks if at >= moment)

    def wait_for(self, condition, timeout=10.0):
        """Reads until `condition(screen)` holds; returns the time of the
        bytes that made it hold."""
        deadline = self.now() + timeout
        if condition(self.screen):
            return self.chunks[-1][0] if self.chunks else self.now()
        while self.now() < deadline:
            at = self._read_once(deadline - self.now())
            if at is not None and condition(self.screen):
                return at
            if self.master is None:
                break
        shown = " / ".join(line.strip() for line in self.screen.lines() if line.strip())
        raise ProgramFailed(f"the expected screen did not come (it showed: {shown or 'nothing'})")

    def settle(self, quiet=0.15, timeout=10.0):
        """Reads until nothing comes for `quiet` seconds; returns the time of
        the last bytes read (or None when none came)."""
        last = None
        deadline = self.now() + timeout
        while self.now() < deadline and self.master is not None:
            at = self._read_once(quiet)
            if at is None:
                break
            last = at
        return last

    def send(self, data):
        """Writes `data` as typed keys; returns the time it was sent."""
        at = self.now()
        os.write(self.master, data)
        return at

    def key(self, name):
        return self.send(self.screen.key(name))

    def wait_exit(self, timeout=10.0):
        """Reads until the program has ended; returns the time it ended."""
        deadline = self.now() + timeout
        while self.exit_time is None and self.now() < deadline:
            if self.master is None:
                select.select([self.pidfd], [], [], max(0.0, deadline - self.now()))
                if self.exit_time is None:
                    self.exit_time = self.now()
                break
            self._read_once(deadline - self.now())
        if self.exit_time is None:
            self.kill()
            raise ProgramFailed("the program did not end")
        self._reap()
        return self.exit_time

    def _reap(self):
        _, status, rusage = os.wait4(self.pid, 0)
        self.exit_status = os.waitstatus_to_exitcode(status)
        self.rusage = rusage
        os.close(self.pidfd)
        if self.master is not None:
            os.close(self.master)
            self.master = None

    def kill(self):
        if self.rusage is None:
            try:
                os.kill(self.pid, 9)
            except ProcessLookupError:
                pass
            self._reap()

    def peak_rss_kib(self):
        """The program's peak resident memory so far (VmHWM), read while it
        runs: wait4's ru_maxrss would also count the memory of this harness,
        which the child shares until it starts the program."""
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        raise ProgramFailed("no VmHWM for the program")

    def dump(self):
        return "\n".join(f"{row:2d} |{line}|" for row, line in enumerate(self.screen.lines()))
