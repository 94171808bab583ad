"""Runs the program on a pseudo-terminal, as someone at a console would, and checks the pause.

Usage: terminal_test.py PROGRAM
"""

import os
import resource
import select
import signal
import subprocess
import sys
import termios
import time
import unittest

SHELL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "job_shell.py")
PAUSE = b"Press any key to continue . . . "
DIALOGUE = b"\na= \nn= \na=2, n=3\n2^3=8\nizraz:24"
# What the terminal shows for the answers 2 and 3, each ended with Enter, up to the pause.
SCREEN_BEFORE_KEY = (b"\r\na= 2\r\n\r\nn= 3\r\n\r\na=2, n=3\r\n2^3=8\r\nizraz:24\r\n" + PAUSE)
# The same for a program whose reads of the answers fail, which leaves both numbers at 0.
SCREEN_BEFORE_KEY_WITHOUT_ANSWERS = b"\r\na= \r\nn= \r\na=0, n=0\r\n0^0=1\r\nizraz:1\r\n" + PAUSE
# Far longer than the program can take to answer.
TIMEOUT = 30


def signals_that_end_a_process():
    """Every signal whose default action ends a process, as the system does it: each is sent to a
    child of this test that holds it at its default. SIGKILL is left out, as it cannot be caught."""
    ending = []
    for number in sorted(signal.valid_signals() - {signal.SIGKILL, signal.SIGSTOP}):
        child = os.fork()
        if child == 0:
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            signal.pthread_sigmask(signal.SIG_BLOCK, [number])
            signal.signal(number, signal.SIG_DFL)
            os.kill(os.getpid(), number)
            signal.pthread_sigmask(signal.SIG_UNBLOCK, [number])
            os._exit(0)
        _, status = os.waitpid(child, os.WUNTRACED)
        if os.WIFSTOPPED(status):
            os.kill(child, signal.SIGKILL)
            os.waitpid(child, 0)
        elif os.WIFSIGNALED(status):
            ending.append(number)
    return ending


