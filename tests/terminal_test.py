"""Runs the program on a pseudo-terminal, as someone at a console would, and checks the pause.

Usage: terminal_test.py PROGRAM
"""

import fcntl
import os
import select
import subprocess
import sys
import termios
import time
import unittest

PAUSE = b"Press any key to continue . . . "
# What the terminal shows for the answers 2 and 3, each ended with Enter, up to the pause.
SCREEN_BEFORE_KEY = (b"\r\na= 2\r\n\r\nn= 3\r\n\r\na=2, n=3\r\n2^3=8\r\nizraz:24\r\n" + PAUSE)


class Terminal:
    """The program started on a fresh pseudo-terminal that is its controlling terminal."""

    def __init__(self, program):
        self.master, self.slave = os.openpty()
        self.settings = termios.tcgetattr(self.slave)
        self.screen = b""
        self.process = subprocess.Popen(
            [program], stdin=self.slave, stdout=self.slave, stderr=self.slave,
            start_new_session=True, preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)

    def wait_for(self, text):
        """Reads the screen until it holds text."""
        self.read_until(lambda: text in self.screen, text)

    def wait_for_end(self, text):
        """Reads the screen until it ends with text."""
        self.read_until(lambda: self.screen.endswith(text), text)

    def read_until(self, condition, text):
        deadline = time.monotonic() + 30  # far longer than the program can take
        while not condition():
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.master], [], [], remaining)[0]:
                raise AssertionError(f"no {text!r}; the screen shows {self.screen!r}")
            self.screen += os.read(self.master, 4096)

    def type(self, keys):
        os.write(self.master, keys)

    def pending_input(self):
        """What is left in the terminal's input queue, unread by anyone."""
        raw = termios.tcgetattr(self.slave)
        raw[3] &= ~termios.ICANON
        raw[6][termios.VMIN] = 0
        raw[6][termios.VTIME] = 0
        termios.tcsetattr(self.slave, termios.TCSANOW, raw)
        return os.read(self.slave, 4096)


class Pause(unittest.TestCase):
    program = None

    def start(self):
        self.terminal = Terminal(self.program)
        self.addCleanup(self.terminal.close)

    def answer_and_reach_the_pause(self):
        self.start()
        self.terminal.wait_for(b"a= ")
        self.assertEqual(b"\r\na= ", self.terminal.screen, "a prompt before anything is typed")
        self.terminal.type(b"2\r")
        self.terminal.wait_for(b"n= ")
        self.terminal.type(b"3\r")
        self.terminal.wait_for(PAUSE)
        self.assertEqual(SCREEN_BEFORE_KEY, self.terminal.screen)

    def assert_waits(self):
        time.sleep(0.3)
        self.assertIsNone(self.terminal.process.poll(), "the program did not wait for a key")

    def press_and_expect_the_end(self, key, last_output=PAUSE + b"\r\n"):
        self.terminal.type(key)
        self.assertEqual(0, self.terminal.process.wait(timeout=30))
        self.terminal.wait_for_end(last_output)
        self.assertEqual(self.terminal.settings, termios.tcgetattr(self.terminal.slave))
        self.assertEqual(b"", self.terminal.pending_input(), "a key left bytes behind")

    def test_any_key_ends_the_wait(self):
        for key in [b"x", b"\r", b"\x1b[A"]:
            with self.subTest(key=key):
                self.answer_and_reach_the_pause()
                self.assert_waits()
                self.press_and_expect_the_end(key)

    def test_ctrl_c_ends_the_wait_and_restores_the_terminal(self):
        self.answer_and_reach_the_pause()
        self.press_and_expect_the_end(b"\x03")

    def test_keys_typed_ahead_do_not_end_the_wait(self):
        self.start()
        self.terminal.wait_for(b"a= ")
        self.terminal.type(b"2\r3\rx")
        self.terminal.wait_for(PAUSE)
        self.assert_waits()
        # The terminal may echo the x only after the pause has begun, so just the line end is sure.
        self.press_and_expect_the_end(b"y", last_output=b"\r\n")


if __name__ == "__main__":
    Pause.program = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
