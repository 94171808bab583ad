"""Runs one program as the foreground job of a job-control shell, for the terminal test.

Usage: job_shell.py TERMINAL REPORTS COMMANDS [--ignore SIGNAL]... [--no-job-control] PROGRAM
The three are inherited descriptors: TERMINAL becomes the controlling terminal of this shell, which
must start as the leader of a new session; REPORTS and COMMANDS are pipes. PROGRAM inherits the
standard streams, and starts in a process group of its own, in the foreground, with each SIGNAL
ignored. Like a shell, this one stays in the session as PROGRAM's parent, so that stop signals
stop PROGRAM, and it takes the terminal back when PROGRAM stops. With --no-job-control, PROGRAM
stays in the shell's process group instead, as under a shell without job control; the shell's
parent is outside the session, so the group is orphaned and the kernel discards stop signals.

Reports, a line each: "pid N" first, then "stopped SIGNAL" at each stop, and last "exited STATUS"
(minus the signal that ended PROGRAM). Commands, a line each, for a job of its own: "fg" gives
PROGRAM the terminal and continues it; "bg" continues it in the background.
"""

import argparse
import fcntl
import os
import resource
import signal
import subprocess
import termios
import threading


def obey(commands, terminal, pid):
    for command in commands:
        if command.strip() == "fg":
            os.tcsetpgrp(terminal, pid)
        os.killpg(pid, signal.SIGCONT)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("terminal", type=int)
    parser.add_argument("reports", type=int)
    parser.add_argument("commands", type=int)
    parser.add_argument("--ignore", action="append", default=[])
    parser.add_argument("--no-job-control", action="store_true")
    parser.add_argument("program")
    arguments = parser.parse_args()
    terminal = arguments.terminal
    fcntl.ioctl(terminal, termios.TIOCSCTTY, 0)
    # The shell hands the terminal over and takes it back while it is in the background.
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    # No core files from the signals that the test sends.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    def start_as_foreground_job():
        if not arguments.no_job_control:
            os.setpgid(0, 0)
            os.tcsetpgrp(terminal, os.getpid())
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
        for name in arguments.ignore:
            signal.signal(signal.Signals[name], signal.SIG_IGN)

    program = subprocess.Popen([arguments.program], preexec_fn=start_as_foreground_job)
    with os.fdopen(arguments.reports, "w", buffering=1) as reports:
        reports.write(f"pid {program.pid}\n")
        commands = os.fdopen(arguments.commands)
        threading.Thread(target=obey, args=(commands, terminal, program.pid), daemon=True).start()
        while True:
            _, status = os.waitpid(program.pid, os.WUNTRACED)
            if os.WIFSTOPPED(status):
                os.tcsetpgrp(terminal, os.getpgrp())
                reports.write(f"stopped {os.WSTOPSIG(status)}\n")
            else:
                reports.write(f"exited {os.waitstatus_to_exitcode(status)}\n")
                return


if __name__ == "__main__":
    main()