class Terminal:
    """The program started as a job of a job-control shell on a fresh pseudo-terminal, in the
    foreground unless it is to start in the background.

    Standard input and standard output are the terminal, or else pipes that the test holds. What
    the program writes is collected in output.
    """

    def __init__(self, program, stdin_is_terminal=True, stdout_is_terminal=True, ignore=(),
                 job_control=True, background=False, own_settings_on_stop=False):
        self.master, self.slave = os.openpty()
        self.settings = termios.tcgetattr(self.slave)
        self.output = b""
        self.reports = b""
        self.report_reader, report_writer = os.pipe()
        command_reader, commands = os.pipe()
        self.shell = subprocess.Popen(
            [sys.executable, SHELL, str(self.slave), str(report_writer), str(command_reader)]
            + [f"--ignore={name}" for name in ignore]
            + ([] if job_control else ["--no-job-control"])
            + (["--background"] if background else [])
            + (["--own-settings-on-stop"] if own_settings_on_stop else []) + [program],
            stdin=self.slave if stdin_is_terminal else subprocess.PIPE,
            stdout=self.slave if stdout_is_terminal else subprocess.PIPE,
            pass_fds=(self.slave, report_writer, command_reader), start_new_session=True)
        os.close(report_writer)
        os.close(command_reader)
        self.commands = os.fdopen(commands, "w", buffering=1)
        self.program_output = self.master if stdout_is_terminal else self.shell.stdout.fileno()
        self.pid = int(self.next_report().split()[1])

    def close(self):
        if self.shell.poll() is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass  # It has ended, and the shell is about to.
            self.shell.wait()
        for stream in [self.shell.stdin, self.shell.stdout, self.commands]:
            if stream:
                stream.close()
        for descriptor in [self.master, self.slave, self.report_reader]:
            os.close(descriptor)

    def next_report(self):
        """The shell's next report on the program."""
        while b"\n" not in self.reports:
            self.reports += self.read_within_timeout(self.report_reader, "report")
        report, self.reports = self.reports.split(b"\n", 1)
        return report.decode()

    def expect_report(self, expected):
        report = self.next_report()
        if report != expected:
            raise AssertionError(f"the shell reports {report!r}, not {expected!r}")

    def quiet(self):
        """Whether the shell has nothing new to report on the program."""
        return not self.reports and not select.select([self.report_reader], [], [], 0)[0]

    def exit_status(self):
        report = self.next_report()
        if not report.startswith("exited "):
            raise AssertionError(f"the shell reports {report!r} before the end")
        return int(report.split()[1])

    def command(self, line):
        self.commands.write(line + "\n")

    def read_within_timeout(self, descriptor, what):
        if not select.select([descriptor], [], [], TIMEOUT)[0]:
            raise AssertionError(f"no {what} within {TIMEOUT} s; the output is {self.output!r}")
        data = os.read(descriptor, 4096)
        if not data:
            raise AssertionError(f"no {what} before the end; the output is {self.output!r}")
        return data

    def wait_for(self, text):
        """Reads the program's output until it holds text."""
        while text not in self.output:
            self.output += self.read_within_timeout(self.program_output, repr(text))

    def wait_for_end(self, text):
        """Reads the program's output until it ends with text."""
        while not self.output.endswith(text):
            self.output += self.read_within_timeout(self.program_output, repr(text))

    def type(self, keys):
        os.write(self.master, keys)

    def in_single_key_mode(self):
        return not termios.tcgetattr(self.slave)[3] & termios.ICANON

    def wait_for_single_key_mode(self):
        deadline = time.monotonic() + TIMEOUT
        while not self.in_single_key_mode():
            if time.monotonic() > deadline:
                raise AssertionError("the terminal was not switched to single-key mode")
            time.sleep(0.01)

    def signals_ignored_and_caught(self):
        """The program's ignored and caught signals, by number, as the kernel records them."""
        with open(f"/proc/{self.pid}/status", encoding="ascii") as status:
            fields = dict(line.split(":", 1) for line in status)

        def signals(field):
            mask = int(fields[field], 16)
            return {number for number in signal.valid_signals() if mask >> (number - 1) & 1}

        return signals("SigIgn"), signals("SigCgt")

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

    def start(self, **options):
        self.terminal = Terminal(self.program, **options)
        self.addCleanup(self.terminal.close)

    def answer_and_reach_the_pause(self, **options):
        self.start(**options)
        self.terminal.wait_for(b"a= ")
        self.assertEqual(b"\r\na= ", self.terminal.output, "a prompt before anything is typed")
        self.terminal.type(b"2\r")
        self.terminal.wait_for(b"n= ")
        self.terminal.type(b"3\r")
        self.terminal.wait_for(PAUSE)
        self.assertEqual(SCREEN_BEFORE_KEY, self.terminal.output)
        self.assertTrue(self.terminal.in_single_key_mode())

    def assert_waits(self):
        time.sleep(0.3)
        self.assertTrue(self.terminal.quiet(), "the program did not wait for a key")

    def stop(self, number):
        """Stops the program with signal number, and waits for the shell to see it stopped."""
        os.kill(self.terminal.pid, number)
        self.terminal.expect_report(f"stopped {number}")

    def fg_and_expect_the_wait_again(self):
        self.terminal.command("fg")
        self.terminal.wait_for_single_key_mode()
        self.assert_waits()

    def assert_settings_as_before(self):
        self.assertEqual(self.terminal.settings, termios.tcgetattr(self.terminal.slave))

    def press_and_expect_the_end(self, key, last_output=PAUSE + b"\r\n"):
        self.terminal.type(key)
        self.assertEqual(0, self.terminal.exit_status())
        self.terminal.wait_for_end(last_output)
        self.assert_settings_as_before()
        self.assertEqual(b"", self.terminal.pending_input(), "a key left bytes behind")

    def test_any_key_ends_the_wait(self):
        # Ctrl-S and Ctrl-Q are keys too, not flow control that would hold the output back.
        for key in [b"x", b"\r", b"\x1b[A", b"\x13", b"\x11"]:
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

    def test_a_signal_that_ends_the_program_restores_the_terminal_first(self):
        ending = signals_that_end_a_process()
        self.assertTrue({signal.SIGTERM, signal.SIGUSR1, signal.SIGRTMAX} <= set(ending))
        # SIGPIPE is ignored for the whole run.
        for number in sorted(set(ending) - {signal.SIGPIPE}):
            with self.subTest(signal=signal.strsignal(number)):
                self.answer_and_reach_the_pause()
                os.kill(self.terminal.pid, number)
                self.assertEqual(-number, self.terminal.exit_status())
                self.assert_settings_as_before()

    def test_sigterm_then_sigcont_ends_the_program_with_the_terminal_restored(self):
        # As timeout sends them. The gap varies, so that SIGCONT comes at every point of the end.
        for run in range(100):
            with self.subTest(run=run):
                self.answer_and_reach_the_pause()
                gap = run % 60 * 1e-6
                os.kill(self.terminal.pid, signal.SIGTERM)
                sent = time.perf_counter()
                while time.perf_counter() - sent < gap:
                    pass
                try:
                    os.kill(self.terminal.pid, signal.SIGCONT)
                except ProcessLookupError:
                    pass  # It has ended already, and its shell has seen it end.
                self.assertEqual(-signal.SIGTERM, self.terminal.exit_status())
                self.assert_settings_as_before()

    def test_sigterm_in_the_background_restores_the_terminal(self):
        self.answer_and_reach_the_pause()
        self.terminal.command("take")
        self.terminal.expect_report("took the terminal")
        os.kill(self.terminal.pid, signal.SIGTERM)
        self.assertEqual(-signal.SIGTERM, self.terminal.exit_status())
        self.assert_settings_as_before()

    def test_without_job_control_sigterm_ends_the_program_alone(self):
        self.answer_and_reach_the_pause(job_control=False)
        os.kill(self.terminal.pid, signal.SIGTERM)
        # The shell, in the same process group, lives to report it.
        self.assertEqual(-signal.SIGTERM, self.terminal.exit_status())
        self.assert_settings_as_before()

    def assert_ignored_not_caught(self, number):
        ignored, caught = self.terminal.signals_ignored_and_caught()
        self.assertIn(signal.SIGTERM, caught, "the pause watches no signals")
        self.assertIn(number, ignored, "the pause does not leave the signal ignored")
        self.assertNotIn(number, caught, "the pause catches the signal")

    def test_a_signal_ignored_from_the_start_stays_ignored(self):
        # A program that caught SIGHUP and let it act under SIG_IGN would go on waiting just the
        # same. It would flush keys typed ahead, but no key waits unread at the pause unless the
        # program is stopped, and the continue flushes it anyway: only the kernel's record of the
        # program's signal actions tells the two apart.
        self.answer_and_reach_the_pause(ignore=["SIGHUP"])
        self.assert_ignored_not_caught(signal.SIGHUP)
        os.kill(self.terminal.pid, signal.SIGHUP)
        self.assert_waits()
        self.assert_ignored_not_caught(signal.SIGHUP)
        self.press_and_expect_the_end(b"x")

    def test_a_stopped_program_gives_the_terminal_back_and_waits_again_when_continued(self):
        for number in [signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU]:
            with self.subTest(signal=number.name):
                self.answer_and_reach_the_pause()
                self.stop(number)
                self.assert_settings_as_before()
                # What is typed while the program is stopped is not its key. Its echo shows that
                # the terminal has taken it in before the program goes on.
                self.terminal.type(b"z")
                self.terminal.wait_for(SCREEN_BEFORE_KEY + b"z")
                self.fg_and_expect_the_wait_again()
                self.press_and_expect_the_end(b"x", last_output=b"\r\n")
                self.assertEqual(SCREEN_BEFORE_KEY + b"z\r\n", self.terminal.output)

    def test_two_stops_in_a_row_give_the_terminal_back_each_time(self):
        self.answer_and_reach_the_pause()
        for _ in range(2):
            self.stop(signal.SIGTSTP)
            self.assert_settings_as_before()
            self.fg_and_expect_the_wait_again()
        self.press_and_expect_the_end(b"x")

    def test_after_sigstop_and_the_shell_s_own_settings_fg_waits_for_a_key_again(self):
        # SIGSTOP cannot be caught: the shell puts its settings back, and the program must switch
        # to single-key mode again when it is continued.
        self.answer_and_reach_the_pause(own_settings_on_stop=True)
        self.stop(signal.SIGSTOP)
        self.assert_settings_as_before()
        self.fg_and_expect_the_wait_again()
        self.press_and_expect_the_end(b"x")

    def test_a_job_stopped_at_the_pause_ends_by_kill_with_the_terminal_as_before(self):
        self.answer_and_reach_the_pause()
        self.stop(signal.SIGTSTP)
        self.terminal.command("kill")
        self.assertEqual(-signal.SIGTERM, self.terminal.exit_status())
        self.assert_settings_as_before()

    def test_continued_in_the_background_it_stops_until_it_is_in_the_foreground(self):
        # After SIGSTOP, under a shell that puts nothing back, the terminal is still in single-key
        # mode when bg continues the program: it must put the settings back before it stops.
        for number in [signal.SIGTSTP, signal.SIGSTOP]:
            with self.subTest(signal=number.name):
                self.answer_and_reach_the_pause()
                self.stop(number)
                self.terminal.command("bg")
                self.terminal.expect_report(f"stopped {signal.SIGTTOU}")
                self.assert_settings_as_before()
                self.fg_and_expect_the_wait_again()
                self.press_and_expect_the_end(b"x")

    def test_started_in_the_background_it_stops_at_the_pause_until_fg(self):
        # As after "power &". With SIGTTIN ignored, the reads of the answers fail rather than stop
        # the program, so it reaches the pause still in the background. There the switch of the
        # terminal must not change it, and must not end the pause either: SIGTTOU stops the
        # program, and fg brings it back to the wait.
        self.start(background=True, ignore=["SIGTTIN"])
        self.terminal.expect_report(f"stopped {signal.SIGTTOU}")
        self.assert_settings_as_before()
        self.fg_and_expect_the_wait_again()
        self.press_and_expect_the_end(b"x")
        self.assertEqual(SCREEN_BEFORE_KEY_WITHOUT_ANSWERS + b"\r\n", self.terminal.output)

    def test_a_stop_that_the_kernel_discards_leaves_the_wait_as_it_was(self):
        self.answer_and_reach_the_pause(job_control=False)
        os.kill(self.terminal.pid, signal.SIGTSTP)
        self.terminal.wait_for_single_key_mode()
        self.assert_waits()
        self.press_and_expect_the_end(b"x")

    def test_no_pause_when_standard_input_is_not_the_terminal(self):
        self.start(stdin_is_terminal=False)
        self.terminal.shell.stdin.write(b"2\n3\n")
        self.terminal.shell.stdin.close()
        self.assertEqual(0, self.terminal.exit_status())
        self.terminal.wait_for_end(b"izraz:24")
        self.assertEqual(DIALOGUE.replace(b"\n", b"\r\n"), self.terminal.output)
        self.assert_settings_as_before()

    def test_a_pause_when_only_standard_input_is_the_terminal(self):
        self.start(stdout_is_terminal=False)
        self.terminal.wait_for(b"a= ")
        self.terminal.type(b"2\r3\r")
        self.terminal.wait_for(PAUSE)
        self.assert_waits()
        self.press_and_expect_the_end(b"x", last_output=PAUSE + b"\n")
        self.assertEqual(DIALOGUE + b"\n" + PAUSE + b"\n", self.terminal.output)


if __name__ == "__main__":
    Pause.program = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
