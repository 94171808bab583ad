"""Checks .ci/mirror.sh, through which the CI scripts choose and reach their Debian mirrors, against
servers on the loopback: a mirror, proxies that answer, a proxy that takes the connection and never
answers, and a port that nobody listens on. apt itself, with a configuration of this test's own,
is the oracle of which proxy apt takes. The mirror's URL is joined to its dists/ with one slash,
with or without the mirror's own; a mirror that is no http:// or https:// URL is refused; the proxy
found is the one through which apt fetches, for each setting of apt's and of http_proxy; and a
source that does not answer stops the update and the reach of apt's sources, the latter before
apt's timeouts, which the test shortens, run out.

Usage: mirror_test.py MIRROR_SH
"""

import http.server
import os
import posixpath
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

MIRROR_SH = None
HELPER = "/usr/lib/apt/apt-helper"
# Far longer than the shortened timeouts let a fetch wait, and shorter than apt's own.
BOUND = 30


class Server(http.server.ThreadingHTTPServer):
    """A server on the loopback that records the paths asked of it: a mirror, which serves its
    files, or a proxy, which answers every request."""

    def __init__(self, files=None):
        self.files, self.asked = files, []
        super().__init__(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server_port}"
        threading.Thread(target=self.serve_forever, daemon=True).start()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        self.server.asked.append(self.path)
        body = (b"proxied\n" if self.server.files is None
                else self.server.files.get(posixpath.normpath(self.path)))
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *_):
        pass


