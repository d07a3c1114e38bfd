#!/usr/bin/env python3
"""The package set-up (scripts/install-deps.sh) against stand-ins of dpkg-query,
apt-get, sudo and id on PATH: which packages it asks for by the status dpkg
gives them, that every apt-get call waits for another apt run's lock, and what
a user who may not use sudo is told."""
import os
import stat
import subprocess
import tempfile
import unittest

SCRIPT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "install-deps.sh"))

# dpkg-query answers from a table in $FAKE/status ("package<TAB>status"),
# leaving out the packages it does not know, as the real one does.
DPKG_QUERY = """#!/bin/sh
shift 2
for p in "$@"; do
  line=$(grep "^$p	" "$FAKE/status") && printf '%s %s\\n' "$p" "$(echo "$line" | cut -f2)"
done
exit 0
"""
# apt-get records its arguments; an update fails with the lock message as
# many times as $FAKE/locked_updates says.
APT_GET = """#!/bin/sh
echo "$*" >>"$FAKE/apt.log"
case " $* " in
  *" update "*)
    n=$(cat "$FAKE/locked_updates" 2>/dev/null || echo 0)
    if [ "$n" -gt 0 ]; then
      echo $((n - 1)) >"$FAKE/locked_updates"
      echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
      exit 100
    fi ;;
esac
exit 0
"""
SUDO = """#!/bin/sh
if [ "$1" = "-n" ]; then exit 1; fi
echo "sudo $*" >>"$FAKE/sudo.log"
exec "$@"
"""
ID = """#!/bin/sh
case "$1" in
  -u) cat "$FAKE/uid" ;;
  -un) echo alice ;;
  -nG) cat "$FAKE/groups" ;;
esac
"""
SLEEP = "#!/bin/sh\nexit 0\n"


class InstallDeps(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.fake = self.tmp.name
        self.bin = os.path.join(self.fake, "bin")
        os.mkdir(self.bin)
        for name, text in (("dpkg-query", DPKG_QUERY), ("apt-get", APT_GET), ("sudo", SUDO), ("id", ID),
                           ("sleep", SLEEP)):
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, stat.S_IRWXU)
        self.write("uid", "0\n")
        self.write("groups", "alice\n")

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, text):
        with open(os.path.join(self.fake, name), "w") as f:
            f.write(text)

    def read(self, name):
        path = os.path.join(self.fake, name)
        return open(path).read() if os.path.exists(path) else ""

    def run_script(self, statuses, lists=None):
        self.write("status", "".join(f"{p}\t{s}\n" for p, s in statuses.items()))
        if lists is None:
            self.write("deps.txt", "# a comment\n" + "".join(f"{p}  # why\n" for p in statuses) + "not-known\n")
            lists = [os.path.join(self.fake, "deps.txt")]
        env = dict(os.environ, FAKE=self.fake, PATH=self.bin + ":/usr/bin:/bin")
        return subprocess.run(["bash", SCRIPT, *lists], env=env, capture_output=True, text=True, timeout=60)

    def installed_packages(self):
        lines = [l.split() for l in self.read("apt.log").splitlines() if " install " in f" {l} "]
        self.assertEqual(len(lines), 1, self.read("apt.log"))
        return lines[0][lines[0].index("install") + 1:]

    def test_asks_only_for_packages_that_are_not_there(self):
        statuses = {
            "done": "install ok installed",
            "configuring": "install ok triggers-pending",
            "awaiting": "install ok triggers-awaited",
            "held": "hold ok installed",
            "broken": "install ok half-configured",
            "unpacked": "install ok unpacked",
            "removed": "deinstall ok config-files",
            "never": "unknown ok not-installed",
        }
        r = self.run_script(statuses)
        self.assertEqual(r.returncode, 0, r.stderr)
        asked = [p for p in self.installed_packages() if not p.startswith("-")]
        self.assertEqual(asked, ["broken", "unpacked", "removed", "never", "not-known"])

    def test_nothing_missing_from_several_lists_runs_no_apt(self):
        self.write("one.txt", "done\n")
        self.write("two.txt", "configuring\n")
        r = self.run_script({"done": "install ok installed", "configuring": "install ok triggers-pending"},
                            lists=[os.path.join(self.fake, "one.txt"), os.path.join(self.fake, "two.txt")])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.read("apt.log"), "")

    def test_every_apt_call_waits_for_the_lock_and_update_is_tried_again(self):
        self.write("locked_updates", "2\n")
        r = self.run_script({"never": "unknown ok not-installed"})
        self.assertEqual(r.returncode, 0, r.stderr)
        calls = self.read("apt.log").splitlines()
        self.assertEqual(["update" if "update" in c.split() else "install" for c in calls],
                         ["update", "update", "update", "install"])
        for call in calls:
            self.assertIn("-o DPkg::Lock::Timeout=600", call)

    def test_an_update_failing_for_another_reason_stops(self):
        apt = os.path.join(self.bin, "apt-get")
        with open(apt, "w") as f:
            f.write("#!/bin/sh\necho \"$*\" >>\"$FAKE/apt.log\"\necho 'E: The repository is not signed.' >&2\n"
                    "exit 100\n")
        r = self.run_script({"never": "unknown ok not-installed"})
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("not signed", r.stderr)
        self.assertEqual(len(self.read("apt.log").splitlines()), 1)

    def test_who_installs(self):
        cases = [  # uid, groups, expected: through sudo, or told to run as root
            ("0", "root", "root"),
            ("1000", "alice sudo", "sudo"),
            ("1000", "alice admin", "sudo"),
            ("1000", "alice cdrom", "told"),
        ]
        for uid, groups, expected in cases:
            with self.subTest(groups=groups):
                for name in ("apt.log", "sudo.log"):
                    if os.path.exists(os.path.join(self.fake, name)):
                        os.remove(os.path.join(self.fake, name))
                self.write("uid", uid + "\n")
                self.write("groups", groups + "\n")
                r = self.run_script({"never": "unknown ok not-installed"})
                if expected == "told":
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(self.read("apt.log"), "")
                    self.assertIn("alice may not use sudo", r.stderr)
                    self.assertIn(f"su -c '{SCRIPT} {os.path.join(self.fake, 'deps.txt')}'", r.stderr)
                else:
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(bool(self.read("sudo.log")), expected == "sudo")
                    self.assertIn("install", self.read("apt.log"))


if __name__ == "__main__":
    unittest.main()
