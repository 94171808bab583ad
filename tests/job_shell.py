"""Runs one program as a job of a job-control shell, for the terminal test.

Usage: job_shell.py TERMINAL REPORTS COMMANDS [--ignore SIGNAL]... [--no-job-control]
                    [--background] [--own-settings-on-stop] PROGRAM
The three are inherited descriptors: TERMINAL becomes the controlling terminal of this shell, which
must start as the leader of a new session; REPORTS and COMMANDS are pipes. PROGRAM inherits the
standard streams, and starts in a process group of its own, in the foreground, with each SIGNAL
ignored and every other signal at its default, whatever this shell inherited. Like a shell, this
one stays in the session as PROGRAM's parent, so that stop signals stop PROGRAM, and it takes the
terminal back when PROGRAM stops; with --own-settings-on-stop, it also puts back the terminal's
settings from its own start then, as bash does. With --no-job-control, PROGRAM stays in the
shell's process group instead, as under a shell without job control; the shell's parent is
outside the session, so the group is orphaned and the kernel discards stop signals. With
--background, PROGRAM starts in its own process group as a background job, as after "&", and the
terminal stays with this shell until "fg".

Reports, a line each: "pid N" first, then "stopped SIGNAL" at each stop, "took the terminal" for
each "take", and last "exited STATUS" (minus the signal that ended PROGRAM). Commands, a line
each, for a job of its own: "fg" gives PROGRAM the terminal and continues it; "bg" continues it
in the background; "take" takes the terminal from PROGRAM and leaves it running in the
background; "kill" sends it SIGTERM, then SIGCONT, as bash's kill does to a stopped job.
"""

import argparse
import fcntl
import os
import resource
import signal
import subprocess
import termios
import threading


def obey(commands, terminal, pid, report):
    for command in commands:
        command = command.strip()
        if command == "take":
            os.tcsetpgrp(terminal, os.getpgrp())
            report("took the terminal")
            continue
        if command == "fg":
            os.tcsetpgrp(terminal, pid)
        elif command == "kill":
            os.killpg(pid, signal.SIGTERM)
        os.killpg(pid, signal.SIGCONT)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("terminal", type=int)
    parser.add_argument("reports", type=int)
    parser.add_argument("commands", type=int)
    parser.add_argument("--ignore", action="append", default=[])
    parser.add_argument("--no-job-control", action="store_true")
    parser.add_argument("--background", action="store_true")
    parser.add_argument("--own-settings-on-stop", action="store_true")
    parser.add_argument("program")
    arguments = parser.parse_args()
    terminal = arguments.terminal
    fcntl.ioctl(terminal, termios.TIOCSCTTY, 0)
    settings = termios.tcgetattr(terminal)
    # The shell hands the terminal over and takes it back while it is in the background.
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    # No core files from the signals that the test sends.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    def start_as_job():
        if not arguments.no_job_control:
            os.setpgid(0, 0)
            if not arguments.background:
                os.tcsetpgrp(terminal, os.getpid())
        for number in signal.valid_signals() - {signal.SIGKILL, signal.SIGSTOP}:
            signal.signal(number, signal.SIG_DFL)
        signal.pthread_sigmask(signal.SIG_SETMASK, [])
        for name in arguments.ignore:
            signal.signal(signal.Signals[name], signal.SIG_IGN)

    def report(line):
        # One write each, which a pipe keeps whole: both threads report.
        os.write(arguments.reports, (line + "\n").encode())

    program = subprocess.Popen([arguments.program], preexec_fn=start_as_job)
    report(f"pid {program.pid}")
    commands = os.fdopen(arguments.commands)
    threading.Thread(target=obey, args=(commands, terminal, program.pid, report),
                     daemon=True).start()
    while True:
        _, status = os.waitpid(program.pid, os.WUNTRACED)
        if os.WIFSTOPPED(status):
            os.tcsetpgrp(terminal, os.getpgrp())
            if arguments.own_settings_on_stop:
                termios.tcsetattr(terminal, termios.TCSADRAIN, settings)
            report(f"stopped {os.WSTOPSIG(status)}")
        else:
            report(f"exited {os.waitstatus_to_exitcode(status)}")
            return


if __name__ == "__main__":
    main()