class Mirrors(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.access(HELPER, os.X_OK):
            raise unittest.SkipTest(f"{HELPER} not found (Debian: apt)")
        cls.mirror = Server({"/debian/dists/trixie/InRelease": b"Origin: Debian\n",
                             "/flat/Packages": b""})
        cls.proxies = Server(), Server()
        # A proxy that takes the connection and never answers, and a port that nobody takes.
        cls.silent = socket.socket()
        cls.silent.bind(("127.0.0.1", 0))
        cls.silent.listen(16)
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        cls.closed_url = f"http://127.0.0.1:{closed.getsockname()[1]}"
        closed.close()
        for server in (cls.mirror, *cls.proxies):
            cls.addClassCleanup(server.server_close)
            cls.addClassCleanup(server.shutdown)
        cls.addClassCleanup(cls.silent.close)

    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="power-mirror-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        for name in ("parts", "sources.d", "state/lists/partial", "cache", "fetched"):
            os.makedirs(os.path.join(self.folder, name))
        open(os.path.join(self.folder, "status"), "w", encoding="utf-8").close()
        for server in (self.mirror, *self.proxies):
            server.asked.clear()

    def apt_config(self, proxy=None, sources=()):
        """A configuration of apt's own, with none of this machine's, for a proxy and sources."""
        folder = self.folder
        lines = [f'Dir::Etc::parts "{folder}/parts";', f'Dir::Etc::main "{folder}/none";',
                 f'Dir::Etc::sourcelist "{folder}/sources.list";',
                 f'Dir::Etc::sourceparts "{folder}/sources.d";', f'Dir::State "{folder}/state";',
                 f'Dir::State::status "{folder}/status";', f'Dir::Cache "{folder}/cache";',
                 'APT::Sandbox::User "root";', 'Acquire::Retries "0";']
        if proxy:
            lines.append(f'Acquire::http::Proxy "{proxy}";')
        with open(os.path.join(folder, "apt.conf"), "w", encoding="utf-8") as file:
            file.write("\n".join(lines) + "\n")
        with open(os.path.join(folder, "sources.list"), "w", encoding="utf-8") as file:
            file.writelines(f"deb [trusted=yes] {source}/ ./\n" for source in sources)
        return os.path.join(folder, "apt.conf")

    def bash(self, script, http_proxy=None, **environment):
        """The script, after mirror.sh, in bash, with the apt configuration of apt_config."""
        environment = {key: value for key, value in os.environ.items()
                       if key.lower() not in ("http_proxy", "https_proxy", "no_proxy")} | {
            "APT_CONFIG": os.path.join(self.folder, "apt.conf"), "MIRROR_SH": MIRROR_SH,
            "FOLDER": os.path.join(self.folder, "fetched"), **environment}
        if http_proxy:
            environment["http_proxy"] = http_proxy
        return subprocess.run(["bash", "-c", 'set -euo pipefail; source "$MIRROR_SH"\n' + script],
                              env=environment, capture_output=True, text=True, timeout=BOUND,
                              check=False)

    def test_the_mirror_is_joined_to_its_dists_with_one_slash(self):
        self.apt_config()
        for mirror in (f"{self.mirror.url}/debian", f"{self.mirror.url}/debian/"):
            with self.subTest(mirror=mirror):
                result = self.bash('mirror=$CHOSEN mirror_from=test mirror_fix=fix\n'
                                   'reach_mirror trixie "$FOLDER"', CHOSEN=mirror)
                self.assertEqual(0, result.returncode, result.stderr)
                self.assertEqual(["/debian/dists/trixie/InRelease"], self.mirror.asked)
                self.mirror.asked.clear()

    def test_a_mirror_that_is_no_http_or_https_url_is_refused(self):
        cases = {"http://deb.debian.org/debian": True, "https://deb.debian.org/debian/": True,
                 "http://": False, "https://": False, "ftp://deb.debian.org/debian": False,
                 "file:///srv/mirror": False, "/srv/mirror": False, "deb.debian.org": False}
        for mirror, taken in cases.items():
            with self.subTest(mirror=mirror):
                result = self.bash('choose_mirror trixie CI_DEBIAN13_MIRROR && echo "$mirror"',
                                   CI_DEBIAN13_MIRROR=mirror)
                self.assertEqual(0 if taken else 1, result.returncode, result.stderr)
                if taken:
                    self.assertEqual(mirror + "\n", result.stdout)
                else:
                    self.assertIn(f"'{mirror}', from CI_DEBIAN13_MIRROR, is no http://",
                                  result.stderr)

    def test_the_proxy_found_is_the_one_through_which_apt_fetches(self):
        apt_proxy, environment_proxy = (proxy.url for proxy in self.proxies)
        for apt_setting in (None, "DIRECT", apt_proxy):
            for http_proxy in (None, environment_proxy):
                with self.subTest(apt=apt_setting, http_proxy=http_proxy):
                    self.apt_config(proxy=apt_setting)
                    for server in (self.mirror, *self.proxies):
                        server.asked.clear()
                    fetch = self.bash(f'"$HELPER" download-file {self.mirror.url}/flat/Packages '
                                      '"$FOLDER/Packages"', http_proxy, HELPER=HELPER)
                    self.assertEqual(0, fetch.returncode, fetch.stderr)
                    taken = [proxy.url for proxy in self.proxies if proxy.asked] or [""]
                    found = self.bash('find_proxy\n'
                                      'printf "%s\\n" "$proxy" "$proxy_through" "${http_proxy-}"',
                                      http_proxy).stdout.splitlines()
                    self.assertEqual([taken[0], taken[0]], [found[0], found[2]])
                    setting = {"": "no proxy", apt_proxy: "apt's Acquire::http::Proxy",
                               environment_proxy: "of http_proxy"}[taken[0]]
                    self.assertIn(setting, found[1])

    def test_a_source_that_does_not_answer_stops_the_update_and_the_reach(self):
        # The mirror's flat repository, which has no InRelease, and what does not answer.
        good = f"{self.mirror.url}/flat"
        silent = f"http://127.0.0.1:{self.silent.getsockname()[1]}"
        cases = [([good], None, None), ([good, self.closed_url], None, "with no proxy"),
                 ([good], silent, f"through the proxy {silent} of http_proxy")]
        # apt's timeouts, shortened.
        short = 'apt_timeouts=(-o Acquire::http::Timeout=2 -o Acquire::https::Timeout=2)\n'
        for sources, http_proxy, through in cases:
            with self.subTest(sources=sources, http_proxy=http_proxy):
                self.apt_config(sources=sources)
                for function in ("reach_sources", "update_package_lists"):
                    result = self.bash(short + f'{function} "$FOLDER"', http_proxy)
                    self.assertEqual(0 if through is None else 1, result.returncode, result.stderr)
                    if through:
                        self.assertIn(through, result.stderr)
                self.assertEqual([], os.listdir(os.path.join(self.folder, "fetched")))


if __name__ == "__main__":
    MIRROR_SH = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)
