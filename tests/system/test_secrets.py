"""Secrets are not shown, input cannot forge log lines, and other users are neither served nor trusted."""

import re
import signal
import stat
import subprocess
from pathlib import Path

from sandbox.router import DNS, GNUDIP_HOST, HTTPS_HOST, SOCKET, START_PERIOD

from doubles import machine
from test_machine import BUILT, needs_users

WORD, KEY = "pa55-Of-The-Account", "k3y-In-The-Url"
FORGED = "good\r\n2026-01-01 00:00:00.000 error forged:1: line\x1b[2Jbad\x07\u009b31m\n<13>forged\n"
LINE = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (info|warning|error) (?!forged)[a-z0-9]+:\d+: [ -~]*")


def test_secrets(router):
    """Accounts succeed and fail in many ways; then everything that others can read is searched for secrets."""
    names = {"nobody.example.net": "10.99.0.99", "odd.example.net": "10.99.0.37"}
    gnudip = {"alice": {"password": WORD, "domain": "dyn.example.org"}}
    router.start_syslog()
    router.start_tables(gnudip, {"alice": WORD}, {"page": "good\n", "forged": FORGED}, names)
    router.isp.start_gnudip("10.99.0.37", gnudip, "7\x1b[2J\nforged")
    url, query = f"https://{HTTPS_HOST}", f"?key={KEY}&pw=<password>&u=<username>"
    accounts = [router.add_account("update-url", server + query, "home\n2026 error forged:1: line\x1b[2J", "alice", WORD,
                                   ExpectedResultSubString=expected)
                for server, expected in (
                    (f"{url}/nic/page", "good"), (f"{url}/nic/page", "never"), (f"{url}/plain/forged", "never"),
                    (f"{url}/broken/", ""), ("https://nobody.example.net/", ""),
                    (f"https://alice:{WORD}@wrong.example.net/", ""), ("https://not a url/", ""))]
    accounts += [router.add_account("gnudip", server, host, "alice", word) for server, host, word in (
        (GNUDIP_HOST, "alice.dyn.example.org", WORD), (GNUDIP_HOST, "alice.dyn.example.org", WORD + "!"),
        ("odd.example.net", "alice.dyn.example.org", WORD), (GNUDIP_HOST, "short", WORD))]
    daemon = router.start_daemon("-f")
    router.wait_rows("DynDnsStatus", START_PERIOD + 30, len(accounts) - 1)

    *_, denied, _, short = accounts
    assert router.rows("DynDnsLog", DynDnsId=denied)[0]["Response"] == "Authentication error"
    daemon.wait_log(r"Failed to send GnuDIP update \(Username is part of gnuDIP domain => domain must be longer\)")
    assert router.rows("DynDnsLog", DynDnsId=short) == []
    shown = {words: router.ctl(*words.split(), check="test" not in words).stdout for words in (
        "status", "--json status", "show DynDnsLog", "show DynDnsStatus", "show DynDns", "--json show DynDns", "export",
        "account list", "--json account list", "account test 1", "--json account test 1")}
    assert "********" in shown["account test 1"]
    shown["processes"] = machine.readable_of_processes()
    shown.update({name: (router.folder / f"{name}.log").read_text() for name in ("quorvad", "cfgserver", "syslog")})
    for name, text in shown.items():
        assert WORD not in text and KEY not in text, name
    for form in ((), ("--json",)):  # they are there to be found
        assert WORD in router.ctl(*form, "show", "DynDns", "--show-secrets").stdout

    for line in shown["quorvad"].splitlines():
        assert LINE.fullmatch(line), line
    assert "error forged:1: line\\x1b[2Jbad" in shown["quorvad"]
    for name in ("status", "show DynDnsLog", "show DynDns"):
        assert not re.search("[\x00-\x09\x0b-\x1f\x7f-\x9f]|^ *(2026|<13>)", shown[name], re.M), name
    assert {stat.S_IMODE(path.stat().st_mode) for path in (*router.folder.glob("config.db*"), SOCKET)} == {0o600}
    for program in (daemon, router.service):
        assert re.search(r"Max core file size +0 +0 ", Path(f"/proc/{program.pid}/limits").read_text())
        program.send(signal.SIGSEGV)
        assert program.wait(40) == -signal.SIGSEGV
    assert not list(Path("/").glob("core*"))


@needs_users
def test_strangers(router):
    """An ordinary user without capabilities can run the daemon; other users at either end of the socket are refused."""
    impostor = router.start_impostor(machine.as_user(1))
    daemon = router.start_daemon(prefix=machine.as_user(2))
    daemon.wait_log(r"warning servicelink:\d+: .*runs as user 1, which is not trusted")
    impostor.kill()
    SOCKET.unlink()
    assert impostor.log() in ("", "b''\n")  # nothing was sent to it
    router.start_usual("--group", "daemon")
    daemon.wait_log(BUILT, 60, times=2)
    assert re.search(r"CapEff:\s+0+\n", Path(f"/proc/{daemon.pid}/status").read_text())
    stranger = subprocess.run([*machine.as_user(3, 3), router.bin / "cfgctl", "show", "DynDns"], capture_output=True,
                              timeout=60)
    assert stranger.returncode == 1 and not stranger.stdout and b"Permission denied" in stranger.stderr
    router.wait_rows("DynDnsStatus", START_PERIOD + 15, 2, Success=1)
    assert {source for source, _, _ in router.isp.queries(DNS)} == {"10.64.0.2"} and not router.other.queries(DNS)
